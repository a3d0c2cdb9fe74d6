#include "ReferenceHealth/Support/Unicode.h"

#include <cstdint>
#include <memory>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace Support {

namespace {

const icu::Normalizer2& nfcNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || n == nullptr) throw std::runtime_error("ICU NFC normaliser unavailable");
    return *n;
}

const icu::Normalizer2& nfkcNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || n == nullptr) throw std::runtime_error("ICU NFKC normaliser unavailable");
    return *n;
}

std::string normalizeWith(const icu::Normalizer2& n, std::string_view text) {
    icu::UnicodeString u = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    if (n.isNormalized(u, status) && U_SUCCESS(status) && isValidUTF8(text)) return std::string(text);
    status = U_ZERO_ERROR;
    icu::UnicodeString out = n.normalize(u, status);
    if (U_FAILURE(status)) return sanitizeUTF8(text);
    return toUTF8(out);
}

}  // namespace

// Break iterators are expensive to create and not thread-safe: one clone of
// a shared prototype per thread.
icu::BreakIterator& characterBreakIterator() {
    static std::unique_ptr<icu::BreakIterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !it) throw std::runtime_error("ICU character break iterator unavailable");
        return it;
    }();
    thread_local std::unique_ptr<icu::BreakIterator> local(prototype->clone());
    return *local;
}

bool isASCII(std::string_view s) noexcept {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

icu::UnicodeString toUnicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

bool isValidUTF8(std::string_view s) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size(), i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) { ++i; continue; }
        std::size_t len;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string sanitizeUTF8(std::string_view text) {
    if (isValidUTF8(text)) return std::string(text);
    return toUTF8(toUnicode(text));
}

std::string nfc(std::string_view text) {
    if (isASCII(text)) return std::string(text);
    return normalizeWith(nfcNormalizer(), text);
}

std::string nfkc(std::string_view text) {
    if (isASCII(text)) return std::string(text);
    return normalizeWith(nfkcNormalizer(), text);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isASCII(a) && isASCII(b)) return false;
    return nfc(a) == nfc(b);
}

std::size_t canonicalHash(std::string_view text) {
    if (isASCII(text)) return std::hash<std::string_view>{}(text);
    std::string n = nfc(text);
    return std::hash<std::string_view>{}(n);
}

std::vector<std::string> graphemes(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    icu::UnicodeString u = toUnicode(text);
    icu::BreakIterator& it = characterBreakIterator();
    it.setText(u);
    int32_t start = it.first();
    for (int32_t end = it.next(); end != icu::BreakIterator::DONE; start = end, end = it.next()) {
        std::string piece;
        u.tempSubStringBetween(start, end).toUTF8String(piece);
        out.push_back(std::move(piece));
    }
    return out;
}

std::size_t graphemeCount(std::string_view text) {
    if (isASCII(text)) {
        // CR LF is one cluster; every other ASCII character is its own.
        std::size_t n = text.size();
        for (std::size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '\r' && text[i + 1] == '\n') --n;
        return n;
    }
    icu::UnicodeString u = toUnicode(text);
    icu::BreakIterator& it = characterBreakIterator();
    it.setText(u);
    std::size_t n = 0;
    it.first();
    while (it.next() != icu::BreakIterator::DONE) ++n;
    return n;
}

std::string graphemePrefix(std::string_view text, std::size_t count) {
    icu::UnicodeString u = toUnicode(text);
    icu::BreakIterator& it = characterBreakIterator();
    it.setText(u);
    int32_t end = it.first();
    for (std::size_t i = 0; i < count; ++i) {
        int32_t next = it.next();
        if (next == icu::BreakIterator::DONE) break;
        end = next;
    }
    std::string out;
    u.tempSubString(0, end).toUTF8String(out);
    return out;
}

std::string lowercased(std::string_view text) {
    if (isASCII(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString u = toUnicode(text);
    u.toLower(icu::Locale::getRoot());
    return toUTF8(u);
}

namespace {

bool isSpaceOrTab(UChar32 c) noexcept { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

}  // namespace

std::string_view trimmingSpacesAndTabs(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t from = 0;
    while (from < length) {
        std::int32_t next = from;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !isSpaceOrTab(c)) break;
        from = next;
    }
    std::int32_t to = length;
    while (to > from) {
        std::int32_t previous = to;
        UChar32 c;
        U8_PREV(bytes, from, previous, c);
        if (c < 0 || !isSpaceOrTab(c)) break;
        to = previous;
    }
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

}  // namespace Support
