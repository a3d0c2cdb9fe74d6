#pragma once
// Decimal text of a number with a fixed count of fraction digits, the same
// under every locale (the application runs under the user's locale, whose
// decimal mark may be a comma); rounded to nearest as printf's "%.Nf".

#include <charconv>
#include <string>

namespace CheckCore {

inline std::string fixedDecimal(double value, int digits) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    if (result.ec != std::errc()) return "?";
    return std::string(buffer, result.ptr);
}

}  // namespace CheckCore
