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
std::optional<std::chrono::system_clock::time_point> parseISO8601(std::string_view text);

}  // namespace QuorlatSupport
