#pragma once
// Record matching: how well a candidate record from a bibliographic service
// fits a reference (a MatchScore), what that score decides, whether the
// record behind a reference's own DOI is another work, how candidates rank,
// and which fields of a matched record differ from the reference.
// Pure functions over values; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ReferenceHealth/Matching/MatchThresholds.h"
#include "ReferenceHealth/Model/Finding.h"
#include "ReferenceHealth/Model/MatchScore.h"
#include "ReferenceHealth/Model/ReferenceItem.h"
#include "ReferenceHealth/Model/WorkRecord.h"
#include "ReferenceHealth/RawReference/RawReference.h"

namespace ReferenceHealth::Matcher {

// Integer raw values, ordered by them.
enum class Decision : int { none = 0, uncertain = 1, partial = 2, confident = 3 };
// Raw values 0 to 3; anything else gives nothing.
std::optional<Decision> decisionFromRawValue(std::int64_t raw) noexcept;
inline int rawValue(Decision decision) noexcept { return static_cast<int>(decision); }

// One scored candidate of a search.
struct Scored {
    WorkRecord record;
    MatchScore score;
    Decision decision = Decision::none;

    // True when `a` ranks before `b`. Not a strict weak order (titles within
    // 0.02 of each other tie), so never hand it to a sorting algorithm: keep
    // the best with best() instead.
    static bool precedes(const Scored& a, const Scored& b);
};

// The candidate a search keeps: the first one, replaced only by a later
// candidate that precedes the kept one. Nothing for an empty list.
std::optional<std::size_t> best(const std::vector<Scored>& candidates);

// --- Constant word lists ---------------------------------------------------

const std::vector<std::string>& preprintWords();
const std::vector<std::string>& preprintTypes();
const std::vector<std::string>& collectiveWords();
// Record types that are never the cited work itself (journals, series ...).
const std::unordered_set<std::string>& containerTypes();
// Record types against which no year difference is reported.
const std::vector<std::string>& bookTypes();

// --- Scoring and decisions -------------------------------------------------

// Scores one candidate. `raw` is the item's parsed raw text when the caller
// has it; an untitled item's raw text is parsed here otherwise.
MatchScore score(const ReferenceItem& item, const std::optional<RawReference>& raw, const WorkRecord& record,
                 MatchScore::Via via);

// A title score that is not a number counts as below every threshold.
Decision decision(const MatchScore& score, const WorkRecord& record, bool hasTitle, const MatchThresholds& thresholds);

// For the record reached through the reference's own DOI: true when it is
// another work (title below `pointsElsewhere`, unless author and year agree).
bool doiPointsElsewhere(const MatchScore& score, const MatchThresholds& thresholds);

// 2 for works, 1 for preprints, data sets and the like, 0 otherwise.
int typeRank(const std::optional<std::string>& type);

// Whether the reference's first author is among the record's first three.
std::optional<bool> firstAuthorAgrees(const std::vector<std::string>& referenceAuthors,
                                      const std::vector<std::string>& recordAuthors);
// The text names a group (a consortium, a committee ...), not a person.
bool isCollectiveAuthor(std::string_view text);
bool isPreprintVenue(const std::optional<std::string>& venue);
// Smallest difference between a given year and a year of the record.
std::optional<std::int64_t> yearDelta(const std::vector<std::int64_t>& years, const WorkRecord& record);
// The surname occurs among the leading words of a raw reference.
bool surnameInLeadingWords(std::string_view surname, const std::unordered_set<std::string>& leadingSet,
                           const std::vector<std::string>& leadingList);

// --- Record differences ----------------------------------------------------

// At most one difference per field, in the order title, authors, year,
// journal. The title and journal comparisons run only when asked for.
std::vector<FieldDifference> differences(const ReferenceItem& item, const WorkRecord& record, const MatchScore& score,
                                         const MatchThresholds& thresholds, bool comparesTitle, bool comparesJournal);
// Whether a cleaned venue text names the record's journal (or one of its
// abbreviations). A record without any journal name matches anything.
bool journalMatches(std::string_view venue, const WorkRecord& record);
// The record's years, without repeats, ascending, joined with ", ".
std::string yearsText(const WorkRecord& record);

}  // namespace ReferenceHealth::Matcher
