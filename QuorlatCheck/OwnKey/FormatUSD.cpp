/*
 * Formats dollars with ICU's number formatter for the given locale. Positive amounts below half a
 * cent get a localized phrase instead, and a plain fmt form covers ICU failure.
 */
#include "QuorlatCheck/OwnKey/FormatUSD.h"

#include <fmt/format.h>
#include <unicode/numberformatter.h>

#include "QuorlatCheck/App/Localization.h"

namespace QuorlatCheck {

std::string formatUSD(double amount, std::string_view locale) {
    // Example: 0.004 takes the phrase, while 0.005 continues and rounds half-up to 0.01. Zero and
    // negative amounts are formatted normally.
    if (amount > 0 && amount < 0.005) return localized("ownkey.cost.under_cent");
    UErrorCode status = U_ZERO_ERROR;
    const icu::CurrencyUnit dollars(u"USD", status);
    const std::string id(locale);
    const auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale(id.c_str()))
                               .unit(dollars)
                               .precision(icu::number::Precision::fixedFraction(2))
                               .roundingMode(UNUM_ROUND_HALFUP);
    const icu::number::FormattedNumber formatted = formatter.formatDouble(amount, status);
    std::string out;
    if (U_SUCCESS(status)) formatted.toString(status).toUTF8String(out);
    // An empty result also falls back, even when the status reports success; 3.5 then reads
    // "$3.50".
    if (U_FAILURE(status) || out.empty()) {
        // ICU without data for the locale: a plain form that never misleads.
        return fmt::format("${:.2f}", amount);
    }
    return out;
}

}  // namespace QuorlatCheck
