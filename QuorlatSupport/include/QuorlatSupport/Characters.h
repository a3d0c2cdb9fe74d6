#pragma once
// User-perceived characters (extended grapheme clusters) and the character
// classes every part of the code base uses. One segmentation rule serves
// all forms of a text:
//
//   Characters        an owned array of characters, as scalars with integer
//                     indices (the readers and the sentence splitter);
//   CharacterCursor   the characters of a UTF-8 text one at a time, as views
//                     into it, with their classes (the tokenizer, the
//                     number scanner);
//   UTF16Characters   the characters of an icu::UnicodeString by their
//                     UTF-16 offsets (the reference-text rules).
//
// Two scalars below U+0300 are always separated by a cluster boundary,
// except carriage return followed by line feed: no combining mark, joiner,
// prepended or Hangul scalar lies below U+0300. Each form cuts such text
// itself and hands only the rest to ICU's character break iterator.
//
// A character's letter, number, case and white-space classes are those of
// its first scalar; it is CJK when any of its scalars is.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "QuorlatSupport/UTF8.h"

namespace QuorlatSupport {

// ---------------------------------------------------------------------------
// Scalar classes. Values above U+10FFFF (and negative ICU sentinels passed
// as char32_t) belong to no class.

inline bool isWhiteSpace(char32_t c) noexcept {  // White_Space
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return c < 0x110000 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

inline bool isLetter(char32_t c) noexcept {  // Alphabetic
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return c < 0x110000 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

inline bool isNumber(char32_t c) noexcept {  // any Numeric_Type: digits, "½", "万", ...
    if (c < 0x80) return c >= '0' && c <= '9';
    return c < 0x110000 && u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

inline bool isUppercase(char32_t c) noexcept {  // Uppercase
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    return c < 0x110000 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

inline bool isLowercase(char32_t c) noexcept {  // Lowercase
    if (c < 0x80) return c >= 'a' && c <= 'z';
    return c < 0x110000 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

// A tab or a space separator (Zs): blanks that are not line breaks.
inline bool isSpaceOrTab(char32_t c) noexcept {
    if (c < 0x80) return c == ' ' || c == '\t';
    return c < 0x110000 && u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

// Kana, CJK ideographs (Extension A, the unified block, compatibility
// ideographs) and Hangul syllables. Extension B and beyond are not included.
constexpr bool isCJK(char32_t c) noexcept {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

// True when some scalar of a UTF-8 text is CJK.
bool containsCJK(std::string_view utf8) noexcept;

// True when there is always a cluster boundary between these two scalars.
constexpr bool certainBoundary(char32_t before, char32_t after) noexcept {
    return before < 0x300 && after < 0x300 && !(before == '\r' && after == '\n');
}

// ---------------------------------------------------------------------------
// An owned text as an array of characters with integer indices. Each
// character is one unit: its scalar when it is one scalar, else a tag
// (`clusterTag` + k) naming cluster k, whose scalars are stored apart. Most
// characters are one scalar, so tests against a single scalar are one
// comparison (`single(i)`).
//
// Units are kept in one byte where they can be: a unit below U+00FF is that
// byte; any other (U+00FF and above, every tag) is the byte `escape` and its
// unit is kept in a side array, found by counting the escaped characters
// before it (a bit a character, and a count every 64 characters; kept only
// once the text holds an escaped character). Latin text takes about one
// byte a character. Once more than half of the characters are escaped (CJK
// text, for instance), the array keeps every unit in four bytes instead.

class Characters {
public:
    // Returned by single() for a character of several scalars; equal to no
    // Unicode scalar.
    static constexpr char32_t none = 0x110000;

    Characters() = default;
    // The characters of a UTF-8 text. A malformed sequence becomes one
    // U+FFFD: its first byte and the continuation bytes after it, up to the
    // length that byte announces (UTF8::decode).
    explicit Characters(std::string_view utf8);

    std::size_t size() const noexcept { return allWide_ ? units_.size() : bytes_.size(); }
    bool empty() const noexcept { return size() == 0; }

    // The scalars of character i.
    std::u32string_view operator[](std::size_t i) const noexcept {
        const char32_t* unit;
        if (allWide_) {
            unit = units_.data() + i;
        } else {
            const auto b = static_cast<std::uint8_t>(bytes_[i]);
            if (b != escape) return std::u32string_view(byteScalars.data() + b, 1);
            unit = units_.data() + escapedBefore(i);
        }
        if (*unit < clusterTag) return std::u32string_view(unit, 1);
        const std::size_t k = *unit - clusterTag;
        return std::u32string_view(clusterScalars_.data() + clusterStarts_[k],
                                   clusterStarts_[k + 1] - clusterStarts_[k]);
    }
    // The scalar of character i when it is exactly one scalar, else `none`.
    char32_t single(std::size_t i) const noexcept {
        const char32_t u = unitAt(i);
        if (u < clusterTag) return u;
        const std::size_t k = u - clusterTag;
        return clusterStarts_[k + 1] - clusterStarts_[k] == 1 ? clusterScalars_[clusterStarts_[k]] : none;
    }
    // The first scalar of character i (the one its classes come from).
    char32_t first(std::size_t i) const noexcept {
        const char32_t u = unitAt(i);
        return u < clusterTag ? u : clusterScalars_[clusterStarts_[u - clusterTag]];
    }
    bool is(std::size_t i, char32_t scalar) const noexcept { return single(i) == scalar; }

    // Appending: one character made of one scalar, one given character, one
    // character of another array, or every character of a UTF-8 text.
    void push(char32_t scalar) {
        if (allWide_ && scalar < clusterTag)
            units_.push_back(scalar);
        else if (scalar < escape && !allWide_ && (blocks_.empty() || bytes_.size() % 64 != 0))
            bytes_.push_back(static_cast<char>(scalar));
        else
            appendScalars(&scalar, 1);
    }
    void push(std::u32string_view cluster);
    void push(const Characters& other, std::size_t i) {
        const char32_t u = other.unitAt(i);
        if (u < clusterTag)
            push(u);
        else
            push(other[i]);
    }
    void append(std::string_view utf8);
    void reserve(std::size_t characters);

    // UTF-8 of characters [from, to), of one character, or of all.
    std::string utf8(std::size_t from, std::size_t to) const;
    std::string utf8() const { return utf8(0, size()); }
    void appendUTF8(std::string& out, std::size_t i) const;
    // UTF-8 of the text split at white space, without empty pieces, joined
    // with single spaces.
    std::string utf8CollapsingWhiteSpace() const;

    bool isWhiteSpace(std::size_t i) const noexcept { return QuorlatSupport::isWhiteSpace(first(i)); }
    bool isLetter(std::size_t i) const noexcept { return QuorlatSupport::isLetter(first(i)); }
    bool isUppercase(std::size_t i) const noexcept { return QuorlatSupport::isUppercase(first(i)); }
    bool isNumber(std::size_t i) const noexcept { return QuorlatSupport::isNumber(first(i)); }

private:
    // Units from here on name clusters; no Unicode scalar reaches it.
    static constexpr char32_t clusterTag = 0x110000;
    // The byte of a character whose unit is kept in `units_`.
    static constexpr std::uint8_t escape = 0xFF;

    // Scalar b at index b: the one-scalar view of a character kept as a byte.
    static constexpr std::array<char32_t, 256> byteScalars = [] {
        std::array<char32_t, 256> table{};
        for (std::size_t b = 0; b < table.size(); ++b) table[b] = static_cast<char32_t>(b);
        return table;
    }();

    // Characters 64k to 64k + 63: bit j tells whether character 64k + j is
    // escaped; `before` counts the escaped characters before 64k.
    struct Block {
        std::uint64_t bits = 0;
        std::uint64_t before = 0;
    };

    // The number of set bits (inline: without a processor option the
    // library's own count is a function call).
    static constexpr std::size_t bitCount(std::uint64_t x) noexcept {
        x -= (x >> 1) & 0x5555555555555555u;
        x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
        x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        return static_cast<std::size_t>((x * 0x0101010101010101u) >> 56);
    }

    // How many characters before i are escaped (character i is).
    std::size_t escapedBefore(std::size_t i) const noexcept {
        const Block& block = blocks_[i / 64];
        return static_cast<std::size_t>(block.before) + bitCount(block.bits & ((std::uint64_t{1} << (i % 64)) - 1));
    }

    // The unit of character i.
    char32_t unitAt(std::size_t i) const noexcept {
        if (allWide_) return units_[i];
        const auto b = static_cast<std::uint8_t>(bytes_[i]);
        return b != escape ? b : units_[escapedBefore(i)];
    }

    void pushUnit(char32_t unit);
    void appendScalars(const char32_t* scalars, std::size_t count);
    // Every unit in four bytes from now on.
    void widen();

    bool allWide_ = false;           // units_ holds every unit; bytes_ and blocks_ are empty
    std::string bytes_;              // one a character (a short text needs no allocation)
    std::u32string units_;           // the units of the escaped characters, in order (of all, once wide)
    std::vector<Block> blocks_;      // one each 64 characters, once a character is escaped
    std::u32string clusterScalars_;  // the scalars of the tagged characters
    // Cluster k: [clusterStarts_[k], clusterStarts_[k + 1]), once one exists.
    std::vector<std::uint32_t> clusterStarts_;
};

// ---------------------------------------------------------------------------
// The characters of a UTF-8 text one at a time, as views into it. Malformed
// bytes are cut as ICU reads them (a sequence cut short is one character;
// an overlong form, a surrogate or a value above U+10FFFF one per byte) and
// classed as U+FFFD. The text must outlive the cursor and the views.

struct CharacterView {
    std::string_view text;  // the character's bytes
    bool letter = false;    // first scalar is Alphabetic
    bool numeric = false;   // first scalar has a Numeric_Type
    bool cjk = false;       // some scalar is CJK
    // A single scalar from "0" to "9".
    bool isDigit() const noexcept { return text.size() == 1 && text[0] >= '0' && text[0] <= '9'; }
};

class CharacterCursor {
public:
    explicit CharacterCursor(std::string_view text) : text_(text) {}

    // The next character; false at the end of the text. Between two ASCII
    // bytes (other than CR LF) there is always a boundary, so ASCII text is
    // cut here byte by byte without ICU.
    bool next(CharacterView& c) {
        const std::size_t size = text_.size();
        if (pos_ >= size) return false;
        std::size_t end;
        if (nextBound_ < bounds_.size()) {
            end = bounds_[nextBound_++];
        } else {
            const auto b = static_cast<unsigned char>(text_[pos_]);
            if (b < 0x80) {
                if (pos_ + 1 >= size) {
                    end = pos_ + 1;
                } else {
                    const auto nb = static_cast<unsigned char>(text_[pos_ + 1]);
                    if (nb < 0x80)
                        end = (b == '\r' && nb == '\n') ? pos_ + 2 : pos_ + 1;
                    else
                        end = loadSegment();
                }
                if (end == pos_ + 1) {
                    c.text = text_.substr(pos_, 1);
                    c.letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
                    c.numeric = b >= '0' && b <= '9';
                    c.cjk = false;
                    pos_ = end;
                    return true;
                }
            } else {
                end = loadSegment();
            }
        }
        describe(pos_, end, c);
        pos_ = end;
        return true;
    }

private:
    // Cuts the stretch starting at pos_ into characters; returns the end of
    // the first one.
    std::size_t loadSegment();
    void describe(std::size_t begin, std::size_t end, CharacterView& c) const;

    std::string_view text_;
    std::size_t pos_ = 0;
    std::vector<std::size_t> bounds_;
    std::size_t nextBound_ = 0;
};

// All characters of a UTF-8 text, as views into it.
std::vector<CharacterView> characterViews(std::string_view text);

// ---------------------------------------------------------------------------
// The characters of a UTF-16 text, by their offsets in it.

class UTF16Characters {
public:
    // The first `limit` characters of the text (all by default).
    explicit UTF16Characters(const icu::UnicodeString& text, std::size_t limit = static_cast<std::size_t>(-1));

    std::size_t size() const noexcept { return bounds_.size() - 1; }
    bool empty() const noexcept { return size() == 0; }

    std::int32_t start(std::size_t i) const noexcept { return bounds_[i]; }
    std::int32_t end(std::size_t i) const noexcept { return bounds_[i + 1]; }
    std::int32_t length(std::size_t i) const noexcept { return bounds_[i + 1] - bounds_[i]; }

    UChar32 first(std::size_t i) const { return text_.char32At(bounds_[i]); }
    // True when character i is exactly the one code point c.
    bool is(std::size_t i, UChar32 c) const;
    icu::UnicodeString at(std::size_t i) const {
        return icu::UnicodeString(text_, bounds_[i], bounds_[i + 1] - bounds_[i]);
    }
    // Characters [from, to) as text.
    icu::UnicodeString slice(std::size_t from, std::size_t to) const {
        return icu::UnicodeString(text_, bounds_[from], bounds_[to] - bounds_[from]);
    }

    bool isLetter(std::size_t i) const { return QuorlatSupport::isLetter(static_cast<char32_t>(first(i))); }
    bool isNumber(std::size_t i) const { return QuorlatSupport::isNumber(static_cast<char32_t>(first(i))); }
    bool isWhiteSpace(std::size_t i) const { return QuorlatSupport::isWhiteSpace(static_cast<char32_t>(first(i))); }
    // A character of several code points has a case when mapping it to that
    // case leaves it unchanged and the other mapping changes it.
    bool isUppercase(std::size_t i) const;
    bool isLowercase(std::size_t i) const;

private:
    icu::UnicodeString text_;
    std::vector<std::int32_t> bounds_;
};

}  // namespace QuorlatSupport
