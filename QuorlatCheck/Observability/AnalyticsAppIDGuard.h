#pragma once
// Judges the usage-analytics application identifier a build carries, so that
// a build configured with another product's identifier never sends this
// application's signals there. Identifiers are compared by digest: the
// SHA-256 of the identifier without white space, in upper case.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorlatSupport/RawValue.h"

namespace QuorlatCheck {

struct AnalyticsAppIDGuard {
    AnalyticsAppIDGuard() = delete;

    enum class Verdict { missing, expected, otherProduct, unknown };

    struct Digests {
        std::string expected;             // this application's identifier
        std::vector<std::string> others;  // the maker's other applications'
    };
    // The build's digests (build settings; empty unless configured).
    static const Digests& builtIn();

    static Verdict verdict(const std::optional<std::string>& identifier, const Digests& digests = builtIn());
    // The text without any white space or line break, anywhere.
    static std::string removingWhitespace(std::string_view text);
    // 64 lower-case hexadecimal digits.
    static std::string sha256Hex(std::string_view text);
    // "missing", "expected", "otherProduct", "unknown".
    static const char* caseName(Verdict verdict) noexcept;
};

}  // namespace QuorlatCheck

template <>
struct QuorlatSupport::RawValues<QuorlatCheck::AnalyticsAppIDGuard::Verdict> {
    using V = QuorlatCheck::AnalyticsAppIDGuard::Verdict;
    static constexpr std::array<std::pair<V, std::string_view>, 4> table{{
        {V::missing, "missing"},
        {V::expected, "expected"},
        {V::otherProduct, "otherProduct"},
        {V::unknown, "unknown"},
    }};
};
