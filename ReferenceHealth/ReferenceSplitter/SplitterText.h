#pragma once
// Internal character helpers of the reference-list splitter.

#include <string>
#include <string_view>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace ReferenceHealth::SplitterText {

// A code point with a Unicode numeric value: digits, but also fractions and
// Roman numeral signs.
inline bool isNumeric(UChar32 c) { return u_getNumericValue(c) != U_NO_NUMERIC_VALUE; }

// Tab and the space separators (line breaks are not blank).
inline bool isBlank(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

// The text without White_Space (line breaks included) at either end.
std::string trimmedWhiteSpace(std::string_view text);
icu::UnicodeString trimmedWhiteSpace(const icu::UnicodeString& text);

// The first and the last code point of a text (0 when it is empty).
inline UChar32 firstCodePoint(const icu::UnicodeString& text) { return text.isEmpty() ? 0 : text.char32At(0); }
inline UChar32 lastCodePoint(const icu::UnicodeString& text) {
    return text.isEmpty() ? 0 : text.char32At(text.length() - 1);
}

}  // namespace ReferenceHealth::SplitterText
