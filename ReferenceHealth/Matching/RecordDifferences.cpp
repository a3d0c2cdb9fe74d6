// Which fields of a matched record differ from the reference, as display
// texts for a metadata finding. Built from the match's score so that the
// differences agree with the decision.

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/Matching/Matcher.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace ReferenceHealth::Matcher {

namespace {

// At most the first three names, separated by "; "; `cleaned` applies cleanLaTeX, which the caller
// uses for the reference's own names.
std::string firstThreeJoined(const std::vector<std::string>& names, bool cleaned) {
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
        if (i > 0) out += "; ";
        out += cleaned ? ReferenceText::cleanLaTeX(names[i]) : names[i];
    }
    return out;
}

bool isBookType(const std::optional<std::string>& type) {
    const auto& books = bookTypes();
    return type && std::find(books.begin(), books.end(), *type) != books.end();
}

// An absent year delta is never outside tolerance.
bool yearOutsideTolerance(const MatchScore& score, const MatchThresholds& thresholds) {
    return score.yearDelta && *score.yearDelta > thresholds.yearTolerance;
}

}  // namespace

// Structured items may differ in title, authors, year and journal, and untitled items only in
// authors and year; `comparesTitle` and `comparesJournal` only narrow the structured case.
std::vector<FieldDifference> differences(const ReferenceItem& item, const WorkRecord& record, const MatchScore& score,
                                         const MatchThresholds& thresholds, bool comparesTitle, bool comparesJournal) {
    std::vector<FieldDifference> out;
    // An absent verdict is not a disagreement.
    const bool authorDisagrees = score.author == false;

    if (item.isStructured()) {
        // A score that is not a number is below every threshold.
        const bool titleBelow = std::isnan(score.title) || score.title < thresholds.titleDiffers;
        // A title difference needs a record title to show against the reference's cleaned title.
        if (comparesTitle && titleBelow && record.title)
            out.push_back({BibField::title, ReferenceText::cleanLaTeX(*item.title), *record.title});
        if (authorDisagrees)
            out.push_back(
                {BibField::authors, firstThreeJoined(item.authors, true), firstThreeJoined(record.authors, false)});
        // No year difference is reported against a book-type record, nor when the item gives no
        // year.
        if (yearOutsideTolerance(score, thresholds) && item.year && !isBookType(record.type))
            out.push_back({BibField::year, std::to_string(*item.year), yearsText(record)});
        if (comparesJournal && item.journal) {
            const std::string ours = ReferenceText::cleanLaTeX(*item.journal);
            // The journal is compared only for journal-article records and only when the cleaned
            // reference venue is not empty.
            if (!ours.empty() && record.journal && record.type == "journal-article" && !journalMatches(ours, record))
                out.push_back({BibField::journal, ours, *record.journal});
        }
        return out;
    }

    // Untitled: no title and no journal comparison, whatever was asked.
    if (authorDisagrees && item.raw)
        out.push_back({BibField::authors, QuorlatSupport::graphemePrefix(*item.raw, 80),
                       firstThreeJoined(record.authors, false)});
    // Our side lists every year parsed from the raw text, separated by ", ".
    if (yearOutsideTolerance(score, thresholds) && !isBookType(record.type)) {
        const RawReference parsed(item.raw.value_or(""));
        std::string ours;
        for (int year : parsed.years) {
            if (!ours.empty()) ours += ", ";
            ours += std::to_string(year);
        }
        out.push_back({BibField::year, ours, yearsText(record)});
    }
    return out;
}

// Matches when the record has no journal name or abbreviation to compare, or when any candidate is
// empty, equal, or an abbreviation of the venue. As a last resort, half of the smaller distinct
// word set must be shared; e.g. word sets {journal, physics} and {physics, letters} share 1 of 2,
// which is enough.
bool journalMatches(std::string_view venue, const WorkRecord& record) {
    std::vector<std::string> candidates;
    if (record.journal) candidates.push_back(*record.journal);
    candidates.insert(candidates.end(), record.journalAbbreviations.begin(), record.journalAbbreviations.end());
    if (candidates.empty()) return true;

    const std::vector<std::string> a = ReferenceText::journalWords(venue);
    std::vector<std::vector<std::string>> candidateWords;
    for (const std::string& candidate : candidates) {
        std::vector<std::string> b = ReferenceText::journalWords(candidate);
        if (a.empty() || b.empty() || a == b) return true;
        // Abbreviation is tried only when the expanded side has at most one word more than the
        // abbreviated side.
        if (b.size() + 1 >= a.size() && ReferenceText::abbreviates(a, b)) return true;
        if (a.size() + 1 >= b.size() && ReferenceText::abbreviates(b, a)) return true;
        candidateWords.push_back(std::move(b));
    }

    // Overlap fallback: half of the smaller word set shared.
    const std::set<std::string> sa(a.begin(), a.end());
    for (const std::vector<std::string>& b : candidateWords) {
        const std::set<std::string> sb(b.begin(), b.end());
        if (sa.empty() || sb.empty()) return true;
        std::size_t shared = 0;
        for (const std::string& w : sa) shared += sb.count(w);
        if (static_cast<double>(shared) / static_cast<double>(std::min(sa.size(), sb.size())) >= 0.5) return true;
    }
    return false;
}

// Sorted, with repeats removed, e.g. {2021, 2020, 2021} gives "2020, 2021"; the single year stands
// in when the list is empty.
std::string yearsText(const WorkRecord& record) {
    std::vector<std::int64_t> years = record.years;
    if (years.empty() && record.year) years.push_back(*record.year);
    std::sort(years.begin(), years.end());
    years.erase(std::unique(years.begin(), years.end()), years.end());
    std::string out;
    for (std::int64_t year : years) {
        if (!out.empty()) out += ", ";
        out += std::to_string(year);
    }
    return out;
}

}  // namespace ReferenceHealth::Matcher
