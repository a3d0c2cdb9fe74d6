/*
 * Scores how well a found work record fits a bibliography reference and turns that score into a
 * decision. score sends structured items to scoreTitled, which compares titles, first authors and
 * the item's year, and the rest to scoreUntitled, which measures how much of the record's title
 * the raw text prints and looks for record surnames among its leading words. Both pass their year
 * gap through yearRule, which forgives the gap between a preprint and a later version. decision
 * and doiPointsElsewhere judge a finished score against MatchThresholds, and best picks one
 * candidate by the order in Scored::precedes.
 */
#include "ReferenceHealth/Matching/Matcher.h"

#include <algorithm>
#include <cmath>

#include "QuorlatSupport/Characters.h"
#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"
#include "ReferenceHealth/ReferenceText/Similarity.h"

namespace ReferenceHealth::Matcher {

namespace {

bool contains(std::string_view text, std::string_view piece) { return text.find(piece) != std::string_view::npos; }

bool containsAny(std::string_view text, const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces)
        if (contains(text, piece)) return true;
    return false;
}

bool isOneOf(const std::optional<std::string>& text, const std::vector<std::string>& list) {
    return text && std::find(list.begin(), list.end(), *text) != list.end();
}

// An absent text never starts with anything; substr clamps, so a text shorter than the prefix
// compares unequal.
bool startsWith(const std::optional<std::string>& text, std::string_view prefix) {
    return text && std::string_view(*text).substr(0, prefix.size()) == prefix;
}

// Words run together with no blank, e.g. {"van", "Dijk"} gives "vanDijk", so spellings that differ
// only in spacing compare equal.
std::string joinedWithoutSeparator(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += w;
    return out;
}

// Drops a retraction prefix from a record title before splitting it into words, so coverage is
// measured against the title proper.
std::vector<std::string> recordTitleWords(std::string_view title) {
    return ReferenceText::words(ReferenceText::dropRetractedPrefix(title).first);
}

std::optional<std::string_view> optionalView(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

// A not-a-number score counts as below every threshold.
bool atLeast(double score, double threshold) { return !std::isnan(score) && score >= threshold; }

// The year delta after the preprint allowance: a preprint cited and a later
// version found (or the other way round) within four years agrees.
std::optional<std::int64_t> yearRule(const std::vector<std::int64_t>& referenceYears, bool referenceIsPreprint,
                                     const WorkRecord& record, MatchScore::Via via) {
    // No delta when either side has no year. A delta of zero, or a record reached through the
    // reference's own DOI, is returned unchanged.
    const std::optional<std::int64_t> delta = yearDelta(referenceYears, record);
    if (!delta) return std::nullopt;
    if (*delta == 0 || via == MatchScore::Via::doi) return delta;
    std::optional<std::int64_t> recordYear = record.year;
    // The record's single year wins; otherwise the first of its year list stands for it.
    if (!recordYear && !record.years.empty()) recordYear = record.years.front();
    if (!recordYear) return delta;
    // referenceYears is not empty here, since yearDelta found a value, so the max_element result
    // can be dereferenced.
    const std::int64_t referenceYear = *std::max_element(referenceYears.begin(), referenceYears.end());
    const bool recordIsPreprint = isOneOf(record.type, preprintTypes()) || startsWith(record.doi, "10.48550/");
    const std::int64_t later = *recordYear - referenceYear;
    // Example: a preprint cited as 2019 and a record from 2021 gives later = 2, so the gap counts
    // as 0; a gap of 5 years keeps its delta.
    if (referenceIsPreprint && later >= 1 && later <= 4) return 0;
    // The mirror case: the record is the preprint and the reference is dated one to four years
    // after it.
    if (recordIsPreprint && -later >= 1 && -later <= 4) return 0;
    return delta;
}

// Reached through score only for structured items; the item's title is dereferenced without a
// check.
MatchScore scoreTitled(const ReferenceItem& item, const WorkRecord& record, MatchScore::Via via) {
    MatchScore s;
    s.via = via;
    const std::string& ourTitle = *item.title;
    const std::string theirTitle = record.title.value_or("");
    s.title = Similarity::title(ourTitle, theirTitle, optionalView(record.subtitle));
    // A search hit in another script never matches; the record behind the
    // reference's own DOI is not held against it.
    if (ReferenceText::hasNonLatinLetters(ourTitle) != ReferenceText::hasNonLatinLetters(theirTitle))
        s.title = via == MatchScore::Via::doi ? 1.0 : 0.0;
    // A preprint reference is one whose journal names a preprint venue or whose DOI carries the
    // arXiv prefix.
    const std::optional<std::string> doi = item.normalizedDOI();
    const bool preprint = isPreprintVenue(item.journal) || startsWith(doi, "10.48550/");
    s.author = firstAuthorAgrees(item.authors, record.authors);
    std::vector<std::int64_t> years;
    // Only the item's own year counts; with none, the year list is empty and yearDelta comes out
    // absent.
    if (item.year) years.push_back(*item.year);
    s.yearDelta = yearRule(years, preprint, record, via);
    return s;
}

// `given` lets a caller that already parsed the raw text pass that parse in.
MatchScore scoreUntitled(const ReferenceItem& item, const std::optional<RawReference>& given, const WorkRecord& record,
                         MatchScore::Via via) {
    MatchScore s;
    s.via = via;
    // The caller's parse when given, without copying it; parsed here otherwise.
    std::optional<RawReference> parsed;
    // emplace returns a reference to the new value, and `parsed` lives to the end of the function,
    // so `raw` stays valid either way.
    const RawReference& raw = given ? *given : parsed.emplace(item.raw.value_or(""));
    const std::vector<std::string> rawWords = ReferenceText::words(raw.text);
    const std::vector<std::string> titleWords = recordTitleWords(record.title.value_or(""));

    // How much of the record's title the raw text prints, and where.
    Similarity::Coverage coverage = Similarity::coverage(titleWords, rawWords);
    // The title with its subtitle is tried as well, and the better coverage is kept.
    if (record.subtitle && !record.subtitle->empty()) {
        const std::string full = record.title.value_or("") + " " + *record.subtitle;
        const Similarity::Coverage withSubtitle = Similarity::coverage(recordTitleWords(full), rawWords);
        if (withSubtitle.score > coverage.score) coverage = withSubtitle;
    }
    s.title = coverage.score;

    // A short record title printed inside a longer, different title.
    if (raw.titleGuess) {
        const std::string& guess = *raw.titleGuess;
        const std::vector<std::string> guessWords = ReferenceText::words(guess);
        const std::string theirTitle = record.title.value_or("");
        // A guessed title of three or more words that neither resembles the record title nor
        // covers it, or is covered by it, at 0.8 caps the score at 0.6.
        if (guessWords.size() >= 3 && !titleWords.empty() && Similarity::title(guess, theirTitle) < 0.6 &&
            Similarity::coverage(titleWords, guessWords).score < 0.8 &&
            Similarity::coverage(guessWords, titleWords).score < 0.8)
            s.title = std::min(s.title, 0.6);
        // Also capped when the guess has at least twice as many words as the record title, e.g.
        // six guessed words against a three-word title, and the titles differ.
        if (!titleWords.empty() && guessWords.size() >= 2 * titleWords.size() &&
            Similarity::title(guess, theirTitle, optionalView(record.subtitle)) < 0.6)
            s.title = std::min(s.title, 0.6);
    }

    // The leading words, where the authors are printed.
    std::size_t budget;
    // Where the covered title starts bounds the author area, but at least three words; without a
    // start, six words for short texts, otherwise two fifths, e.g. 30 raw words give 12.
    if (coverage.start)
        budget = std::max<std::size_t>(*coverage.start, 3);
    else if (rawWords.size() < 15)
        budget = 6;
    else
        budget = 2 * rawWords.size() / 5;
    // The budget is clamped to the number of raw words.
    const std::vector<std::string> leadingList(rawWords.begin(), rawWords.begin() + std::min(budget, rawWords.size()));
    const std::unordered_set<std::string> leadingSet(leadingList.begin(), leadingList.end());

    // No verdict for a collective author on either side or when none of the first three record
    // authors yields a surname.
    s.author = [&]() -> std::optional<bool> {
        if (isCollectiveAuthor(raw.text)) return std::nullopt;
        if (!record.authors.empty() && isCollectiveAuthor(record.authors.front())) return std::nullopt;
        std::vector<std::string> surnames;
        for (std::size_t i = 0; i < record.authors.size() && i < 3; ++i)
            if (auto name = ReferenceText::surname(record.authors[i])) surnames.push_back(std::move(*name));
        if (surnames.empty()) return std::nullopt;
        bool found = false;
        for (const std::string& name : surnames) {
            if (surnameInLeadingWords(name, leadingSet, leadingList)) {
                found = true;
                break;
            }
        }
        // Japanese raw text against Latin names (or the reverse) cannot tell.
        if (QuorlatSupport::containsCJK(raw.text) != QuorlatSupport::containsCJK(joinedWithoutSeparator(surnames)))
            return std::nullopt;
        return found;
    }();

    // A raw text counts as a preprint when its lowercased form contains any preprint word.
    const bool preprint = containsAny(QuorlatSupport::lowercased(raw.text), preprintWords());
    // The parsed years are widened to 64-bit values for yearRule.
    const std::vector<std::int64_t> years(raw.years.begin(), raw.years.end());
    s.yearDelta = yearRule(years, preprint, record, via);
    return s;
}

// A confident match with no author verdict against a record listing no authors weighs 1.5 instead
// of its raw value, between the decisions whose raw values are 1 and 2 in the order of precedes.
double decisionWeight(const Scored& s) {
    if (s.decision == Decision::confident && !s.score.author && s.record.authors.empty()) return 1.5;
    return rawValue(s.decision);
}

}  // namespace

// Only raw values 0 to 3 map to a Decision; any other value gives none.
std::optional<Decision> decisionFromRawValue(std::int64_t raw) noexcept {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<Decision>(raw);
}

const std::vector<std::string>& preprintWords() {
    static const std::vector<std::string> words = {"arxiv", "corr", "preprint", "biorxiv", "medrxiv", "ssrn"};
    return words;
}

const std::vector<std::string>& preprintTypes() {
    static const std::vector<std::string> types = {"posted-content", "preprint"};
    return types;
}

const std::vector<std::string>& collectiveWords() {
    // These are matched as substrings of a lowercased text, so "group" also matches "groups"; the
    // blank in "who " limits that entry to "who" followed by a space.
    static const std::vector<std::string> words = {
        "collaborators", "collaboration", "consortium", "group",       "team",          "committee",
        "organization",  "organisation",  "institute",  "association", "society",       "council",
        "oecd",          "who ",          "unesco",     "network",     "working party",
    };
    return words;
}

const std::unordered_set<std::string>& containerTypes() {
    static const std::unordered_set<std::string> types = {
        "proceedings",        "journal",       "journal-volume", "journal-issue", "book-series", "book-set",
        "proceedings-series", "report-series", "component",      "peer-review",
    };
    return types;
}

const std::vector<std::string>& bookTypes() {
    static const std::vector<std::string> types = {"book",           "monograph", "edited-book",
                                                   "reference-book", "book-set",  "book-series"};
    return types;
}

// `raw` is used only on the untitled path.
MatchScore score(const ReferenceItem& item, const std::optional<RawReference>& raw, const WorkRecord& record,
                 MatchScore::Via via) {
    return item.isStructured() ? scoreTitled(item, record, via) : scoreUntitled(item, raw, record, via);
}

// Below the confident threshold the result is uncertain or none by the uncertain threshold, and a
// NaN title score gives none. An absent year delta counts as agreeing.
Decision decision(const MatchScore& score, const WorkRecord& record, bool hasTitle, const MatchThresholds& thresholds) {
    const double t = score.title;
    const double confident = hasTitle ? thresholds.confidentTitle : thresholds.confidentCoverage;
    const double uncertain = hasTitle ? thresholds.uncertainTitle : thresholds.uncertainCoverage;
    const bool yearAgrees = !score.yearDelta || *score.yearDelta <= thresholds.yearTolerance;
    const Decision partialOrUncertain = record.authors.empty() ? Decision::uncertain : Decision::partial;

    if (!atLeast(t, confident)) return atLeast(t, uncertain) ? Decision::uncertain : Decision::none;
    const bool authorDisagrees = score.author == false;
    if (!authorDisagrees) {
        // A confident title with a year beyond tolerance still reaches partial only at 0.97 or
        // above; e.g. title 0.98, delta 3, tolerance 1 gives partial, or uncertain when the record
        // lists no authors.
        if (yearAgrees) return Decision::confident;
        return atLeast(t, 0.97) ? partialOrUncertain : Decision::uncertain;
    }
    // An author who disagrees means at best partial, and uncertain when the year disagrees too.
    return yearAgrees ? partialOrUncertain : Decision::uncertain;
}

// A title score at the pointsElsewhere threshold clears the DOI. Below it, the DOI is flagged
// unless the author agrees and a known year delta is within tolerance, so an unknown author or
// year is flagged.
bool doiPointsElsewhere(const MatchScore& score, const MatchThresholds& thresholds) {
    if (atLeast(score.title, thresholds.pointsElsewhere)) return false;
    const bool authorAndYearAgree =
        score.author == true && score.yearDelta && *score.yearDelta <= thresholds.yearTolerance;
    return !authorAndYearAgree;
}

// Orders candidates by decision weight, then by title score when the scores differ by more than
// 0.02, then Crossref records first, then records that are not notices for another work, then type
// rank, then the smaller year delta, with an unknown delta counted as 99.
bool Scored::precedes(const Scored& a, const Scored& b) {
    const double wa = decisionWeight(a), wb = decisionWeight(b);
    if (wa != wb) return wa > wb;
    if (std::abs(a.score.title - b.score.title) > 0.02) return a.score.title > b.score.title;
    const bool crossrefA = a.record.source == RecordSource::crossref;
    const bool crossrefB = b.record.source == RecordSource::crossref;
    if (crossrefA != crossrefB) return crossrefA;
    const bool noticeA = a.record.noticeFor && !a.record.noticeFor->empty();
    const bool noticeB = b.record.noticeFor && !b.record.noticeFor->empty();
    if (noticeA != noticeB) return noticeB;
    const int rankA = typeRank(a.record.type), rankB = typeRank(b.record.type);
    if (rankA != rankB) return rankA > rankB;
    const std::int64_t deltaA = a.score.yearDelta.value_or(99), deltaB = b.score.yearDelta.value_or(99);
    if (deltaA != deltaB) return deltaA < deltaB;
    return false;
}

// A later candidate replaces the kept one only when it strictly precedes it, so among equals the
// earliest index wins.
std::optional<std::size_t> best(const std::vector<Scored>& candidates) {
    if (candidates.empty()) return std::nullopt;
    std::size_t kept = 0;
    for (std::size_t i = 1; i < candidates.size(); ++i)
        if (Scored::precedes(candidates[i], candidates[kept])) kept = i;
    return kept;
}

// 2 for types of full works, 1 for preprints, datasets and other lesser types, 0 for any other or
// absent type.
int typeRank(const std::optional<std::string>& type) {
    static const std::vector<std::string> works = {
        "journal-article", "proceedings-article", "book-chapter",    "book",         "monograph", "article",
        "book-section",    "edited-book",         "reference-entry", "dissertation", "report",    "standard",
    };
    static const std::vector<std::string> lesser = {"posted-content", "preprint",    "dataset",
                                                    "other",          "peer-review", "component"};
    if (isOneOf(type, works)) return 2;
    if (isOneOf(type, lesser)) return 1;
    return 0;
}

// Our surname comes from the first reference author that yields one. Collective first authors on
// either side, or a record without authors, give no verdict.
std::optional<bool> firstAuthorAgrees(const std::vector<std::string>& referenceAuthors,
                                      const std::vector<std::string>& recordAuthors) {
    if (referenceAuthors.empty()) return std::nullopt;
    std::optional<std::string> ours;
    for (const std::string& author : referenceAuthors)
        if ((ours = ReferenceText::surname(author))) break;
    if (!ours) return std::nullopt;
    if (recordAuthors.empty() || isCollectiveAuthor(referenceAuthors.front()) ||
        isCollectiveAuthor(recordAuthors.front()))
        return std::nullopt;

    // Any of the first three record surnames that matches gives true; one that cannot be compared
    // turns a false verdict into none.
    std::optional<bool> verdict = false;
    for (std::size_t i = 0; i < recordAuthors.size() && i < 3; ++i) {
        const std::optional<std::string> theirs = ReferenceText::surname(recordAuthors[i]);
        if (!theirs) continue;
        const std::optional<bool> same = ReferenceText::sameSurname(*theirs, *ours);
        if (same == true) return true;
        if (!same) verdict = std::nullopt;
    }
    // The run-together test uses the first reference author even when our surname came from a
    // later one.
    const std::vector<std::string> theirWords = ReferenceText::words(recordAuthors.front());
    if (theirWords.empty()) return verdict;
    // "Anna Author" against "Author, Anna" written as one run of words.
    if (contains(joinedWithoutSeparator(ReferenceText::words(referenceAuthors.front())),
                 joinedWithoutSeparator(theirWords)))
        return true;
    return verdict;
}

// Only the first 80 graphemes, cut at the first comma, period or semicolon, are searched, so
// "Smith, J., Research Group" is checked as "smith" alone.
bool isCollectiveAuthor(std::string_view text) {
    std::string head = QuorlatSupport::lowercased(QuorlatSupport::graphemePrefix(text, 80));
    const std::size_t cut = head.find_first_of(",.;");
    if (cut != std::string::npos) head.resize(cut);
    return containsAny(head, collectiveWords());
}

bool isPreprintVenue(const std::optional<std::string>& venue) {
    return venue && containsAny(QuorlatSupport::lowercased(*venue), preprintWords());
}

// The record's year list wins over its single year. The result is the smallest absolute gap over
// all pairs, e.g. 2019 against {2017, 2020} gives 1, and is absent when either side has no year.
std::optional<std::int64_t> yearDelta(const std::vector<std::int64_t>& years, const WorkRecord& record) {
    std::vector<std::int64_t> theirs = record.years;
    if (theirs.empty() && record.year) theirs.push_back(*record.year);
    std::optional<std::int64_t> smallest;
    for (std::int64_t a : years)
        for (std::int64_t b : theirs) {
            const std::int64_t d = a > b ? a - b : b - a;
            if (!smallest || d < *smallest) smallest = d;
        }
    return smallest;
}

bool surnameInLeadingWords(std::string_view surname, const std::unordered_set<std::string>& leadingSet,
                           const std::vector<std::string>& leadingList) {
    std::vector<std::string> pieces;
    // The surname is split at blanks and empty pieces are skipped; `at` passes the end after the
    // last piece, which ends the loop.
    for (std::size_t at = 0; at <= surname.size();) {
        std::size_t space = surname.find(' ', at);
        if (space == std::string_view::npos) space = surname.size();
        if (space > at) pieces.emplace_back(surname.substr(at, space - at));
        at = space + 1;
    }
    for (const std::string& piece : pieces)
        if (QuorlatSupport::graphemeCount(piece) > 1 && leadingSet.count(piece)) return true;
    const std::string joined = joinedWithoutSeparator(pieces);
    if (leadingSet.count(joined)) return true;
    for (const std::string& word : leadingList)
        if (QuorlatSupport::graphemeCount(word) >= 5 && ReferenceText::sameSurname(word, joined) == true) return true;
    return false;
}

}  // namespace ReferenceHealth::Matcher
