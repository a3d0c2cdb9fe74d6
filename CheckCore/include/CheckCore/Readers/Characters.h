#pragma once
// A text as an array of user-perceived characters (extended grapheme
// clusters) with integer indices, as the readers and the sentence splitter
// walk it. The scalars of all characters are stored once, contiguously;
// character i is the scalars from bounds_[i] to bounds_[i + 1]. Most
// characters are one scalar, so tests against a single scalar are one
// comparison (`single(i)`).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace CheckCore {

class Characters {
public:
    // Returned by single() for a character of several scalars; equal to no
    // Unicode scalar.
    static constexpr char32_t none = 0x110000;

    Characters() { bounds_.push_back(0); }
    // The characters of a UTF-8 text; malformed bytes become U+FFFD.
    explicit Characters(std::string_view utf8);

    std::size_t size() const noexcept { return bounds_.size() - 1; }
    bool empty() const noexcept { return bounds_.size() == 1; }

    // The scalars of character i.
    std::u32string_view operator[](std::size_t i) const noexcept {
        return std::u32string_view(scalars_.data() + bounds_[i], bounds_[i + 1] - bounds_[i]);
    }
    // The scalar of character i when it is exactly one scalar, else `none`.
    char32_t single(std::size_t i) const noexcept {
        return bounds_[i + 1] - bounds_[i] == 1 ? scalars_[bounds_[i]] : none;
    }
    // The first scalar of character i (the one its properties come from).
    char32_t first(std::size_t i) const noexcept { return scalars_[bounds_[i]]; }
    bool is(std::size_t i, char32_t scalar) const noexcept { return single(i) == scalar; }

    // Appending: one character made of one scalar, one given character, one
    // character of another array, or every character of a UTF-8 text.
    void push(char32_t scalar);
    void push(std::u32string_view cluster);
    void push(const Characters& other, std::size_t i) { push(other[i]); }
    void append(std::string_view utf8);
    void reserve(std::size_t characters);

    // UTF-8 of characters [from, to), of one character, or of all.
    std::string utf8(std::size_t from, std::size_t to) const;
    std::string utf8() const { return utf8(0, size()); }
    void appendUTF8(std::string& out, std::size_t i) const;
    // UTF-8 of the text split at white space, without empty pieces, joined
    // with single spaces.
    std::string utf8CollapsingWhiteSpace() const;

    // Unicode character tests, taken from a character's first scalar.
    static bool isWhiteSpace(char32_t c) noexcept;
    static bool isLetter(char32_t c) noexcept;  // Alphabetic property
    static bool isUppercase(char32_t c) noexcept;
    static bool isNumber(char32_t c) noexcept;  // has a numeric type
    bool isWhiteSpace(std::size_t i) const noexcept { return isWhiteSpace(first(i)); }
    bool isLetter(std::size_t i) const noexcept { return isLetter(first(i)); }
    bool isUppercase(std::size_t i) const noexcept { return isUppercase(first(i)); }
    bool isNumber(std::size_t i) const noexcept { return isNumber(first(i)); }

    // One scalar to UTF-8.
    static void appendScalarUTF8(std::string& out, char32_t c);

private:
    void appendScalars(const char32_t* scalars, std::size_t count);

    std::u32string scalars_;
    std::vector<std::uint32_t> bounds_;
};

}  // namespace CheckCore
