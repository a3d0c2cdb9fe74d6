#pragma once
// ISO-8601 date-time texts in UTC with whole seconds ("2024-05-01T12:34:56Z"),
// the date form of the files the project writes. Small own helpers because
// this toolchain has no std::chrono::parse.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace QuorlatSupport {

// Writes the time in UTC, truncated to whole seconds (toward the past).
std::string formatISO8601(std::chrono::system_clock::time_point time);

// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a "+HH:MM" / "-HH:MM"
// offset (an optional fraction of a second after the seconds is accepted).
// Nothing else is accepted; fields out of range give nothing.
// A date beyond the system clock's range (about 1677 to 2262, as it counts
// nanoseconds) reads as the clock's first or last instant.
std::optional<std::chrono::system_clock::time_point> parseISO8601(std::string_view text);

// The instant, plus a fraction of a second below one second, on the system
// clock; clamped to the clock's first or last instant when it lies beyond
// the clock's range, so that no date read from outside can overflow it.
std::chrono::system_clock::time_point clampedToClock(std::chrono::sys_seconds instant,
                                                     std::chrono::nanoseconds fraction = {});

}  // namespace QuorlatSupport
