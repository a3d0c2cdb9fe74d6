#pragma once
// Small pieces the shell's screens are built from: interface texts by key,
// wrapping labels, the screens' large buttons and relative font sizes.

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <string_view>

namespace QuorlatCheck {

// The text of `key` in the interface language.
QString localizedText(std::string_view key);
// A label that wraps its plain text.
QLabel* wrappingLabel(const QString& content, QWidget* parent);
// A full-width button with a themed icon; `identifier` is its object name.
QPushButton* button(const QString& title, const char* identifier, const char* icon, QWidget* parent);
// Scales the widget's font by `factor`, bold or not.
void setFontSize(QWidget* widget, double factor, bool bold = false);

}  // namespace QuorlatCheck
