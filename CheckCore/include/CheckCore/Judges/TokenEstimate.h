#pragma once
// A cheap, script-aware token estimate of a text and its worst case, for
// pricing own-key requests before the service has counted anything: one
// token per ideograph, kana or Hangul syllable, one per four other
// characters; for the worst case one per four ASCII characters and one per
// UTF-8 byte of every other character.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace CheckCore {

struct TokenEstimate {
    TokenEstimate() = delete;

    // The parts of a text's worst-case token count.
    struct Bound {
        std::int64_t scaled = 0;  // multiplied by the model's token scale (and a margin)
        std::int64_t bytes = 0;   // UTF-8 bytes of non-ASCII characters outside the dense scripts; added unscaled

        bool operator==(const Bound&) const = default;
        Bound operator+(const Bound& other) const noexcept { return {scaled + other.scaled, bytes + other.bytes}; }
        Bound& operator+=(const Bound& other) noexcept { return *this = *this + other; }
        std::size_t hash() const noexcept;
    };

    struct Result {
        std::int64_t tokens = 0;
        Bound bound;
        bool operator==(const Result&) const = default;
    };

    // One pass over the text's scalars; a malformed byte counts as one
    // U+FFFD. Never fails.
    static Result bound(std::string_view text) noexcept;
    // Whether a scalar belongs to the scripts counted one token each.
    static bool isDense(char32_t scalar) noexcept;
};

}  // namespace CheckCore
