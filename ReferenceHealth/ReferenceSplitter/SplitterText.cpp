/*
 * Trims White_Space code points, line breaks included, from both ends of a text held as an ICU
 * UTF-16 string. The UTF-8 overload converts to UTF-16, trims there, and hands back the caller's
 * bytes untouched when nothing was cut and they are valid UTF-8.
 */
#include "ReferenceHealth/ReferenceSplitter/SplitterText.h"

#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/ReferenceText/Characters.h"

namespace ReferenceHealth::SplitterText {

icu::UnicodeString trimmedWhiteSpace(const icu::UnicodeString& u) {
    std::int32_t start = 0, end = u.length();
    while (start < end) {
        const UChar32 c = u.char32At(start);
        if (!QuorlatSupport::isWhiteSpace(static_cast<char32_t>(c))) break;
        // The step is the code point's UTF-16 length, so a surrogate pair is skipped whole; the
        // backward loop reads char32At(end - 1), which yields the whole pair from its trailing
        // unit.
        start += U16_LENGTH(c);
    }
    while (end > start) {
        const UChar32 c = u.char32At(end - 1);
        if (!QuorlatSupport::isWhiteSpace(static_cast<char32_t>(c))) break;
        end -= U16_LENGTH(c);
    }
    return icu::UnicodeString(u, start, end - start);
}

std::string trimmedWhiteSpace(std::string_view text) {
    const icu::UnicodeString u = QuorlatSupport::toUnicode(text);
    const icu::UnicodeString t = trimmedWhiteSpace(u);
    if (t.length() == u.length() && QuorlatSupport::isValidUTF8(text)) return std::string(text);
    return QuorlatSupport::toUTF8(t);
}

}  // namespace ReferenceHealth::SplitterText
