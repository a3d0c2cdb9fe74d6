#pragma once
// Whether a new claim text is a revision of an earlier one (the same
// statement, lightly edited), and the pairing of a new trail's checks with
// the previous trail's, by which ids and the user's decisions survive a
// re-check of a revised manuscript.
//
// A revision needs a token similarity of at least 0.8 and the same numbers,
// the same number of negations and the same hedge and certainty markers: a
// changed number, an added "not" or "may" turned into "demonstrates" is a
// different statement, and the user's decision must not follow it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CheckCore/Text/Tokenizer.h"
#include "CheckCore/Trail/Trail.h"

namespace CheckCore {

struct ClaimRevision {
    ClaimRevision() = delete;

    static constexpr double minimumSimilarity = 0.8;

    // "not", "no", "never", ... (11 words), built once.
    static const Tokenizer::WordSet& negationWords();

    // 1 − edit distance / longer length over tokens; 1 for two empty lists,
    // 0 when only one is empty.
    static double tokenSimilarity(const std::vector<std::string>& a, const std::vector<std::string>& b);
    // The values of the text's number mentions, ascending.
    static std::vector<double> numbers(std::string_view text);
    // Apostrophe negations, negation words and CJK negation markers.
    static std::int64_t negationCount(const std::vector<std::string>& tokens, std::string_view text);
    // The hedge and certainty phrases present in the text.
    static std::set<std::string> markers(std::string_view text);
    // The token similarity when `later` is a revision of `earlier`, else
    // nothing.
    static std::optional<double> similarity(std::string_view earlier, std::string_view later);

    struct Pairing {
        // Per new check: the previous check with the same claim hash.
        std::vector<std::optional<std::size_t>> exact;
        // New-check index to (previous-check index, similarity), for new
        // checks without an exact partner.
        std::map<std::size_t, std::pair<std::size_t, double>> revisions;
        bool operator==(const Pairing&) const = default;
    };
    // One-to-one pairing: same claim hash first (first with first), then
    // revisions with the same cite keys, most similar first.
    static Pairing match(const std::vector<Trail::Check>& checks, const std::vector<Trail::Check>& previous);
    // The pairing of a merge: `other`'s checks followed by its retired
    // checks are the partners (indices in that order). Pairs by claim hash
    // as match() does, whatever the decisions; a revision pair needs a
    // pending check and a decided (accepted or rejected) partner.
    static Pairing matchForMerge(const std::vector<Trail::Check>& checks, const Trail& other);

    // The analyses behind the revision test, kept per text so that a run
    // that pairs the same checks again does not redo them.
    class Matcher;
};

// The carry-over of one run: built once from the previous trail and applied
// to every trail the run saves. The claims of one run do not change between
// its saves (only verdicts do), so the pairing is computed once and reused
// as long as the new checks' claim hashes, texts and cite keys are the same;
// the analyses of the previous claims are kept for the whole run.
//
// Besides the previous trail's checks, its retired checks are offered as
// partners (after the checks), and every previous check that finds no
// partner but holds the user's work is kept in the result's retired checks:
// no decision or note is ever dropped by a re-check. Members of unknown keys
// go with their check (exact or revision partner) and their decision, and
// the previous trail's own stay at the top of the new one.
class TrailCarryOver {
public:
    explicit TrailCarryOver(std::optional<Trail> previous);
    ~TrailCarryOver();
    TrailCarryOver(TrailCarryOver&&) noexcept;
    TrailCarryOver& operator=(TrailCarryOver&&) noexcept;

    // The trail to write for `fresh`; `fresh` itself when there is no
    // previous trail.
    Trail apply(Trail fresh);

    // Computes the pairing of checks with the previous trail's now, ahead
    // of the first apply(); a run does this from its claims before its rule
    // stage, so that its first save only copies decisions. apply() reuses it
    // while the checks it is given have the same claim hashes, texts and cite
    // keys, and pairs again otherwise. Does nothing without a previous trail.
    void pairAhead(const std::vector<Trail::Check>& checks);

    // How often the pairing was computed, ahead or in apply() (for tests
    // and benchmarks).
    std::size_t pairingsComputed() const noexcept { return pairingsComputed_; }

private:
    struct Signature;
    void pair(const std::vector<Trail::Check>& checks);

    // Of the previous trail: its checks, then its retired checks, as the
    // matcher's partners (null without a previous trail); its manuscript id
    // and health section.
    std::unique_ptr<ClaimRevision::Matcher> matcher_;
    std::optional<std::string> previousID_;
    std::optional<Trail::Health> previousHealth_;
    Trail::UnknownKeys previousUnknownKeys_;
    std::vector<Signature> signature_;
    ClaimRevision::Pairing pairing_;
    // Of the pairing, by new check: its id, and the decision a revision
    // carries; the partners retired, in order.
    std::vector<std::string> ids_;
    std::vector<std::optional<Trail::UserDecision>> carried_;
    std::vector<std::size_t> retired_;
    bool hasPairing_ = false;
    std::size_t pairingsComputed_ = 0;
};

}  // namespace CheckCore
