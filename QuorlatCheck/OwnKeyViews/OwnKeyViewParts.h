#pragma once
// Small pieces the own-key views share: amounts of money in the interface
// locale, and lines with a symbol and a tint that automation can read (the
// "symbol" and "tint" properties; "value" for an accessibility value).
#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>

#include "QuorlatCheck/Results/BucketAppearance.h"

namespace QuorlatCheck {

// An amount in US dollars as every own-key view shows it.
std::string ownKeyAmount(double amount);
QString ownKeyAmountText(double amount);

// The tint's name as the "tint" property carries it ("orange").
const char* tintName(Tint tint) noexcept;

// A wrapping plain-text line in a tint, its font scaled by `scale`.
QLabel* tintedLine(const QString& text, Tint tint, QWidget* parent, double scale = 1.0, bool bold = false);

// A symbol and a text side by side in one tint; the whole reads as one
// element with the text as its accessible name.
QWidget* symbolLine(std::string_view symbol, const QString& text, Tint tint, QWidget* parent, double scale = 1.0,
                    bool bold = false);

}  // namespace QuorlatCheck
