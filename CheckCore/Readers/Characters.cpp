/*
 * Splits UTF-8 text into user-perceived characters, kept as one flat array of Unicode scalars plus
 * an array of end offsets, and turns characters or ranges of them back into UTF-8. Text enters
 * through the constructor or append. Malformed bytes are decoded to U+FFFD, the text is cut
 * wherever scalar values alone prove a boundary, and only the multi-scalar stretches left over go
 * to ICU's shared character break iterator. Character i is the scalars from bounds_[i] up to
 * bounds_[i+1], so each push or appendScalars adds exactly one offset. The static classifiers
 * answer ASCII directly and ask ICU's properties for everything else.
 */
#include "CheckCore/Readers/Characters.h"

#include "ReferenceHealth/Support/Unicode.h"

#include <algorithm>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace CheckCore {

namespace {

constexpr char32_t replacement = 0xFFFD;

// UTF-8 to scalars; each malformed sequence becomes one U+FFFD.
void decodeUTF8(std::string_view text, std::u32string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size(), i = 0;
    out.reserve(out.size() + n);
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        std::size_t len;
        char32_t cp;
        // Lead bytes C2–DF, E0–EF and F0–F4 start 2-, 3- and 4-byte sequences and keep their low
        // payload bits. C0, C1, F5–FF and stray continuation bytes take the last branch, where
        // each one becomes a single U+FFFD and advances one byte.
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else { out.push_back(replacement); ++i; continue; }
        std::size_t k = 1;
        // Stops at the first byte that is not a continuation byte, or at the end of input, so k
        // counts the bytes actually consumed, lead byte included.
        for (; k < len && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
        // Rejects truncation, overlong 3-byte forms, 4-byte values outside U+10000–U+10FFFF and
        // surrogates. 2-byte overlongs cannot get here because C0 and C1 were already refused. For
        // E0 80 80, cp is 0, so k is 3 and one U+FFFD replaces all three bytes.
        if (k < len || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(replacement);
            i += k;  // the maximal malformed prefix
            continue;
        }
        out.push_back(cp);
        i += len;
    }
}

// Two scalars below U+0300 are always separated by a cluster boundary,
// except carriage return followed by line feed: no combining mark, joiner,
// prepended or Hangul scalar lies below U+0300. Stretches between such
// certain boundaries are handed to ICU's character break iterator.
bool certainBoundary(char32_t before, char32_t after) noexcept {
    return before < 0x300 && after < 0x300 && !(before == '\r' && after == '\n');
}

// Appends the cluster boundaries (scalar offsets, relative to the stretch)
// of one stretch of two or more scalars, without its start.
void segmentStretch(const char32_t* s, std::size_t n, std::vector<std::size_t>& ends) {
    icu::UnicodeString u;
    std::vector<std::size_t> unitToScalar;
    unitToScalar.reserve(n * 2 + 1);
    // unitToScalar[u] is the scalar that holds UTF-16 unit u, and a supplementary scalar fills two
    // entries. For e, U+0301, U+1F600 it is [0,1,2,2] and then 3, so ICU's boundaries 2 and 4
    // become scalar offsets 2 and 3.
    for (std::size_t k = 0; k < n; ++k) {
        u.append(static_cast<UChar32>(s[k]));
        while (unitToScalar.size() < static_cast<std::size_t>(u.length())) unitToScalar.push_back(k);
    }
    // Maps the final boundary, u.length(), to n, so the ends list finishes with the stretch's end.
    unitToScalar.push_back(n);
    icu::BreakIterator& it = Support::characterBreakIterator();
    it.setText(u);
    // first() resets the shared iterator onto this text. next() then skips boundary 0, which is
    // why the stretch start is not appended.
    it.first();
    for (int32_t b = it.next(); b != icu::BreakIterator::DONE; b = it.next()) ends.push_back(unitToScalar[static_cast<std::size_t>(b)]);
}

}  // namespace

Characters::Characters(std::string_view utf8) {
    // Seeds the leading offset, so that after k characters bounds_ holds k+1 entries.
    bounds_.push_back(0);
    append(utf8);
}

void Characters::reserve(std::size_t characters) {
    scalars_.reserve(characters);
    // One extra entry for the leading 0 offset.
    bounds_.reserve(characters + 1);
}

void Characters::push(char32_t scalar) {
    scalars_.push_back(scalar);
    bounds_.push_back(static_cast<std::uint32_t>(scalars_.size()));
}

void Characters::push(std::u32string_view cluster) {
    // An empty cluster is ignored so that no character has zero width.
    if (cluster.empty()) return;
    appendScalars(cluster.data(), cluster.size());
}

void Characters::appendScalars(const char32_t* scalars, std::size_t count) {
    if (count == 1)
        scalars_.push_back(*scalars);
    else
        scalars_.append(scalars, count);
    bounds_.push_back(static_cast<std::uint32_t>(scalars_.size()));
}

void Characters::append(std::string_view utf8) {
    std::u32string s;
    decodeUTF8(utf8, s);
    const std::size_t n = s.size();
    // Reserving exactly what this text needs would make many small appends
    // reallocate every time; reserve only for a large text.
    if (n > scalars_.capacity() - scalars_.size()) {
        // Grows to at least double the old capacity, so repeated appends cost amortised constant
        // time per scalar. bounds_ gets n more slots because each scalar adds at most one
        // character.
        scalars_.reserve(std::max(scalars_.size() + n, scalars_.capacity() * 2));
        bounds_.reserve(std::max(bounds_.size() + n, bounds_.capacity() * 2));
    }
    std::vector<std::size_t> ends;
    std::size_t start = 0;
    // Each call is segmented on its own, so no cluster spans two appends. For example, "ab\r\n"
    // gives the single stretches a and b, and then the pair \r\n, which ICU returns as one
    // character.
    while (start < n) {
        // The stretch runs to the next certain boundary.
        std::size_t end = start + 1;
        while (end < n && !certainBoundary(s[end - 1], s[end])) ++end;
        if (end - start == 1) {
            push(s[start]);
        } else {
            ends.clear();
            segmentStretch(s.data() + start, end - start, ends);
            std::size_t from = 0;
            for (std::size_t e : ends) {
                // A boundary equal to the previous one would give an empty character, so it is
                // skipped.
                if (e > from) appendScalars(s.data() + start + from, e - from);
                from = e;
            }
        }
        start = end;
    }
}

void Characters::appendScalarUTF8(std::string& out, char32_t c) {
    // For example, U+00E9 becomes C3 A9: 0xC0|(0xE9>>6) and 0x80|(0xE9&0x3F).
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void Characters::appendUTF8(std::string& out, std::size_t i) const {
    // Requires i < size(), because bounds_[i + 1] must exist.
    for (std::uint32_t k = bounds_[i]; k < bounds_[i + 1]; ++k) appendScalarUTF8(out, scalars_[k]);
}

std::string Characters::utf8CollapsingWhiteSpace() const {
    std::string out;
    out.reserve(scalars_.size());
    // A space is written only before a later non-white character, and only when something precedes
    // it. This drops leading and trailing white space and turns each inner run into one ' ', so "
    // a \t b " yields "a b".
    bool pending = false;
    for (std::size_t i = 0; i < size(); ++i) {
        if (isWhiteSpace(i)) {
            pending = !out.empty();
            continue;
        }
        if (pending) out.push_back(' ');
        pending = false;
        appendUTF8(out, i);
    }
    return out;
}

std::string Characters::utf8(std::size_t from, std::size_t to) const {
    std::string out;
    // The range is half-open and counted in characters. The reserve uses the scalar count, which
    // is a lower bound on the bytes written.
    if (from >= to) return out;
    out.reserve(bounds_[to] - bounds_[from]);
    for (std::uint32_t k = bounds_[from]; k < bounds_[to]; ++k) appendScalarUTF8(out, scalars_[k]);
    return out;
}

bool Characters::isWhiteSpace(char32_t c) noexcept {
    // Checks the ASCII range inline. Values from 0x110000 up are refused before ICU is asked.
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return c < 0x110000 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool Characters::isLetter(char32_t c) noexcept {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return c < 0x110000 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool Characters::isUppercase(char32_t c) noexcept {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    return c < 0x110000 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool Characters::isNumber(char32_t c) noexcept {
    if (c < 0x80) return c >= '0' && c <= '9';
    // Counts any scalar with a Unicode numeric type, not only decimal digits.
    return c < 0x110000 && u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace CheckCore
