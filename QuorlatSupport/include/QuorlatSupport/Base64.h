#pragma once
// Standard Base64 (alphabet "A-Za-z0-9+/", "=" padding): bytes in files,
// tags and signatures written as text.

#include <optional>
#include <string>
#include <string_view>

namespace QuorlatSupport {

// Whether a text being decoded must carry its padding.
enum class Base64Padding {
    required,  // the text is whole groups of four characters
    optional,  // the "=" of the last group may be left out
};

// The text of `bytes`, padded with "=" to whole groups of four characters.
std::string base64Encoded(std::string_view bytes);

// The bytes of a Base64 text, or nothing when the text holds a character
// outside the alphabet (white space included), "=" anywhere but as the one
// or two last characters of a whole last group, or a last group of a
// single character. The unused low bits of the last group are not checked.
std::optional<std::string> base64Decoded(std::string_view text, Base64Padding padding = Base64Padding::required);

}  // namespace QuorlatSupport
