/*
 * Converts between std::chrono system_clock time points and ISO 8601 date-time text. formatISO8601
 * always writes whole-second UTC ending in Z. parseISO8601 takes the fixed 19-byte date-time, then
 * an optional fraction, then a required Z or ±hh[:]mm offset. It hands the UTC seconds and the
 * fraction to clampedToClock, which pins any instant the clock cannot represent to the clock's min
 * or max.
 */
#include "QuorlatSupport/ISO8601.h"

#include <charconv>
#include <cstdio>

namespace QuorlatSupport {

namespace {

using namespace std::chrono;

// Reads exactly `count` ASCII digits from `at` into `out`, and returns false if the text is too
// short or any byte is not 0-9. The explicit digit loop matters because from_chars on its own
// would accept a leading '-'.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    auto [ptr, ec] = std::from_chars(text.data() + at, text.data() + at + count, out);
    return ec == std::errc() && ptr == text.data() + at + count;
}

}  // namespace

std::string formatISO8601(system_clock::time_point time) {
    // Flooring drops the fraction and moves times before the epoch to the earlier second, so -0.5
    // s prints as 23:59:59 of the previous day.
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day ymd{day};
    // Seconds since midnight, always in [0, 86400) because `day` was floored from the same value,
    // so hours stay within 0-23.
    const hh_mm_ss<std::chrono::seconds> clock{seconds - day};
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return buffer;
}

std::optional<system_clock::time_point> parseISO8601(std::string_view text) {
    int y, mo, d, h, mi, s;
    // The fixed part "YYYY-MM-DDThh:mm:ss" is 19 bytes. The first digits call fails on text
    // shorter than 4 bytes, and the size test follows it, so none of the indexes below can go out
    // of range.
    if (!digits(text, 0, 4, y) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
        !digits(text, 8, 2, d) || (text[10] != 'T' && text[10] != 't') || !digits(text, 11, 2, h) || text[13] != ':' ||
        !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s))
        return std::nullopt;
    std::size_t at = 19;
    nanoseconds fraction{0};
    if (at < text.size() && text[at] == '.') {
        ++at;
        std::size_t start = at;
        // Each digit after the point is weighted by `scale`, starting at 100 ms in nanoseconds.
        // For example, ".25" gives 2×100000000 + 5×10000000 = 250000000 ns. After nine digits
        // `scale` reaches 0, so further digits are consumed but add nothing.
        long long scale = 100000000;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += nanoseconds((text[at] - '0') * scale);
            scale /= 10;
            ++at;
        }
        // A point with no digit after it is rejected.
        if (at == start) return std::nullopt;
    }
    // An offset or Z is required; text without one is refused rather than taken as local time.
    if (at >= text.size()) return std::nullopt;
    minutes offset{0};
    if (text[at] == 'Z' || text[at] == 'z') {
        ++at;
    } else if (text[at] == '+' || text[at] == '-') {
        int oh, om;
        const int sign = text[at] == '-' ? -1 : 1;
        ++at;
        if (!digits(text, at, 2, oh)) return std::nullopt;
        at += 2;
        // The colon is optional, so "+0530" and "+05:30" both give 330 minutes.
        if (at < text.size() && text[at] == ':') ++at;
        if (!digits(text, at, 2, om)) return std::nullopt;
        at += 2;
        if (oh > 23 || om > 59) return std::nullopt;
        offset = minutes(sign * (oh * 60 + om));
    } else {
        return std::nullopt;
    }
    // Any byte after the offset makes the whole text invalid.
    if (at != text.size()) return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // ymd.ok() rejects days a month lacks, such as February 30. Seconds may reach 60 so that a
    // leap second is admitted.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
    // A leap second reads as the first second of the next minute.
    const sys_seconds local = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s};
    // Subtracting the offset gives UTC: "10:00:00+02:00" becomes 08:00:00Z.
    return clampedToClock(local - offset, fraction);
}

system_clock::time_point clampedToClock(sys_seconds instant, nanoseconds fraction) {
    using Clock = system_clock;
    // The whole seconds the clock can hold, leaving room for the fraction.
    const auto last = floor<seconds>(Clock::time_point::max()) - seconds{1};
    const auto first = ceil<seconds>(Clock::time_point::min()) + seconds{1};
    // Instants past either bound return the clock's extreme itself, so the cast below never sees a
    // value it cannot hold.
    if (instant.time_since_epoch() > last.time_since_epoch()) return Clock::time_point::max();
    if (instant.time_since_epoch() < first.time_since_epoch()) return Clock::time_point::min();
    return time_point_cast<Clock::duration>(instant) + duration_cast<Clock::duration>(fraction);
}

}  // namespace QuorlatSupport
