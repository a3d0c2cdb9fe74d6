#pragma once
// The one UTF-8 encoder and decoder of the code base. Header-only and free
// of ICU, so the PDF wrapper library can use it as well.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace QuorlatSupport::UTF8 {

constexpr char32_t replacement = 0xFFFD;

constexpr bool isContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// One decoded sequence. A malformed one (a byte that cannot start a
// sequence, a sequence cut short, an overlong form, a surrogate or a value
// above U+10FFFF) decodes as U+FFFD; its length is then its first byte and
// the continuation bytes after it, up to the length the first byte
// announces. Callers that replace every malformed byte on its own take a
// length of 1 instead.
struct Decoded {
    char32_t scalar;
    std::uint8_t length;
    bool malformed;
};

// The sequence starting at byte i of data[0, size); i < size.
inline Decoded decode(const char* data, std::size_t size, std::size_t i) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char c = p[i];
    if (c < 0x80) return {c, 1, false};
    std::size_t len;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else
        return {replacement, 1, true};
    std::size_t k = 1;
    for (; k < len && i + k < size && isContinuation(p[i + k]); ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    if (k < len || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return {replacement, static_cast<std::uint8_t>(k), true};
    return {cp, static_cast<std::uint8_t>(len), false};
}

inline Decoded decode(std::string_view text, std::size_t i) noexcept { return decode(text.data(), text.size(), i); }

// The scalar at byte i with every malformed byte replaced on its own: a
// malformed sequence has length 1, so every byte belongs to exactly one
// scalar and a scan always advances.
inline char32_t scalarAt(const char* data, std::size_t size, std::size_t i, std::size_t& length) noexcept {
    const Decoded d = decode(data, size, i);
    length = d.malformed ? 1 : d.length;
    return d.scalar;
}

// The length of the well-formed sequence at the start of `s` (lead byte at
// or above 0x80), or 0 with `prefix` set to the bytes of its longest
// well-formed beginning (at least 1): the part one U+FFFD replaces when a
// malformed sequence is cut at its maximal well-formed prefix, as ICU and
// the JSON writer do (decode() above takes every continuation byte instead).
inline std::size_t sequenceLength(std::string_view s, std::size_t& prefix) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        prefix = 1;
        return 0;
    }
    std::size_t i = 1;
    for (; i < length && i < s.size(); ++i) {
        const unsigned char b = byte(i);
        const bool fits = i == 1 ? b >= low && b <= high : b >= 0x80 && b <= 0xBF;
        if (!fits) break;
    }
    if (i == length) return length;
    prefix = i;
    return 0;
}

// The first scalar of a text; 0 for an empty text.
inline char32_t firstScalar(std::string_view text) noexcept { return text.empty() ? 0 : decode(text, 0).scalar; }

// Where the sequence ending just before byte `end` starts (0 when end is 0):
// the nearest byte before `end` that is not a continuation byte.
inline std::size_t previousStart(std::string_view text, std::size_t end) noexcept {
    std::size_t i = end;
    while (i > 0) {
        --i;
        if (!isContinuation(static_cast<unsigned char>(text[i]))) break;
    }
    return i;
}

// Appends one scalar; a surrogate or a value above U+10FFFF is written as
// U+FFFD.
inline void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement;
        if (c < 0x10000) {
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
}

// Length of a UTF-8 text in UTF-16 code units, counting every byte that is
// not a continuation byte as one unit and a four-byte lead as two.
inline std::size_t utf16Length(std::string_view text) noexcept {
    std::size_t n = 0;
    for (unsigned char c : text) {
        if (isContinuation(c)) continue;
        n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

}  // namespace QuorlatSupport::UTF8
