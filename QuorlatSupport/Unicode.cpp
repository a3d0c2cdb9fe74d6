/*
 * UTF-8 text helpers built on ICU: conversion to and from UnicodeString, validity checks and
 * repair, NFC and NFKC normalisation, canonical comparison and hashing, grapheme-cluster splitting
 * and counting, lowercasing, and trimming. Most functions take an ASCII shortcut that skips ICU.
 * The shortcut relies on normalisation leaving ASCII unchanged, and on ASCII having one cluster
 * per byte except CR LF. Text enters ICU through toUnicode, which replaces malformed bytes, and
 * comes back through toUTF8, so sanitizeUTF8 is simply that round trip.
 */
#include "QuorlatSupport/Unicode.h"

#include <cstdint>
#include <memory>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "QuorlatSupport/Characters.h"
#include "QuorlatSupport/UTF8.h"

namespace QuorlatSupport {

namespace {

// ICU owns the returned singleton; a failure to get it becomes a runtime_error.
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
    // The validity check is needed because toUnicode substitutes malformed bytes. Text with bad
    // bytes could look normalised after conversion while its own bytes are not valid UTF-8.
    if (n.isNormalized(u, status) && U_SUCCESS(status) && isValidUTF8(text)) return std::string(text);
    status = U_ZERO_ERROR;
    icu::UnicodeString out = n.normalize(u, status);
    // If normalising fails, the result is at least valid UTF-8.
    if (U_FAILURE(status)) return sanitizeUTF8(text);
    return toUTF8(out);
}

}  // namespace

// Break iterators are expensive to create and not thread-safe: one clone of
// a shared prototype per thread.
icu::BreakIterator& characterBreakIterator() {
    // Built once, on first use from any thread; if ICU cannot create it, the call throws.
    static std::unique_ptr<icu::BreakIterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !it) throw std::runtime_error("ICU character break iterator unavailable");
        return it;
    }();
    // Each thread gets its own clone the first time it calls, so no iterator is shared between
    // threads.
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
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        // Only bytes from 0x80 up go through the decoder. A malformed sequence anywhere makes the
        // whole string invalid.
        const UTF8::Decoded d = UTF8::decode(s, i);
        if (d.malformed) return false;
        i += d.length;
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
    // Two different strings that are both ASCII cannot be canonically equal, so NFC is computed
    // only when either holds a non-ASCII byte.
    if (a == b) return true;
    if (isASCII(a) && isASCII(b)) return false;
    return nfc(a) == nfc(b);
}

std::size_t canonicalHash(std::string_view text) {
    // Agrees with canonicallyEqual. The NFC of ASCII text is that text, so an ASCII string and a
    // non-ASCII string that are equal under NFC hash the same bytes.
    if (isASCII(text)) return std::hash<std::string_view>{}(text);
    std::string n = nfc(text);
    return std::hash<std::string_view>{}(n);
}

std::vector<std::string> graphemes(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    const UTF16Characters chars(toUnicode(text));
    out.reserve(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) out.push_back(toUTF8(chars.at(i)));
    return out;
}

std::size_t graphemeCount(std::string_view text) {
    if (isASCII(text)) {
        // CR LF is one cluster; every other ASCII character is its own.
        std::size_t n = text.size();
        // "a\r\nb" has 4 bytes and 3 clusters; "\r\n\r\n" has 2.
        for (std::size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '\r' && text[i + 1] == '\n') --n;
        return n;
    }
    return UTF16Characters(toUnicode(text)).size();
}

std::string graphemePrefix(std::string_view text, std::size_t count) {
    const UTF16Characters chars(toUnicode(text), count);
    return toUTF8(chars.slice(0, chars.size()));
}

std::string lowercased(std::string_view text) {
    if (isASCII(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString u = toUnicode(text);
    // The root locale keeps the result the same whatever the user's language.
    u.toLower(icu::Locale::getRoot());
    return toUTF8(u);
}

// Returns a view into `text`. Leading and trailing code points accepted by isSpaceOrTab are
// dropped, decoding one code point at a time from each end. A malformed sequence stops the trim at
// that end, and text made only of such spaces gives an empty view.
std::string_view trimmingSpacesAndTabs(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t from = 0;
    while (from < length) {
        std::int32_t next = from;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !isSpaceOrTab(static_cast<char32_t>(c))) break;
        from = next;
    }
    std::int32_t to = length;
    // The back scan never passes `from`, so no bytes are trimmed from both ends.
    while (to > from) {
        std::int32_t previous = to;
        UChar32 c;
        U8_PREV(bytes, from, previous, c);
        if (c < 0 || !isSpaceOrTab(static_cast<char32_t>(c))) break;
        to = previous;
    }
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

}  // namespace QuorlatSupport
