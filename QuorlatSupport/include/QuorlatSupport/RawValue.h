#pragma once
// Enumerations with text raw values, as stored in files. Each enumeration E
// specialises RawValues<E> with its table, in declaration order:
//
//   template <> struct QuorlatSupport::RawValues<Verdict> {
//       static constexpr std::array<std::pair<Verdict, std::string_view>, 4> table{{
//           {Verdict::supported, "supported"}, ...}};
//   };
//
// and gets rawValue(e), fromRawValue<E>(text), allCases<E>() and
// caseName(e); QuorlatSupport/Json.h adds its JSON form, read failing on a
// text outside the table. A failure enumeration's table holds its case
// names, which errors report (QuorlatSupport/Error.h).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The case name of a value: its raw value ("unknown" outside the table).
template <typename E>
requires requires { RawValues<E>::table; }
const char* caseName(E value) noexcept {
    const std::string_view raw = rawValue(value);
    return raw.empty() ? "unknown" : raw.data();
}

}  // namespace QuorlatSupport
