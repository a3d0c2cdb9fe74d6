#pragma once
// Enumerations with text raw values, as stored in files. Each enumeration E
// specialises RawValues<E> with its table, in declaration order:
//
//   template <> struct QuorlatSupport::RawValues<Verdict> {
//       static constexpr std::array<std::pair<Verdict, std::string_view>, 4> table{{
//           {Verdict::supported, "supported"}, ...}};
//   };
//
// and gets rawValue(e), fromRawValue<E>(text), allCases<E>() and JSON
// reading that fails on a text outside the table.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorlatSupport/Json.h"

namespace QuorlatSupport {

template <typename E>
struct RawValues;

template <typename E>
constexpr std::string_view rawValue(E value) noexcept {
    for (const auto& [v, raw] : RawValues<E>::table)
        if (v == value) return raw;
    return {};
}

template <typename E>
constexpr std::optional<E> fromRawValue(std::string_view raw) noexcept {
    for (const auto& [v, r] : RawValues<E>::table)
        if (r == raw) return v;
    return std::nullopt;
}

template <typename E>
std::vector<E> allCases() {
    std::vector<E> out;
    for (const auto& entry : RawValues<E>::table) out.push_back(entry.first);
    return out;
}

template <typename E>
Json rawValueJSON(E value) {
    return Json(std::string(rawValue(value)));
}

// Reads a JSON string holding one of the raw values; dataCorrupted otherwise.
template <typename E>
E rawValueFromJSON(const Json& v, std::string_view what) {
    std::string raw = asString(v, what);
    if (auto e = fromRawValue<E>(raw)) return *e;
    throw JsonError(JsonFailure::dataCorrupted, std::string(what) + ": unknown value \"" + raw + "\"");
}

}  // namespace QuorlatSupport
