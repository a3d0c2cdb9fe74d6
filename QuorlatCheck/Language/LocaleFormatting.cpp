/*
 * Formats numbers, dates and byte sizes through ICU for a locale given as a language tag.
 * icuLocale turns the tag into an ICU locale, falling back to the root locale. number swaps digits
 * and the decimal point using symbols cached per thread for the last tag, while dateTime and
 * byteCount build a fresh ICU formatter on each call. A failure gives an empty string in dateTime
 * and the bytes as plain digits in byteCount.
 */
#include "QuorlatCheck/Language/LocaleFormatting.h"

#include <array>
#include <cmath>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/timezone.h>

#include "QuorlatSupport/Unicode.h"

namespace QuorlatCheck::LocaleFormatting {

namespace {

icu::Locale icuLocale(std::string_view tag) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale =
        icu::Locale::forLanguageTag(icu::StringPiece(tag.data(), static_cast<int32_t>(tag.size())), status);
    // A malformed tag gives the root locale rather than an error.
    if (U_FAILURE(status) || locale.isBogus()) return icu::Locale::getRoot();
    return locale;
}

struct NumberSymbols {
    std::string decimal = ".";
    std::array<std::string, 10> digits{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
};

// The symbols of the locale last asked for on this thread.
const NumberSymbols& symbols(std::string_view tag) {
    // thread_local keeps the cache free of locks; each thread keeps only its last tag, so
    // alternating between two locales rebuilds the symbols on every call.
    thread_local std::string cachedTag;
    thread_local NumberSymbols cached;
    thread_local bool filled = false;
    if (filled && cachedTag == tag) return cached;
    NumberSymbols made;
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols icuSymbols(icuLocale(tag), status);
    // When ICU cannot make the symbols, the ASCII defaults stay.
    if (U_SUCCESS(status)) {
        made.decimal =
            QuorlatSupport::toUTF8(icuSymbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
        for (int d = 0; d < 10; ++d) made.digits[d] = QuorlatSupport::toUTF8(icuSymbols.getConstDigitSymbol(d));
    }
    cached = std::move(made);
    cachedTag = std::string(tag);
    filled = true;
    // The reference stays valid only until this thread asks for another tag.
    return cached;
}

}  // namespace

std::string number(std::string_view ascii, std::string_view locale) {
    const NumberSymbols& s = symbols(locale);
    std::string out;
    out.reserve(ascii.size());
    // Only ASCII digits and '.' change; "-", "e" and "+" pass through, so "-12.50" in a locale
    // with a decimal comma becomes "-12,50".
    for (char c : ascii) {
        if (c >= '0' && c <= '9')
            out += s.digits[static_cast<std::size_t>(c - '0')];
        else if (c == '.')
            out += s.decimal;
        else
            out += c;
    }
    return out;
}

std::string dateTime(std::chrono::system_clock::time_point when, std::string_view locale, std::string_view timeZone) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, icuLocale(locale)));
    // Without a formatter the result is an empty string.
    if (!format) return {};
    // adoptTimeZone takes ownership of the zone; an empty name keeps the formatter's default zone.
    if (!timeZone.empty())
        format->adoptTimeZone(icu::TimeZone::createTimeZone(
            icu::UnicodeString::fromUTF8(icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size())))));
    // UDate counts milliseconds since the Unix epoch, which is what this count of system_clock
    // time gives.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    icu::UnicodeString text;
    format->format(static_cast<UDate>(milliseconds), text);
    return QuorlatSupport::toUTF8(text);
}

std::string byteCount(std::int64_t bytes, std::string_view locale, std::string_view zeroWord) {
    if (bytes == 0) return std::string(zeroWord);
    namespace number = icu::number;
    struct Unit {
        icu::MeasureUnit (*unit)();
        int fraction;
    };
    // Units step by 1000, each with the most digits it may show after the point.
    static const Unit units[] = {
        {&icu::MeasureUnit::getByte, 0},     {&icu::MeasureUnit::getKilobyte, 0}, {&icu::MeasureUnit::getMegabyte, 1},
        {&icu::MeasureUnit::getGigabyte, 2}, {&icu::MeasureUnit::getTerabyte, 2}, {&icu::MeasureUnit::getPetabyte, 2},
    };
    const double magnitude = std::fabs(static_cast<double>(bytes));
    std::size_t index = 0;
    double value = magnitude;
    // Example: 2,500,000,000 bytes is divided three times, giving 2.5 in gigabytes.
    while (index + 1 < std::size(units) && value >= 1000) {
        value /= 1000;
        ++index;
    }
    // A value that rounds up to 1,000 is shown in the next unit.
    const double scale = std::pow(10.0, units[index].fraction);
    // Example: 999,960,000 bytes is 999.96 MB, which rounds to 1000.0 at one decimal, so it
    // becomes 0.99996 GB and prints as 1 GB.
    if (std::round(value * scale) / scale >= 1000 && index + 1 < std::size(units)) {
        value /= 1000;
        ++index;
    }
    // The sign is put back only after the unit has been chosen by magnitude.
    if (bytes < 0) value = -value;
    UErrorCode status = U_ZERO_ERROR;
    const number::LocalizedNumberFormatter formatter =
        number::NumberFormatter::withLocale(icuLocale(locale))
            .unit(units[index].unit())
            .unitWidth(index == 0 ? UNUM_UNIT_WIDTH_FULL_NAME : UNUM_UNIT_WIDTH_SHORT)
            .precision(number::Precision::maxFraction(units[index].fraction));
    const number::FormattedNumber formatted = formatter.formatDouble(value, status);
    if (U_FAILURE(status)) return std::to_string(bytes);
    const icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status)) return std::to_string(bytes);
    return QuorlatSupport::toUTF8(text);
}

}  // namespace QuorlatCheck::LocaleFormatting
