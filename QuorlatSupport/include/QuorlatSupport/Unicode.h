#pragma once
// Unicode helpers over ICU. Strings are UTF-8 std::string in records and
// interfaces; icu::UnicodeString only inside algorithms.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace QuorlatSupport {

// UTF-8 in, UTF-16 out; malformed sequences become U+FFFD.
icu::UnicodeString toUnicode(std::string_view utf8);
std::string toUTF8(const icu::UnicodeString& text);

// True when every byte is ASCII.
bool isASCII(std::string_view text) noexcept;
// True when the bytes are well-formed UTF-8.
bool isValidUTF8(std::string_view text) noexcept;
// The text with every malformed sequence replaced by U+FFFD.
std::string sanitizeUTF8(std::string_view text);

std::string nfc(std::string_view text);
std::string nfkc(std::string_view text);

// Canonical equivalence: é as U+00E9 equals e + U+0301. Letter case matters.
bool canonicallyEqual(std::string_view a, std::string_view b);
// Hash consistent with canonicallyEqual.
std::size_t canonicalHash(std::string_view text);

struct CanonicalHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return canonicalHash(s); }
};
struct CanonicalEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return canonicallyEqual(a, b); }
};

// Extended grapheme clusters ("characters"), as UTF-8 pieces.
std::vector<std::string> graphemes(std::string_view text);
// Number of extended grapheme clusters.
std::size_t graphemeCount(std::string_view text);
// The first `count` grapheme clusters of the text.
std::string graphemePrefix(std::string_view text, std::size_t count);

// ICU's extended-grapheme-cluster iterator for the calling thread (cloned
// once per thread from a shared prototype; creating one is expensive).
icu::BreakIterator& characterBreakIterator();

// Full Unicode lower-case mapping (locale-independent).
std::string lowercased(std::string_view text);

// The text without leading and trailing space separators (Zs) and tabs;
// line breaks stay. Malformed UTF-8 stops the trimming where it stands.
std::string_view trimmingSpacesAndTabs(std::string_view text) noexcept;

}  // namespace QuorlatSupport
