#pragma once
// The rule judge: the first verdict on every claim, without a language
// model, from the best-ranked passage's coverage of the claim, whether the
// claimed numbers appear near that passage (or anywhere in the cited
// papers), and whether the claim words its finding more strongly than the
// paper (absolute words, a dropped hedge), and whether the passage negates
// what the claim asserts or the other way round.

#include "CheckCore/Retrieval/Judge.h"

namespace CheckCore {

// The rule set's version, recorded in JudgeMethod::rules when the hedge
// rule is on (1 when it is off).
struct RuleSet {
    RuleSet() = delete;
    static constexpr std::int64_t version = 3;
};

class RuleJudge : public Judge {
public:
    double supportThreshold;  // lowest top-passage coverage that can count as support
    double reviewThreshold;   // lowest coverage that still deserves review
    bool checksWording;       // raise "stronger_wording"
    bool checksHedges;        // apply the hedge rule

    RuleJudge(double supportThreshold, double reviewThreshold, bool checksWording, bool checksHedges)
        : supportThreshold(supportThreshold),
          reviewThreshold(reviewThreshold),
          checksWording(checksWording),
          checksHedges(checksHedges) {}

    // The judge every check run uses: support from a coverage of 0.62,
    // review from 0.4, wording and hedge checks on.
    static RuleJudge standard() { return RuleJudge(0.62, 0.4, true, true); }

    std::string engine() const override { return "rule"; }
    JudgeMethod method() const override;

    using Judge::judge;
    // Never fails; throws QuorlatSupport::Cancelled only when `stop` is requested.
    Judgment judge(const Claim& claim, const std::vector<Candidate>& candidates, const std::vector<PaperIndex>& papers,
                   std::stop_token stop = {}) override;
};

}  // namespace CheckCore
