/*
 * Formats dollar amounts in the interface locale and builds tinted labels and symbol lines for the
 * own-key views. Each line records its tint, and a symbol line also its symbol, as widget
 * properties, so automation can read what a line shows without reading pixels.
 */
#include "QuorlatCheck/OwnKeyViews/OwnKeyViewParts.h"

#include <algorithm>

#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatCheck/OwnKey/FormatUSD.h"
#include "QuorlatCheck/Results/ResultSection.h"

namespace QuorlatCheck {

std::string ownKeyAmount(double amount) {
    // ICU reads locale identifiers with underscores.
    std::string locale = UILanguage::locale();
    // UILanguage gives a hyphenated tag such as "en-GB", which becomes "en_GB" here; a tag without
    // a hyphen passes through unchanged.
    std::replace(locale.begin(), locale.end(), '-', '_');
    return formatUSD(amount, locale);
}

QString ownKeyAmountText(double amount) { return QString::fromStdString(ownKeyAmount(amount)); }

const char* tintName(Tint tint) noexcept {
    switch (tint) {
        case Tint::red: return "red";
        case Tint::orange: return "orange";
        case Tint::green: return "green";
        case Tint::purple: return "purple";
        case Tint::accent: return "accent";
        case Tint::secondary: return "secondary";
        case Tint::primary: return "primary";
    }
    // Reached only for a value outside the enum, since the switch returns for every enumerator.
    return "primary";
}

QLabel* tintedLine(const QString& text, Tint tint, QWidget* parent, double scale, bool bold) {
    QLabel* label = plainLabel(text, parent);
    // The primary tint leaves the palette's own text colour in place rather than fixing a colour
    // on the label.
    if (tint != Tint::primary) setTextColour(*label, tintColour(tint, label->palette()));
    // With the defaults (scale 1.0, not bold) the font is left as it is.
    if (scale != 1.0 || bold) scaleFont(*label, scale, bold);
    label->setProperty("tint", tintName(tint));
    return label;
}

QWidget* symbolLine(std::string_view symbol, const QString& text, Tint tint, QWidget* parent, double scale, bool bold) {
    QLabel* textLabel = nullptr;
    QWidget* line =
        symbolLabel(symbol, text, tintColour(tint, parent ? parent->palette() : QPalette()), parent, &textLabel);
    if (scale != 1.0 || bold) scaleFont(*textLabel, scale, bold);
    // A string_view need not end in a null, so the size is passed explicitly.
    line->setProperty("symbol", QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())));
    line->setProperty("tint", tintName(tint));
    line->setAccessibleName(text);
    return line;
}

}  // namespace QuorlatCheck
