#pragma once
// The one date text of the files exchanged with the sibling applications:
// "YYYY-MM-DDTHH:MM:SSZ", always UTC, whole seconds. Reading also accepts a
// numeric offset ("+02:00") in place of "Z".

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace CheckCore {

struct FamilyDate {
    FamilyDate() = delete;

    // Microseconds, so that every four-digit year is a date (the clock's
    // nanoseconds reach back only to 1677).
    using Date = std::chrono::sys_time<std::chrono::microseconds>;
    // The current time as a Date.
    static Date now();

    // The written form; the date is first taken down to the whole second.
    static std::string string(Date date);
    // The date of a text in the written form or with an offset, or nothing.
    static std::optional<Date> date(std::string_view text);
    // The date taken down to the whole second below.
    static Date truncated(Date date);
};

}  // namespace CheckCore
