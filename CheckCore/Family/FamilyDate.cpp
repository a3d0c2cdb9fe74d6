/*
 * Converts family dates between instants and text of the form YYYY-MM-DDThh:mm:ss followed by Z or
 * a ±hh:mm offset, and wraps them as JSON strings. Writing always produces the Z form in whole
 * seconds; reading accepts either form and converts offsets to UTC.
 */
#include "CheckCore/Family/FamilyDate.h"

#include "CheckCore/Family/JSONForms.h"

#include <cstdio>

namespace CheckCore {

using namespace std::chrono;

// Kept at microsecond precision; string drops everything below a second.
FamilyDate::Date FamilyDate::now() { return time_point_cast<microseconds>(system_clock::now()); }

FamilyDate::Date FamilyDate::truncated(Date date) { return floor<seconds>(date); }

std::string FamilyDate::string(Date date) {
    const sys_seconds whole = floor<seconds>(date);
    const sys_days day = floor<days>(whole);
    const year_month_day ymd(day);
    const hh_mm_ss<seconds> time(whole - day);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// No bounds checks: date verifies the length first, so every index read here exists.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!digit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<FamilyDate::Date> FamilyDate::date(std::string_view text) {
    // Only the 20-character Z form and the 25-character offset form pass; fractional seconds are
    // rejected.
    if (text.size() != 20 && text.size() != 25) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
    const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2), h = digits(text, 11, 2),
               mi = digits(text, 14, 2), s = digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    std::int64_t offset = 0;
    if (text.size() == 20) {
        if (text[19] != 'Z') return std::nullopt;
    } else {
        if ((text[19] != '+' && text[19] != '-') || text[22] != ':') return std::nullopt;
        const auto oh = digits(text, 20, 2), om = digits(text, 23, 2);
        // Offsets above 18:00, or with 60 or more minutes, are rejected.
        if (!oh || !om || *om >= 60 || *oh * 60 + *om > 1080) return std::nullopt;
        // The signed offset in seconds: +05:30 gives 19800, so 10:00:00+05:30 becomes 04:30:00 UTC
        // below.
        offset = (*oh * 60 + *om) * 60 * (text[19] == '-' ? -1 : 1);
    }
    const year_month_day ymd{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
    // ok() rejects impossible calendar days, and seconds above 59 rule out leap seconds.
    if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    const sys_seconds instant = sys_days(ymd) + hours(*h) + minutes(*mi) + seconds(*s) - seconds(offset);
    return Date(instant);
}

QuorlatSupport::Json familyDateJSON(FamilyDate::Date date) { return QuorlatSupport::Json(FamilyDate::string(date)); }

FamilyDate::Date familyDateFromJSON(const QuorlatSupport::Json& json, std::string_view what) {
    const std::string text = QuorlatSupport::asString(json, what);
    if (auto d = FamilyDate::date(text)) return *d;
    // The rejected text is quoted in the error.
    throw QuorlatSupport::JsonError(QuorlatSupport::JsonFailure::dataCorrupted, "Not a family date: " + text);
}

}  // namespace CheckCore
