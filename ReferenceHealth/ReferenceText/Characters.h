#pragma once
// Internal helper of the reference-text functions: text operations over
// user-perceived characters (extended grapheme clusters), built on the
// character layer of Support.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

#include "QuorlatSupport/Characters.h"

namespace ReferenceHealth::TextCharacters {

// The characters of a UTF-16 text, with the classes of Support.
using Characters = QuorlatSupport::UTF16Characters;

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
