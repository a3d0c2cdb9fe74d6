#include "ReferenceHealth/ReferenceText/Characters.h"


#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/utf8.h>

#include "ReferenceHealth/Support/Unicode.h"

namespace ReferenceHealth::TextCharacters {

namespace {

// Below U+0300 no code point extends or joins a cluster, so every code unit
// is its own character except CR LF.
bool isSimple(const icu::UnicodeString& text) {
    const char16_t* p = text.getBuffer();
    for (std::int32_t i = 0, n = text.length(); i < n; ++i)
        if (p[i] >= 0x0300) return false;
    return true;
}

// Case of a character of several code points: upper (lower) case when
// mapping it to upper (lower) case leaves it unchanged and the other
// mapping changes it.
bool clusterHasCase(const icu::UnicodeString& character, bool upperCase) {
    icu::UnicodeString upper(character), lower(character);
    upper.toUpper(icu::Locale::getRoot());
    lower.toLower(icu::Locale::getRoot());
    return upperCase ? upper == character && lower != character : lower == character && upper != character;
}

icu::UnicodeString collapseWhiteSpace(const icu::UnicodeString& text) {
    Characters chars(text);
    icu::UnicodeString out;
    bool pendingBlank = false;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars.isWhiteSpace(i)) {
            pendingBlank = !out.isEmpty();
            continue;
        }
        if (pendingBlank) out.append(u' ');
        pendingBlank = false;
        out.append(text, chars.start(i), chars.length(i));
    }
    return out;
}

}  // namespace

bool isLetter(UChar32 c) noexcept { return u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }
bool isNumber(UChar32 c) noexcept { return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE; }
bool isWhiteSpace(UChar32 c) noexcept { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

Characters::Characters(const icu::UnicodeString& text) : text_(text) {
    const std::int32_t n = text_.length();
    bounds_.reserve(static_cast<std::size_t>(n) + 1);
    bounds_.push_back(0);
    if (n == 0) return;
    if (isSimple(text_)) {
        const char16_t* p = text_.getBuffer();
        for (std::int32_t i = 0; i < n; ++i) {
            if (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n') continue;
            bounds_.push_back(i + 1);
        }
        return;
    }
    icu::BreakIterator& it = Support::characterBreakIterator();
    it.setText(text_);
    it.first();
    for (std::int32_t b = it.next(); b != icu::BreakIterator::DONE; b = it.next()) bounds_.push_back(b);
}

bool Characters::is(std::size_t i, UChar32 c) const {
    std::int32_t s = bounds_[i], e = bounds_[i + 1];
    UChar32 f = text_.char32At(s);
    return f == c && s + U16_LENGTH(f) == e;
}

bool Characters::isUppercase(std::size_t i) const {
    if (length(i) == U16_LENGTH(first(i))) return u_hasBinaryProperty(first(i), UCHAR_UPPERCASE);
    return clusterHasCase(at(i), true);
}

bool Characters::isLowercase(std::size_t i) const {
    if (length(i) == U16_LENGTH(first(i))) return u_hasBinaryProperty(first(i), UCHAR_LOWERCASE);
    return clusterHasCase(at(i), false);
}

std::string collapseWhiteSpace(std::string_view text) {
    if (Support::isASCII(text)) {
        std::string out;
        out.reserve(text.size());
        bool pendingBlank = false;
        for (char c : text) {
            // ASCII White_Space: tab, LF, VT, FF, CR and the blank.
            if (c == ' ' || (c >= '\t' && c <= '\r')) {
                pendingBlank = !out.empty();
                continue;
            }
            if (pendingBlank) out.push_back(' ');
            pendingBlank = false;
            out.push_back(c);
        }
        return out;
    }
    return Support::toUTF8(collapseWhiteSpace(Support::toUnicode(text)));
}

icu::UnicodeString trimming(const icu::UnicodeString& text, std::u16string_view set) {
    if (text.isEmpty()) return text;
    Characters chars(text);
    auto inSet = [&](std::size_t i) {
        if (chars.length(i) != 1) return false;
        return set.find(text.charAt(chars.start(i))) != std::u16string_view::npos;
    };
    std::size_t from = 0, to = chars.size();
    while (from < to && inSet(from)) ++from;
    while (to > from && inSet(to - 1)) --to;
    return chars.slice(from, to);
}

icu::UnicodeString nfc(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || n == nullptr) return text;
    if (n->isNormalized(text, status) && U_SUCCESS(status)) return text;
    status = U_ZERO_ERROR;
    icu::UnicodeString out = n->normalize(text, status);
    return U_FAILURE(status) ? text : out;
}

std::vector<std::string> composedCharacters(std::string_view text) {
    std::vector<std::string> out;
    if (Support::isASCII(text)) {
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                out.emplace_back("\r\n");
                ++i;
            } else {
                out.emplace_back(1, text[i]);
            }
        }
        return out;
    }
    const Characters chars(Support::toUnicode(text));
    out.reserve(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) out.push_back(Support::toUTF8(nfc(chars.at(i))));
    return out;
}

WordCharacters::WordCharacters(std::string_view word) : characters(composedCharacters(word)) {
    numbersOnly = !characters.empty();
    for (const std::string& c : characters) {
        UChar32 first = U_SENTINEL;
        std::int32_t offset = 0;
        U8_NEXT(c.data(), offset, static_cast<std::int32_t>(c.size()), first);
        if (first < 0 || !isNumber(first)) {
            numbersOnly = false;
            break;
        }
    }
}

bool WordCharacters::abbreviates(const WordCharacters& full) const {
    if (characters == full.characters) return true;
    if (empty() || full.empty() || characters.front() != full.characters.front()) return false;
    if (size() >= full.size() || numbersOnly || full.numbersOnly) return false;
    std::size_t j = 0;
    for (const std::string& c : characters) {
        while (j < full.size() && full.characters[j] != c) ++j;
        if (j == full.size()) return false;
        ++j;
    }
    return true;
}

std::vector<std::string> blankSeparated(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        std::size_t s = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > s) out.emplace_back(text.substr(s, i - s));
    }
    return out;
}

}  // namespace ReferenceHealth::TextCharacters
