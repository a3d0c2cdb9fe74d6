#pragma once
// The numbers of check ids ("c001" is 1), by which new checks are numbered
// above every earlier one.

#include <cstdint>
#include <optional>
#include <string_view>

namespace CheckCore {

// The text after the id's first character read as a decimal number; nothing
// when that is not a run of decimal digits, or when it is too large to be a
// real check's number.
std::optional<std::int64_t> checkNumber(std::string_view id);

}  // namespace CheckCore
