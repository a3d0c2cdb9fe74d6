// The title of a free-text reference, guessed without outside help: a
// quoted title, the segment after a year anchor, or a segment after the
// author list, each guarded against author lists and venue names.

#include <algorithm>

#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/RawReference/RawReference.h"
#include "ReferenceHealth/ReferenceText/Characters.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace ReferenceHealth {

using TextCharacters::blankSeparated;
using TextCharacters::Characters;

namespace {

// Properties of the first character of a word.
struct FirstCharacter {
    bool upper = false, lower = false, number = false;
    explicit FirstCharacter(std::string_view word) {
        if (word.empty()) return;
        unsigned char b = static_cast<unsigned char>(word.front());
        // The first character is read straight from the byte only when that byte is ASCII and the
        // second byte, if any, is ASCII too. Otherwise the word is converted and the first
        // character of the Characters view is classified. An empty word or one starting with
        // punctuation such as "(" leaves all three flags false.
        if (b < 0x80 && (word.size() == 1 || static_cast<unsigned char>(word[1]) < 0x80)) {
            upper = b >= 'A' && b <= 'Z';
            lower = b >= 'a' && b <= 'z';
            number = b >= '0' && b <= '9';
            return;
        }
        const Characters chars(QuorlatSupport::toUnicode(word));
        upper = chars.isUppercase(0);
        lower = chars.isLowercase(0);
        number = chars.isNumber(0);
    }
};

bool endsWithOneOf(std::string_view word, std::string_view marks) {
    // Only the last byte is compared, so every mark passed in must be a single-byte ASCII
    // character. An empty word is never a match.
    return !word.empty() && marks.find(word.back()) != std::string_view::npos;
}

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

bool contains(const std::vector<std::string>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

std::string trimTitle(std::string_view text) {
    return QuorlatSupport::toUTF8(
        TextCharacters::trimming(QuorlatSupport::toUnicode(text), RawReference::titleTrimCharacters));
}

// Expects text that is already lowercased. substr clamps, so text shorter than a prefix simply
// fails that prefix. "in " carries its space so that "introduction" does not match, while
// "proceedings of" matches "proc".
bool beginsWithVenue(std::string_view lowered) {
    for (const std::string& prefix : RawReference::venuePrefixes())
        if (lowered.substr(0, prefix.size()) == prefix) return true;
    return false;
}

// from and to are UTF-16 code-unit offsets, such as the start and end of a regex match on the same
// text.
std::string sub(const icu::UnicodeString& text, std::int32_t from, std::int32_t to) {
    return QuorlatSupport::toUTF8(text.tempSubStringBetween(from, to));
}

}  // namespace

const QuorlatSupport::Regex& RawReference::quotedTitlePattern() {
    // Takes an opening straight or curly quote, then 12 to 300 characters containing no quote
    // mark, then a closing quote. Group 1 is the title, so a short quoted run such as a nickname
    // is not taken.
    static const QuorlatSupport::Regex pattern("[\u201C\"]([^\u201C\u201D\"]{12,300})[\u201D\"]");
    return pattern;
}

const QuorlatSupport::Regex& RawReference::parenthesizedYearPattern() {
    // Matches a year from 1500 to 2099 in parentheses, with an optional letter as in "(2019a)" and
    // up to 30 characters after a comma as in "(2019, March)". It also consumes the punctuation
    // and spaces that follow, so the match end lands where a title would begin.
    static const QuorlatSupport::Regex pattern("\\((1[5-9]\\d{2}|20\\d{2})[a-z]?(?:,[^)]{0,30})?\\)\\s*[.,:]?\\s*");
    return pattern;
}

const QuorlatSupport::Regex& RawReference::punctuatedYearPattern() {
    // Matches a year set off by a comma or period before it and a period plus whitespace after it,
    // as in "Smith, J., 2019. Title".
    static const QuorlatSupport::Regex pattern("[.,]\\s+(1[5-9]\\d{2}|20\\d{2})[a-z]?\\.\\s+");
    return pattern;
}

const QuorlatSupport::Regex& RawReference::authorPrefixPattern() {
    // Anchored at the start. Each entry is initials, an optional hyphenated initial, a capitalised
    // surname and an optional Jr/Sr, followed by a comma, "and", "&" or ", and". An optional "et
    // al." closes the list. For "J. Smith, A. B. Jones, and K. Lee. Title", the match stops after
    // "and ", because "K. Lee." has no separator after it.
    static const QuorlatSupport::Regex pattern(
        "^((\\p{Lu}\\.\\s?)+(-\\p{Lu}\\.\\s?)?\\s*\\p{Lu}[\\p{L}'\u2019\\-]+(\\s+(Jr|Sr)\\.?)?"
        "(\\s*,\\s*|\\s+and\\s+|\\s*&\\s*|\\s*,\\s*and\\s+))+(et al\\.,?\\s*)?");
    return pattern;
}

const QuorlatSupport::Regex& RawReference::venueTailPattern() {
    // Three forms after a comma: runs of abbreviated capitalised words, optionally after an
    // acronym, as in ", IEEE Trans. Inf."; a publisher word within 40 comma-free characters; or a
    // capitalised name, a volume number and a parenthesised year, as in ", Nature 521 (2015)".
    static const QuorlatSupport::Regex pattern(
        ",\\s+(?:(?:[A-Z]{2,6}\\s)?(?:\\p{Lu}[\\p{L}]{0,10}\\.\\s?){1,}|[^,]{0,40}\\b(?:Press|Springer|Wiley|"
        "Elsevier|Publishing|Publishers|Verlag|University)\\b|\\p{Lu}[\\p{L}\\s]{2,60}\\s\\d{1,4}\\s?\\((?:1[5-9]|"
        "20)\\d{2}\\))");
    return pattern;
}

const QuorlatSupport::Regex& RawReference::trailingYearPattern() {
    // Anchored at the end, so a single replaceAll removes at most one year. "Deep learning,
    // (2015)" becomes "Deep learning".
    static const QuorlatSupport::Regex pattern("[,.]?\\s*\\(?(1[5-9]\\d{2}|20\\d{2})[a-z]?\\)?$");
    return pattern;
}

const std::vector<std::string>& RawReference::nameListWords() {
    // Lowercase words that looksLikeNames does not count against a name list. The comparison is
    // case-sensitive.
    static const std::vector<std::string> words{"and", "et", "al.", "al.,", "van", "von", "de", "der", "den",
                                                "da",  "di", "du",  "la",   "le",  "del", "y",  "&"};
    return words;
}

const std::vector<std::string>& RawReference::abbreviations() {
    // segments compares these against the lowercased word, so "Vol." and "vol." both count.
    static const std::vector<std::string> words{
        "al.", "vol.", "no.",  "pp.",  "p.",   "ed.", "eds.", "proc.", "conf.", "int.", "j.",    "jr.",   "dr.",
        "st.", "e.g.", "i.e.", "etc.", "fig.", "ch.", "sec.", "intl.", "natl.", "rev.", "lett.", "phys.", "trans."};
    return words;
}

const std::vector<std::string>& RawReference::venuePrefixes() {
    // All lowercase, because beginsWithVenue is only given lowercased text.
    static const std::vector<std::string> prefixes{
        "in ",          "in:",        "proc",      "proceedings", "journal",    "arxiv",
        "advances in",  "ieee",       "acm",       "springer",    "conference", "international conference",
        "transactions", "available",  "retrieved", "url",         "http",       "technical report",
        "tech. rep",    "phd thesis", "ph.d",      "master",      "preprint",   "corr",
        "openreview",   "nature",     "science",   "cambridge",   "oxford",     "mit press",
        "elsevier",     "wiley",      "doi",       "vol",         "pp"};
    return prefixes;
}

std::optional<std::string> RawReference::guessTitle(std::string_view text) {
    std::optional<std::string> candidate = titleCandidate(text);
    if (!candidate) return std::nullopt;
    icu::UnicodeString u = QuorlatSupport::toUnicode(*candidate);
    // The venue tail is cut only when it starts after position 0. A candidate that opens with a
    // match is kept whole instead of being emptied.
    if (auto venue = venueTailPattern().firstMatch(u); venue && venue->start > 0) u.truncate(venue->start);
    u = trailingYearPattern().replaceAll(u, icu::UnicodeString());
    std::string guess = trimTitle(QuorlatSupport::toUTF8(u));
    // A candidate that trims to nothing, for example one made only of a year, yields no guess.
    if (guess.empty()) return std::nullopt;
    return guess;
}

std::optional<std::string> RawReference::titleCandidate(std::string_view text) {
    const icu::UnicodeString u = QuorlatSupport::toUnicode(text);

    // A quoted title is taken as it stands.
    if (auto m = quotedTitlePattern().matcher(u)) {
        // Only the first quoted run is tried. An ICU failure falls through to the year anchors.
        UErrorCode status = U_ZERO_ERROR;
        if (m->find(status) && U_SUCCESS(status)) {
            icu::UnicodeString run = m->group(1, status);
            if (U_SUCCESS(status)) return trimTitle(QuorlatSupport::toUTF8(run));
        }
    }

    // A year anchor in the first two thirds, names before it, a title
    // segment after it.
    for (const QuorlatSupport::Regex* pattern : {&parenthesizedYearPattern(), &punctuatedYearPattern()}) {
        auto anchor = pattern->firstMatch(u);
        // The anchor must start in the first two thirds of the UTF-16 length. For 90 code units,
        // it must start before 60. Later anchors are skipped, and the next pattern is tried.
        if (!anchor || anchor->start >= u.length() * 2 / 3) continue;
        // The text before the anchor must read as names, and only the first segment after it is
        // weighed. If either test fails, the next pattern gets its turn.
        if (!looksLikeNames(sub(u, 0, anchor->start))) continue;
        std::vector<std::string> after = segments(sub(u, anchor->end, u.length()));
        if (!after.empty() && isTitleLike(after.front())) return trimTitle(after.front());
    }

    // The later fallbacks work on sentence-like segments of the whole original text.
    const std::vector<std::string> parts = segments(text);
    if (parts.empty()) return std::nullopt;

    // A first segment that starts with an initials-first author list.
    const icu::UnicodeString first = QuorlatSupport::toUnicode(parts.front());
    // The pattern is anchored, so a match starts at 0. A zero-length match is rejected so that an
    // empty prefix does not turn the whole segment into the title.
    if (auto prefix = authorPrefixPattern().firstMatch(first); prefix && prefix->end > prefix->start) {
        icu::UnicodeString remainder = first.tempSubString(prefix->end);
        if (auto venue = venueTailPattern().firstMatch(remainder)) remainder.truncate(venue->start);
        std::string rest = QuorlatSupport::toUTF8(remainder);
        // At least two words must remain, so a lone leftover surname is not taken as a title.
        if (ReferenceText::words(rest).size() >= 2 && isTitleLike(rest)) return trimTitle(rest);
    }
    // Segment 0 is passed over as the author list. The first title-like segment among indices 1 to
    // 3 wins.
    for (std::size_t k = 1; k < parts.size() && k <= 3; ++k)
        if (isTitleLike(parts[k])) return trimTitle(parts[k]);
    return std::nullopt;
}

bool RawReference::looksLikeNames(std::string_view text) {
    const auto& allowed = nameListWords();
    int lowerWords = 0;
    for (const std::string& word : blankSeparated(text))
        if (FirstCharacter(word).lower && !contains(allowed, word)) ++lowerWords;
    // Counts words that start lowercase and are not list words. "Smith, J. and van der Berg, K."
    // counts 0 and passes. "We study the effect" counts 3 and fails. Empty text passes.
    return lowerWords < 3;
}

bool RawReference::isTitleLike(std::string_view text) {
    const std::vector<std::string> words = blankSeparated(text);
    if (words.empty()) return false;
    // A one-word title, after trimming .,:; must have at least five characters, start uppercase,
    // contain only letters and hyphens, and not begin like a venue. "Word2Vec." fails on its
    // digit, and "Nature" fails as a venue.
    if (words.size() == 1) {
        const icu::UnicodeString word = TextCharacters::trimming(QuorlatSupport::toUnicode(words.front()), u".,:;");
        const Characters chars(word);
        if (chars.size() < 5 || !chars.isUppercase(0)) return false;
        for (std::size_t k = 0; k < chars.size(); ++k)
            if (!chars.isLetter(k) && !chars.is(k, u'-')) return false;
        return !beginsWithVenue(QuorlatSupport::lowercased(QuorlatSupport::toUTF8(word)));
    }
    if (beginsWithVenue(QuorlatSupport::lowercased(text))) return false;
    const Characters chars(QuorlatSupport::toUnicode(text));
    std::size_t numbers = 0;
    for (std::size_t k = 0; k < chars.size(); ++k)
        if (chars.isNumber(k)) ++numbers;
    // Digits may make up at most a quarter of the characters. For 40 characters, 11 digits rejects
    // the text.
    if (static_cast<double>(numbers) > 0.25 * static_cast<double>(chars.size())) return false;
    std::size_t initials = 0;
    for (const std::string& word : words)
        if (ReferenceText::isInitials(word)) ++initials;
    // Initials may make up at most 30% of the words. With 10 words, 3 pass and 4 fail.
    return static_cast<double>(initials) <= 0.3 * static_cast<double>(words.size());
}

std::vector<std::string> RawReference::segments(std::string_view text) {
    const std::vector<std::string> words = blankSeparated(text);
    const std::size_t n = words.size();
    // A surname-first list such as "Smith, J. ..." switches which rule decides whether initials
    // close a segment.
    const bool surnameFirst = n >= 3 && endsWithOneOf(words[0], ",") && ReferenceText::isInitials(words[1]);
    const auto& abbreviationList = abbreviations();

    // A word that reads as part of a name in a given-first list.
    auto partOfName = [](const std::string& w) {
        return ReferenceText::isInitials(w) || endsWithOneOf(w, ",;") || isOneOf(w, {"and", "&"});
    };

    // Only a word ending in . ? or !, or the exact word "al.,", can close a segment.
    auto segmentEnds = [&](std::size_t idx) -> bool {
        const std::string& w = words[idx];
        if (!endsWithOneOf(w, ".?!") && w != "al.,") return false;
        const std::string* next = idx + 1 < n ? &words[idx + 1] : nullptr;
        const std::string* afterNext = idx + 2 < n ? &words[idx + 2] : nullptr;

        const std::string lower = QuorlatSupport::lowercased(w);
        // "et al." closes only when the next word starts uppercase or with a digit. "Smith et al.
        // Deep nets" splits after "al.". At the end of the text it does not close, and the final
        // flush takes the segment.
        if ((lower == "al." || lower == "al.,") && idx > 0 && QuorlatSupport::lowercased(words[idx - 1]) == "et") {
            if (!next) return false;
            FirstCharacter f(*next);
            return f.upper || f.number;
        }
        if (ReferenceText::isInitials(w)) {
            // Initials that are the last word, or are followed by only the last word, never close
            // a segment. This guarantees afterNext is non-null below.
            if (!next || idx + 1 == n - 1) return false;
            const FirstCharacter f(*next);
            if (surnameFirst) {
                // In a surname-first list, "Smith, J. Lee, K." continues, because "Lee," ends with
                // a comma. "Smith, J. Deep learning" closes after "J.".
                if (endsWithOneOf(*next, ",;") || isOneOf(*next, {"and", "&", "et"})) return false;
                if (ReferenceText::isInitials(*next) && next->find('.') != std::string::npos) return false;
                return f.upper || f.number;
            }
            if (!f.upper) return false;
            const FirstCharacter ff(*afterNext);
            // An article followed by a lowercase word, as in "J. Smith. A study", is read as a
            // title start even when the article itself looks like an initial.
            const bool article = isOneOf(*next, {"A", "An", "The"}) && ff.lower;
            if (!article && partOfName(*next)) return false;
            // When the word after next starts lowercase, the segment closes unless that word is
            // "and" or "et". So "J. Smith and K. Lee" stays whole, while "J. Deep learning" splits
            // after "J.".
            if (ff.lower) return !isOneOf(*afterNext, {"and", "et"});
            const bool afterNextIsName = endsWithOneOf(*afterNext, ",") || ReferenceText::isInitials(*afterNext) ||
                                         isOneOf(*afterNext, {"and", "et", "&"});
            return !endsWithOneOf(*next, ".") && ff.upper && !afterNextIsName;
        }
        if (contains(abbreviationList, lower)) return false;
        const icu::UnicodeString u = QuorlatSupport::toUnicode(w);
        const Characters chars(u);
        // Other words close a segment when they have one character or more than three. Two- or
        // three-character words close unless every character before the final mark is an uppercase
        // letter. "US." does not close, and "is." does.
        if (chars.size() == 1 || chars.size() > 3) return true;
        for (std::size_t k = 0; k + 1 < chars.size(); ++k)
            if (!(chars.isUppercase(k) && chars.isLetter(k))) return true;
        return false;
    };

    std::vector<std::string> out;
    std::string current;
    auto flush = [&] {
        // Each segment is trimmed of spaces and tabs. A blank one is discarded.
        std::size_t from = current.find_first_not_of(" \t"), to = current.find_last_not_of(" \t");
        if (from != std::string::npos) out.push_back(current.substr(from, to - from + 1));
        current.clear();
    };
    for (std::size_t idx = 0; idx < n; ++idx) {
        // Words are rejoined with single spaces, so the original spacing is not kept in segments.
        if (!current.empty()) current.push_back(' ');
        current += words[idx];
        if (segmentEnds(idx)) flush();
    }
    if (!current.empty()) flush();
    return out;
}

}  // namespace ReferenceHealth
