/*
 * Small factory helpers for the shell's screens; each widget they create belongs to the Qt parent
 * it is given.
 */
#include "QuorlatCheck/Shell/Controls.h"

#include <QFont>
#include <QIcon>

#include "QuorlatCheck/App/Localization.h"

namespace QuorlatCheck {

QString localizedText(std::string_view key) { return QString::fromStdString(localized(key)); }

QLabel* wrappingLabel(const QString& content, QWidget* parent) {
    auto* label = new QLabel(content, parent);
    label->setWordWrap(true);
    return label;
}

QPushButton* button(const QString& title, const char* identifier, const char* icon, QWidget* parent) {
    // When the theme has no icon of that name, QIcon::fromTheme gives a null icon and the button
    // shows only its title.
    auto* result = new QPushButton(QIcon::fromTheme(icon), title, parent);
    result->setObjectName(identifier);
    result->setAccessibleName(title);
    result->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return result;
}

void setFontSize(QWidget* widget, double factor, bool bold) {
    QFont font = widget->font();
    // Relative to the current size, so a 10-point font with factor 1.5 becomes 15 points; calling
    // twice compounds.
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    widget->setFont(font);
}

}  // namespace QuorlatCheck
