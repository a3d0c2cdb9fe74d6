/*
 * Holds a document's text as Characters in which each citation is one marker scalar from
 * markerBase upward, whose offset indexes `citations`, beside runs that record the Place each
 * stretch of text came from. The append calls build text, citations and place runs together, and
 * notePlace adds a run only when the place changes, so placeOf can binary-search them. Sentence
 * splitting looks for terminators, using periodContinues to pass over decimals and abbreviations
 * and startsAfter to require a plausible next sentence. claimRanges folds citation-only pieces
 * into the sentence before them, and claims turns each cited range into a Claim with cleaned text,
 * de-duplicated works and a location.
 */
#include "CheckCore/Readers/MarkedText.h"

#include <algorithm>

#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

namespace {

constexpr char32_t ideographicFullStop = 0x3002;
constexpr char32_t fullwidthExclamation = 0xFF01;
constexpr char32_t fullwidthQuestion = 0xFF1F;
constexpr char32_t fullwidthFullStop = 0xFF0E;
constexpr char32_t rightDoubleQuote = 0x201D;
constexpr char32_t rightSingleQuote = 0x2019;
constexpr char32_t leftDoubleQuote = 0x201C;
constexpr char32_t leftSingleQuote = 0x2018;
constexpr char32_t rightCornerBracket = 0x300D;
constexpr char32_t rightWhiteCornerBracket = 0x300F;

// Markers occupy one contiguous scalar range, and a marker's offset from markerBase is its index
// into `citations`.
bool isMarkerScalar(char32_t c) noexcept { return c >= MarkedText::markerBase && c <= MarkedText::markerLast; }

// Characters taken along after a terminator.
bool isCloser(char32_t c) noexcept {
    return c == ')' || c == ']' || c == '"' || c == rightDoubleQuote || c == rightSingleQuote || c == '\'' ||
           c == rightCornerBracket || c == rightWhiteCornerBracket;
}

// Characters skipped by the boundary test before its white-space test (the
// straight single quote and the corner brackets are not among them).
bool isSkippedCloser(char32_t c) noexcept {
    return c == ')' || c == ']' || c == '"' || c == rightDoubleQuote || c == rightSingleQuote;
}

bool isOpener(char32_t c) noexcept {
    return c == '(' || c == '[' || c == '"' || c == leftDoubleQuote || c == leftSingleQuote;
}

// A paragraph break counts as blank, so a terminator followed directly by a break still passes the
// white-space test.
bool isBlank(const Characters& c, std::size_t i) { return c.isWhiteSpace(i) || c.is(i, MarkedText::paragraphBreak); }

// What may begin a new sentence after a terminator at i. `narrative(j)`
// tells whether the marker at j is a narrative citation.
template <typename Narrative>
bool startsAfter(const Characters& c, std::size_t i, Narrative narrative) {
    const std::size_t n = c.size();
    std::size_t j = i + 1;
    // Passes over closers and markers placed right after the terminator; a narrative marker there
    // means the printed citation itself starts the next sentence.
    while (j < n) {
        char32_t s = c.single(j);
        if (isSkippedCloser(s)) {
            ++j;
        } else if (isMarkerScalar(s)) {
            if (narrative(j)) return true;
            ++j;
        } else {
            break;
        }
    }
    // A terminator followed only by closers or markers up to the end of the text ends a sentence.
    if (j >= n) return true;
    // Requires a blank after the terminator, so "a.b" or "x!y" never split.
    if (!isBlank(c, j)) return false;
    while (j < n) {
        char32_t s = c.single(j);
        if (isMarkerScalar(s)) {
            if (narrative(j)) return true;
            ++j;
        } else if (isBlank(c, j)) {
            ++j;
        } else {
            break;
        }
    }
    if (j >= n) return true;
    char32_t s = c.single(j);
    // For example "done. The" splits on the uppercase T, while "done. the" does not.
    if (s == MarkedText::paragraphBreak || c.isUppercase(j) || c.isNumber(j) || isOpener(s)) return true;
    // Any CJK scalar in the next character also counts as a sentence start, since such scripts
    // have no case.
    for (char32_t scalar : c[j])
        if (QuorlatSupport::isCJK(scalar)) return true;
    return false;
}

template <typename Narrative>
std::vector<MarkedText::Range> splitSentences(const Characters& c, Narrative narrative) {
    std::vector<MarkedText::Range> out;
    const std::size_t n = c.size();
    std::size_t start = 0, i = 0;
    while (i < n) {
        char32_t s = c.single(i);
        // A paragraph break always closes the current range and is kept as that range's last
        // character.
        if (s == MarkedText::paragraphBreak) {
            out.push_back({start, i + 1});
            start = i + 1;
            ++i;
            continue;
        }
        bool terminator = false;
        // Full-width and ideographic terminators split with no look-ahead.
        if (s == ideographicFullStop || s == fullwidthExclamation || s == fullwidthQuestion || s == fullwidthFullStop)
            terminator = true;
        else if (s == '!' || s == '?')
            terminator = startsAfter(c, i, narrative);
        else if (s == '.')
            terminator = !MarkedText::periodContinues(c, i) && startsAfter(c, i, narrative);
        if (!terminator) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        // Extends the sentence over closing quotes and brackets, over non-narrative markers, and
        // over a single space that precedes one; in `x." [m] Next` the quote, the space and the
        // marker all stay with the first sentence. Narrative markers are left to start the next
        // one.
        while (end < n) {
            char32_t e = c.single(end);
            if (isCloser(e)) {
                ++end;
            } else if (isMarkerScalar(e) && !narrative(end)) {
                ++end;
            } else if (e == ' ' && end + 1 < n && isMarkerScalar(c.single(end + 1)) && !narrative(end + 1)) {
                ++end;
            } else {
                break;
            }
        }
        if (start < end) out.push_back({start, end});
        start = end;
        i = end;
    }
    // Trailing text with no terminator becomes the last range.
    if (start < n) out.push_back({start, n});
    return out;
}

// Splits at white space and paragraph breaks, drops empty pieces and joins
// the rest with single spaces.
Characters foldWhiteSpace(const Characters& c) {
    Characters out;
    out.reserve(c.size());
    bool pendingSpace = false;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (isBlank(c, i)) {
            // Set only once output exists, so leading blanks vanish; trailing blanks vanish
            // because the space is written only before a following non-blank.
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out.push(U' ');
        pendingSpace = false;
        out.push(c, i);
    }
    return out;
}

// Replaces every occurrence of `from` (single-scalar characters) by `to`,
// repeated until `from` no longer occurs.
Characters replaceRepeatedly(Characters c, std::u32string_view from, std::u32string_view to) {
    // Repeats whole passes because one replacement can form a new match: with "[]" removed, "[[]]"
    // becomes "[]" and then empty.
    for (;;) {
        Characters out;
        bool replaced = false;
        std::size_t i = 0;
        const std::size_t n = c.size();
        while (i < n) {
            bool match = i + from.size() <= n;
            // Compares single scalars only, so `from` matches only characters of one scalar each.
            for (std::size_t k = 0; match && k < from.size(); ++k) match = c.single(i + k) == from[k];
            if (match) {
                for (char32_t s : to) out.push(s);
                i += from.size();
                replaced = true;
            } else {
                out.push(c, i);
                ++i;
            }
        }
        // A pass with no match returns the text unchanged from the previous pass.
        if (!replaced) return c;
        c = std::move(out);
    }
}

bool hasLetter(const Characters& c) {
    for (std::size_t i = 0; i < c.size(); ++i)
        if (c.isLetter(i)) return true;
    return false;
}

}  // namespace

void MarkedText::notePlace(std::size_t start, const Place& place) {
    // Empty appends add no run, and a run is added only when the place differs from the last one;
    // the first non-empty append therefore opens a run at 0, which placeOf relies on.
    if (chars.size() > start && (placeRuns.empty() || placeRuns.back().place != place))
        placeRuns.push_back({start, place});
}

const MarkedText::Place& MarkedText::placeOf(std::size_t i) const {
    // Finds the first run starting after i; the run before it is the one containing i.
    auto after = std::upper_bound(placeRuns.begin(), placeRuns.end(), i,
                                  [](std::size_t k, const PlaceRun& run) { return k < run.start; });
    return std::prev(after)->place;
}

void MarkedText::append(std::string_view text, Place place) {
    std::size_t before = chars.size();
    chars.append(text);
    notePlace(before, place);
}

void MarkedText::appendCharacter(char32_t scalar, Place place) {
    chars.push(scalar);
    notePlace(chars.size() - 1, place);
}

void MarkedText::appendCharacter(const Characters& from, std::size_t i, Place place) {
    chars.push(from, i);
    notePlace(chars.size() - 1, place);
}

void MarkedText::appendBreak(Place place) {
    // Consecutive paragraph breaks collapse into one.
    if (!chars.empty() && chars.is(chars.size() - 1, paragraphBreak)) return;
    appendCharacter(paragraphBreak, place);
}

void MarkedText::appendCitation(std::vector<CitedWork> works, std::string source, bool narrative, Place place) {
    appendCitation(Citation{std::move(works), std::move(source), narrative}, place);
}

void MarkedText::endSentenceBeforeDisplay(Place place) {
    // Looks back past spaces, newlines and tabs to the last visible character; empty or all-blank
    // text gets nothing.
    for (std::size_t k = chars.size(); k > 0; --k) {
        const char32_t c = chars.single(k - 1);
        if (c == U' ' || c == U'\n' || c == U'\t') continue;
        // Text ending in ':' or '.' is closed with a paragraph break so the display material does
        // not join that sentence.
        if (c == U':' || c == U'.') appendBreak(place);
        return;
    }
}

void MarkedText::appendCitation(Citation citation, Place place) {
    // A citation with no works, or beyond maxCitations, is dropped with no marker, so the marker
    // range never overflows.
    if (citation.works.empty() || citations.size() >= maxCitations) return;
    citations.push_back(std::move(citation));
    // The marker encodes the new citation's index, e.g. the third citation becomes markerBase + 2.
    appendCharacter(markerBase + static_cast<char32_t>(citations.size() - 1), place);
}

const std::unordered_set<std::string>& MarkedText::abbreviations() {
    static const std::unordered_set<std::string> words{
        "e.g",   "i.e",    "al",   "etc",  "fig", "figs", "eq",  "eqs",  "sec",  "secs", "tab", "vs",
        "cf",    "approx", "resp", "dr",   "mr",  "mrs",  "ms",  "prof", "no",   "nos",  "vol", "vols",
        "pp",    "p",      "ch",   "chap", "ed",  "eds",  "ref", "refs", "thm",  "lem",  "def", "prop",
        "cor",   "app",    "appx", "st",   "jr",  "sr",   "inc", "ltd",  "co",   "corp", "u.s", "e.u",
        "a.k.a", "ca",     "viz",  "cp",   "art", "para", "nat", "proc", "conf", "int",  "j"};
    return words;
}

bool MarkedText::periodContinues(const Characters& c, std::size_t a) {
    const std::size_t n = c.size();
    // Digits on both sides make it a decimal point, as in "3.14".
    if (a + 1 < n && a > 0 && c.isNumber(a + 1) && c.isNumber(a - 1)) return true;
    std::size_t s = a;
    while (s > 0 && (c.isLetter(s - 1) || c.is(s - 1, '.'))) --s;
    // A period with no letter before it never continues.
    if (s == a) return false;
    const std::string word = QuorlatSupport::lowercased(c.utf8(s, a));
    if (abbreviations().count(word)) return true;
    // A single uppercase letter is taken as an initial, as in "J. Smith".
    if (a - s == 1 && c.isUppercase(a - 1)) return true;
    // Single letters joined by full stops (U.S.A): pieces between the dots.
    std::size_t pieces = 0, pieceLength = 0;
    // Counts one-letter pieces between dots; "U.S.A" gives three pieces, while any piece of two or
    // more letters rules the word out.
    for (std::size_t k = s; k <= a; ++k) {
        if (k == a || c.is(k, '.')) {
            if (pieceLength > 1) return false;
            if (pieceLength == 1) ++pieces;
            pieceLength = 0;
        } else {
            ++pieceLength;
        }
    }
    if (pieces < 2) return false;
    // "a.b." has two pieces but ends in a lowercase letter, so its period still ends the sentence.
    return c.isUppercase(a - 1);
}

std::vector<MarkedText::Range> MarkedText::sentenceRanges(const Characters& c) {
    // No marker is treated as narrative here, so every marker is absorbed like a trailing
    // citation.
    return splitSentences(c, [](std::size_t) { return false; });
}

std::vector<MarkedText::Range> MarkedText::citationSentenceRanges() const {
    // Markers whose index is outside `citations` count as non-narrative.
    return splitSentences(chars, [this](std::size_t j) {
        std::size_t index = chars.single(j) - markerBase;
        return index < citations.size() && citations[index].narrative;
    });
}

std::vector<MarkedText::Range> MarkedText::claimRanges() const {
    auto isNarrative = [this](std::size_t j) {
        std::size_t index = chars.single(j) - markerBase;
        return index < citations.size() && citations[index].narrative;
    };
    // A piece that cites but has no words of its own: no letter, no
    // narrative citation.
    auto wordless = [&](const Range& r) {
        bool cites = false;
        for (std::size_t i = r.start; i < r.end; ++i) {
            if (isMarkerScalar(chars.single(i))) {
                if (isNarrative(i)) return false;
                cites = true;
            } else if (chars.isLetter(i)) {
                return false;
            }
        }
        return cites;
    };
    auto endsParagraph = [&](const Range& r) { return r.end > r.start && chars.is(r.end - 1, paragraphBreak); };
    std::vector<Range> out;
    for (const Range& r : citationSentenceRanges()) {
        // A citation-only piece is merged into the preceding range unless that range ends a
        // paragraph, so citations never join across paragraphs; with no preceding range it stands
        // alone.
        if (wordless(r) && !out.empty() && !endsParagraph(out.back()))
            out.back().end = r.end;
        else
            out.push_back(r);
    }
    return out;
}

std::vector<Claim> MarkedText::claims(const std::vector<std::string>& files, Numbering numbering,
                                      std::int64_t first) const {
    // Removes spacing and empty brackets left where markers were taken out, e.g. "shown [m] ."
    // becomes "shown ." and then "shown.".
    static constexpr std::u32string_view replacements[14][2] = {
        {U" .", U"."}, {U" ,", U","}, {U" ;", U";"}, {U" :", U":"}, {U" )", U")"}, {U"( ", U"("}, {U"()", U""},
        {U"[]", U""},  {U"( )", U""}, {U"[ ]", U""}, {U" ?", U"?"}, {U" !", U"!"}, {U",.", U"."}, {U", .", U"."},
    };
    std::vector<Claim> out;
    for (const Range& range : claimRanges()) {
        bool marked = false;
        // Ranges without any marker produce no claim.
        for (std::size_t i = range.start; i < range.end && !marked; ++i) marked = isMarkerScalar(chars.single(i));
        if (!marked) continue;  // no citation: no claim
        Characters text, source;
        std::vector<CitedWork> works;
        // The keys already in `works`, canonically compared (one sentence
        // may cite thousands of keys).
        std::unordered_set<std::string, QuorlatSupport::CanonicalHash, QuorlatSupport::CanonicalEqual> keys;
        bool cites = false;
        for (std::size_t i = range.start; i < range.end; ++i) {
            char32_t s = chars.single(i);
            if (s == paragraphBreak) {
                text.push(U' ');
                source.push(U' ');
            } else if (isMarkerScalar(s)) {
                std::size_t index = s - markerBase;
                // Markers without a matching citation contribute nothing to text, source or works.
                if (index >= citations.size()) continue;
                const Citation& citation = citations[index];
                source.append(citation.source);
                if (citation.narrative) {
                    // What the printed citation is to the sentence: its
                    // subject or object, or the year it names.
                    for (char32_t k : citation.year ? std::u32string_view(U" the cited year ")
                                                    : std::u32string_view(U" the cited work "))
                        text.push(k);
                }
                for (const CitedWork& work : citation.works) {
                    cites = true;
                    // Keeps the first occurrence of each canonically equal key, in citation order.
                    if (keys.insert(work.key).second) works.push_back(work);
                }
            } else {
                text.push(chars, i);
                source.push(chars, i);
            }
        }
        if (!cites || works.empty()) continue;
        Characters cleaned = foldWhiteSpace(text);
        for (const auto& r : replacements) cleaned = replaceRepeatedly(std::move(cleaned), r[0], r[1]);
        // Folded again because removing pieces such as "( )" can leave two spaces side by side.
        cleaned = foldWhiteSpace(cleaned);
        if (!hasLetter(cleaned)) continue;

        // The location comes from the first non-blank character, or from the range start if the
        // range is all blank.
        std::size_t at = range.start;
        while (at < range.end && isBlank(chars, at)) ++at;
        if (at == range.end) at = range.start;
        const Place& place = placeOf(at);
        SourceLocation location;
        // A file index outside `files` falls back to the first file; with no files the location's
        // file is left as constructed.
        if (place.file >= 0 && static_cast<std::size_t>(place.file) < files.size())
            location.file = files[static_cast<std::size_t>(place.file)];
        else if (!files.empty())
            location.file = files.front();
        // The place's single number goes into whichever field the numbering names.
        switch (numbering) {
            case Numbering::line: location.line = place.number; break;
            case Numbering::paragraph: location.paragraph = place.number; break;
            case Numbering::page: location.page = place.number; break;
        }
        Claim claim;
        // Indices run on from `first` over emitted claims only, so skipped ranges leave no gaps.
        claim.index = first + static_cast<std::int64_t>(out.size());
        claim.text = cleaned.utf8();
        claim.sourceText = foldWhiteSpace(source).utf8();
        claim.works = std::move(works);
        claim.location = std::move(location);
        out.push_back(std::move(claim));
    }
    return out;
}

}  // namespace CheckCore
