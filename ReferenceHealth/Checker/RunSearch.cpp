// The search for a reference's work when its DOI does not settle it: the
// registry's bibliographic search first, then the works index's
// autocomplete with the best suggestions fetched as works, every candidate
// scored, decided and ranked, and an index match with a DOI confirmed
// through the registry's record of that DOI.

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <algorithm>

#include "QuorlatSupport/Regex.h"
#include "ReferenceHealth/Checker/ReferenceHealthChecker.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"
#include "ReferenceHealth/ReferenceText/Similarity.h"

namespace ReferenceHealth {

namespace {

// Every candidate passes through offer, which drops record types that are never the cited work,
// scores and decides each one against the reference, and keeps in SearchResult only the one that
// precedes all the others. The first failure met is stored beside it and dropped at the end if
// that best is confident. Index candidates are looked up under a key built from the cleaned search
// text. A fetched list is cached only when every work in it came back. asked lists each source
// whose answer was actually used.
constexpr double nearIdenticalTitle = 0.97;
constexpr std::size_t longestRawQuery = 300;

bool atLeast(double value, double threshold) { return value >= threshold; }

// A structured item counts as titled, and the code below dereferences its title on that basis.
bool titled(const ReferenceItem& item) { return item.isStructured(); }

// Record types that are never the cited work itself.
bool ignoredType(const std::optional<std::string>& type) {
    static const std::set<std::string> ignored{"proceedings", "journal",    "journal-volume",     "journal-issue",
                                               "book-series", "book-set",   "proceedings-series", "report-series",
                                               "component",   "peer-review"};
    // A record with no type is never ignored.
    return type && ignored.count(*type) > 0;
}

const QuorlatSupport::Regex& databaseTags() {
    // Bracketed database labels such as [PubMed], matched case-insensitively; crossrefQuery blanks
    // them out of raw text.
    static const QuorlatSupport::Regex pattern(
        "\\[(CrossRef|PubMed|Google Scholar|Green Version|CrossRef Full Text|PMC free article|Scopus|Web of "
        "Science)\\]",
        UREGEX_CASE_INSENSITIVE);
    return pattern;
}

std::string joinedWords(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) {
        // Empty words are skipped, so they never add doubled, leading or trailing spaces.
        if (w.empty()) continue;
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

// The pieces of a text between ASCII white space (a raw reference's text
// has its other white space collapsed already).
std::vector<std::string> blankPieces(const std::string& text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            piece.clear();
        } else
            piece += c;
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

// The first `limit` characters (code points) of a text.
std::string firstCharacters(const std::string& text, std::size_t limit) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    // Text within the limit comes back unchanged. Otherwise moveIndex32 turns the code-point count
    // into a UTF-16 offset, so a surrogate pair is never split.
    if (static_cast<std::size_t>(u.countChar32()) <= limit) return text;
    const std::int32_t end = u.moveIndex32(0, static_cast<std::int32_t>(limit));
    std::string out;
    u.tempSubString(0, end).toUTF8String(out);
    return out;
}

}  // namespace

std::string ReferenceHealthChecker::Run::crossrefQuery(const ReferenceItem& item,
                                                       const std::optional<RawReference>& raw) {
    // Titled items query with the LaTeX-cleaned title, the first author whose surname is non-empty
    // (only one), and the year. For example, title "Deep nets", first surname Smith and year 2020
    // give "Deep nets Smith 2020".
    if (titled(item)) {
        std::vector<std::string> parts{ReferenceText::cleanLaTeX(*item.title)};
        for (const std::string& author : item.authors)
            if (auto surname = ReferenceText::surname(author); surname && !surname->empty()) {
                parts.push_back(*surname);
                break;
            }
        if (item.year) parts.push_back(std::to_string(*item.year));
        return joinedWords(parts);
    }
    std::string text;
    // Raw text comes from the parsed raw reference when given, else from the item's raw string.
    // With neither, the query is empty and search skips the registry.
    if (raw)
        text = raw->text;
    else if (item.raw)
        text = RawReference(*item.raw).text;
    std::string plain;
    databaseTags().replaceAll(icu::UnicodeString::fromUTF8(text), icu::UnicodeString(u" ")).toUTF8String(plain);
    // Tags become spaces, then white space collapses to single spaces and the query is cut to 300
    // code points.
    return firstCharacters(joinedWords(blankPieces(plain)), longestRawQuery);
}

Matcher::Decision ReferenceHealthChecker::Run::decision(const MatchScore& score, bool isTitled,
                                                        const WorkRecord& record) const {
    return Matcher::decision(score, record, isTitled, settings.thresholds);
}

void ReferenceHealthChecker::Run::offer(const WorkRecord& record, MatchScore::Via via, const ReferenceItem& item,
                                        const std::optional<RawReference>& raw, SearchResult& result) const {
    if (ignoredType(record.type)) return;
    Matcher::Scored candidate{record, Matcher::score(item, raw, record, via), Matcher::Decision::none};
    candidate.decision = decision(candidate.score, titled(item), record);
    // Only a candidate that precedes the current best replaces it, so best is the top candidate
    // across every offer call on this result, registry and index alike.
    if (!result.best || Matcher::Scored::precedes(candidate, *result.best)) result.best = std::move(candidate);
}

ReferenceHealthChecker::Run::SearchResult ReferenceHealthChecker::Run::search(const ReferenceItem& item,
                                                                              const std::optional<RawReference>& raw) {
    SearchResult result;
    const bool isTitled = titled(item);
    // Titled items use the title-similarity thresholds and raw ones the coverage thresholds, both
    // for filtering suggestions and for the confirmation step.
    const double uncertain = isTitled ? settings.thresholds.uncertainTitle : settings.thresholds.uncertainCoverage;
    const double confident = isTitled ? settings.thresholds.confidentTitle : settings.thresholds.confidentCoverage;
    // Only the first failure is kept.
    auto keepFailure = [&result](const GateError& error) {
        if (!result.failure) result.failure = error;
    };

    // 1. The registry's bibliographic search.
    const std::string query = crossrefQuery(item, raw);
    // A failed registry search leaves crossref out of asked.
    if (!query.empty()) {
        auto found = crossrefSearch(query);
        if (found.isFailed())
            keepFailure(*found.failure);
        else {
            result.asked.push_back(RecordSource::crossref);
            for (const WorkRecord& record : *found.value)
                offer(record, MatchScore::Via::crossrefSearch, item, raw, result);
        }
    }

    // 2. Whether to ask the works index.
    const bool settled =
        result.best && result.best->decision == Matcher::Decision::confident && !result.best->record.authors.empty();
    std::optional<std::string> searchText;
    if (isTitled)
        searchText = ReferenceText::cleanLaTeX(*item.title);
    else if (raw && raw->titleGuess)
        searchText = *raw->titleGuess;
    // Long enough means at least two words or at least five code points; a single three-letter
    // word skips the index.
    const bool longEnough = searchText && (ReferenceText::words(*searchText).size() >= 2 ||
                                           icu::UnicodeString::fromUTF8(*searchText).countChar32() >= 5);
    // The index is asked only when the registry left no confident best whose record lists authors,
    // and only when the settings allow it.
    if (!settled && settings.useOpenAlex && settings.openAlexSearch && longEnough) {
        // 3. The candidate list, from the cache or fetched.
        std::string keyText = ReferenceText::dropRetractedPrefix(ReferenceText::stripMarkup(*searchText)).first;
        // Markup, a leading retracted prefix and spacing do not change the key, so such variants
        // share one cached list.
        const std::string key = "openalex:search:" + joinedWords(ReferenceText::words(keyText));
        std::optional<std::vector<WorkRecord>> candidates;
        // A cached entry of another payload kind is ignored and the list is fetched again. An
        // empty cached list still counts as a hit.
        if (auto entry = cached(key))
            if (auto* list = std::get_if<CacheEntry::Payload::Candidates>(&entry->payload.value))
                candidates = list->records;
        if (!candidates) {
            auto suggestions = openAlexSuggestions(*searchText);
            // A failed suggestion call ends the search with whatever the registry gave, and
            // openAlex is not added to asked.
            if (suggestions.isFailed()) {
                keepFailure(*suggestions.failure);
                return result;
            }
            std::vector<std::pair<double, OpenAlex::Suggestion>> scored;
            const std::vector<std::string> rawWords =
                raw ? ReferenceText::words(raw->text) : std::vector<std::string>{};
            for (const OpenAlex::Suggestion& s : *suggestions.value) {
                double value;
                if (isTitled)
                    value = Similarity::title(*searchText, s.title);
                else {
                    const std::vector<std::string> titleWords = ReferenceText::words(s.title);
                    // For raw references the score is how much of the suggestion's title words the
                    // raw text covers; an empty side scores 0.
                    value =
                        titleWords.empty() || rawWords.empty() ? 0.0 : Similarity::coverage(titleWords, rawWords).score;
                }
                // Suggestions below the uncertain threshold are dropped before any work is
                // fetched.
                if (atLeast(value, uncertain)) scored.emplace_back(value, s);
            }
            std::stable_sort(scored.begin(), scored.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            // At most openAlexCandidates suggestions are kept, best first with ties in order; a
            // negative setting keeps none.
            if (static_cast<std::int64_t>(scored.size()) > settings.openAlexCandidates)
                scored.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, settings.openAlexCandidates)));
            candidates.emplace();
            bool complete = true;
            for (const auto& [value, s] : scored) {
                auto work = openAlexWork(s.id);
                if (work.isFailed()) {
                    // A work that could not be fetched is no evidence of
                    // absence: the list is not kept, and the search says so.
                    keepFailure(*work.failure);
                    complete = false;
                    continue;
                }
                // A work that comes back empty is skipped without marking the list incomplete.
                if (*work.value) candidates->push_back(**work.value);
            }
            if (complete) store(key, CacheEntry::Payload::candidates(*candidates));
        }
        result.asked.push_back(RecordSource::openAlex);
        for (const WorkRecord& record : *candidates) offer(record, MatchScore::Via::openAlexSearch, item, raw, result);

        // 4. An index match with a DOI confirmed through the registry.
        if (result.best && result.best->record.source == RecordSource::openAlex && result.best->record.doi &&
            result.best->record.doi->rfind("10.48550/", 0) != 0 &&
            (result.best->decision == Matcher::Decision::partial ||
             result.best->decision == Matcher::Decision::confident)) {
            // Only an index best that has a DOI outside the 10.48550/ prefix and is partial or
            // confident is looked up in the registry. A failed or empty lookup leaves the best
            // untouched and records no failure.
            auto confirming = crossrefWork(*result.best->record.doi);
            if (!confirming.isFailed() && *confirming.value) {
                WorkRecord record = **confirming.value;
                // The registry record carries over the index's retracted flag, which
                // reconcileNotices reads.
                record.openAlexRetracted = result.best->record.openAlexRetracted;
                MatchScore score = Matcher::score(item, raw, record, MatchScore::Via::openAlexSearch);
                std::optional<Matcher::Decision> judged;
                const bool yearAgrees = !score.yearDelta || *score.yearDelta <= settings.thresholds.yearTolerance;
                // Confirmation needs the title score at the confident threshold. If the year is
                // within tolerance or unknown, the result is confident, or partial when the author
                // check is false. If the year is off, only a title of at least 0.97 whose author
                // check is not false gives partial; otherwise there is no judgement.
                if (atLeast(score.title, confident)) {
                    if (yearAgrees)
                        judged = score.author == false ? Matcher::Decision::partial : Matcher::Decision::confident;
                    else if (score.author != false && atLeast(score.title, nearIdenticalTitle))
                        judged = Matcher::Decision::partial;
                }
                // A confident judgement always replaces the best. A partial one replaces only a
                // partial best, so a confident index match is never downgraded.
                if (judged == Matcher::Decision::confident ||
                    (judged == Matcher::Decision::partial && result.best->decision == Matcher::Decision::partial))
                    result.best = Matcher::Scored{std::move(record), score, *judged};
            }
        }
    }

    // A confident best outweighs any failure met on the way.
    if (result.best && result.best->decision == Matcher::Decision::confident) result.failure.reset();
    return result;
}

}  // namespace ReferenceHealth
