#pragma once
// Internal helper of the reference-text functions: a text seen as a
// sequence of user-perceived characters (extended grapheme clusters) over
// its UTF-16 form, with the character properties the text rules use. A
// character's letter, number and white-space properties are those of its
// first code point.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace ReferenceHealth::TextCharacters {

bool isLetter(UChar32 c) noexcept;      // Alphabetic
bool isNumber(UChar32 c) noexcept;      // any Numeric_Type
bool isWhiteSpace(UChar32 c) noexcept;  // White_Space

class Characters {
public:
    explicit Characters(const icu::UnicodeString& text);

    std::size_t size() const noexcept { return bounds_.size() - 1; }
    bool empty() const noexcept { return size() == 0; }

    std::int32_t start(std::size_t i) const noexcept { return bounds_[i]; }
    std::int32_t end(std::size_t i) const noexcept { return bounds_[i + 1]; }
    std::int32_t length(std::size_t i) const noexcept { return bounds_[i + 1] - bounds_[i]; }

    UChar32 first(std::size_t i) const { return text_.char32At(bounds_[i]); }
    // True when character i is exactly the one code point c.
    bool is(std::size_t i, UChar32 c) const;
    icu::UnicodeString at(std::size_t i) const { return icu::UnicodeString(text_, bounds_[i], bounds_[i + 1] - bounds_[i]); }
    // Characters [from, to) as text.
    icu::UnicodeString slice(std::size_t from, std::size_t to) const {
        return icu::UnicodeString(text_, bounds_[from], bounds_[to] - bounds_[from]);
    }

    bool isLetter(std::size_t i) const { return TextCharacters::isLetter(first(i)); }
    bool isNumber(std::size_t i) const { return TextCharacters::isNumber(first(i)); }
    bool isWhiteSpace(std::size_t i) const { return TextCharacters::isWhiteSpace(first(i)); }
    bool isUppercase(std::size_t i) const;
    bool isLowercase(std::size_t i) const;

private:
    icu::UnicodeString text_;
    std::vector<std::int32_t> bounds_;
};

// Splits at every run of white-space characters, drops empty pieces and
// joins the pieces with single blanks.
std::string collapseWhiteSpace(std::string_view text);

// The runs of a text between plain spaces (U+0020), empty runs dropped.
std::vector<std::string> blankSeparated(std::string_view text);

// Removes characters in `set` (single code points) from both ends.
icu::UnicodeString trimming(const icu::UnicodeString& text, std::u16string_view set);

icu::UnicodeString nfc(const icu::UnicodeString& text);

// The characters of a text, each in canonical composed form so that equal
// characters compare equal as bytes.
std::vector<std::string> composedCharacters(std::string_view text);

// A short word as its characters, for character-level comparisons.
struct WordCharacters {
    std::vector<std::string> characters;
    bool numbersOnly = false;  // every character is a number (false when empty)

    explicit WordCharacters(std::string_view word);
    std::size_t size() const noexcept { return characters.size(); }
    bool empty() const noexcept { return characters.empty(); }

    // True when this word abbreviates `full` character by character: the
    // same characters, or the same first character, shorter, neither all
    // numbers, and its characters occur in `full` in order.
    bool abbreviates(const WordCharacters& full) const;
};

}  // namespace ReferenceHealth::TextCharacters
