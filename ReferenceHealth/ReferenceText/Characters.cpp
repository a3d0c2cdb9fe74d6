/*
 * Implements grapheme-level text helpers over QuorlatSupport's UTF16Characters: white-space
 * collapsing, trimming single-unit characters from a set, NFC normalisation, splitting into
 * composed characters and the WordCharacters abbreviation test. The UTF-8 entry points take a
 * byte-wise path for ASCII input and otherwise convert to UTF-16, work character by character and
 * convert back. composedCharacters feeds WordCharacters, whose numbersOnly flag abbreviates
 * consults.
 */
#include "ReferenceHealth/ReferenceText/Characters.h"

#include <unicode/normalizer2.h>

#include "QuorlatSupport/Unicode.h"

namespace ReferenceHealth::TextCharacters {

namespace {

icu::UnicodeString collapseWhiteSpace(const icu::UnicodeString& text) {
    Characters chars(text);
    icu::UnicodeString out;
    bool pendingBlank = false;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars.isWhiteSpace(i)) {
            // A blank is owed only after some output, so leading white space is dropped, trailing
            // white space adds nothing and a run of any length gives one blank.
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

std::string collapseWhiteSpace(std::string_view text) {
    if (QuorlatSupport::isASCII(text)) {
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
    return QuorlatSupport::toUTF8(collapseWhiteSpace(QuorlatSupport::toUnicode(text)));
}

icu::UnicodeString trimming(const icu::UnicodeString& text, std::u16string_view set) {
    if (text.isEmpty()) return text;
    Characters chars(text);
    auto inSet = [&](std::size_t i) {
        // Only characters of a single UTF-16 unit can be in the set, so a letter with a combining
        // mark or a surrogate pair stops the trim.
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
    // On any normaliser failure the input comes back unchanged.
    if (U_FAILURE(status) || n == nullptr) return text;
    if (n->isNormalized(text, status) && U_SUCCESS(status)) return text;
    status = U_ZERO_ERROR;
    icu::UnicodeString out = n->normalize(text, status);
    return U_FAILURE(status) ? text : out;
}

std::vector<std::string> composedCharacters(std::string_view text) {
    std::vector<std::string> out;
    if (QuorlatSupport::isASCII(text)) {
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            // CR LF forms one grapheme cluster, so the ASCII path keeps it as one character, as
            // the grapheme path would.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                out.emplace_back("\r\n");
                ++i;
            } else {
                out.emplace_back(1, text[i]);
            }
        }
        return out;
    }
    const Characters chars(QuorlatSupport::toUnicode(text));
    out.reserve(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) out.push_back(QuorlatSupport::toUTF8(nfc(chars.at(i))));
    return out;
}

WordCharacters::WordCharacters(std::string_view word) : characters(composedCharacters(word)) {
    // An empty word is not numbersOnly.
    numbersOnly = !characters.empty();
    for (const std::string& c : characters) {
        if (!QuorlatSupport::isNumber(QuorlatSupport::UTF8::firstScalar(c))) {
            numbersOnly = false;
            break;
        }
    }
}

bool WordCharacters::abbreviates(const WordCharacters& full) const {
    if (characters == full.characters) return true;
    if (empty() || full.empty() || characters.front() != full.characters.front()) return false;
    if (size() >= full.size() || numbersOnly || full.numbersOnly) return false;
    // Greedy in-order match: "dept" against "department" finds d, e and p at 0 to 2 and t at 5,
    // while "dtp" fails because no p follows that t.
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
        // Only U+0020 separates, so tabs and other white space stay inside tokens.
        if (i > s) out.emplace_back(text.substr(s, i - s));
    }
    return out;
}

}  // namespace ReferenceHealth::TextCharacters
