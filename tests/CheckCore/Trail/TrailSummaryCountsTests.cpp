// Verdict and decision counts of a trail and of a rule stage.

#include <gtest/gtest.h>

#include "CheckCore/Trail/JSONForms.h"
#include "CheckCore/Trail/TrailSummary.h"
#include "TrailTesting.h"

namespace {

using namespace CheckCore;
using Status = Trail::UserDecision::Status;
using Counts = TrailSummary::Counts;
using Decisions = TrailSummary::Decisions;

// Builds a check with the given verdict and status; carried adds a carried-over record, and stage
// marks which stage gave the verdict.
Trail::Check counted(Verdict verdict, Status status, bool carried = false,
                     std::optional<Trail::Stage> stage = std::nullopt) {
    Trail::Check c = TrailTesting::minimalCheck("c001", "h");
    c.verdict = verdict;
    c.userDecision.status = status;
    if (carried) c.userDecision.carriedOver = Trail::CarriedOver{"sha256:x", std::nullopt, 0.9};
    c.stage = stage;
    return c;
}

TEST(TrailSummaryCounts, CountTable) {
    struct Case {
        const char* name;
        std::vector<Trail::Check> checks;
        Counts counts;
        Decisions decisions;
    };
    // Counts are {supported, needs_review, not_found, unverifiable} and Decisions are {accepted,
    // rejected, pending, carried}. In "three checks", carried is counted on top of the status: the
    // rejected carried check adds 1 to rejected and 1 to carried, so four decisions come from
    // three checks.
    const std::vector<Case> cases{
        {"no checks", {}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"three checks",
         {counted(Verdict::supported, Status::accepted), counted(Verdict::supported, Status::pending),
          counted(Verdict::notFound, Status::rejected, true)},
         {2, 0, 1, 0},
         {1, 1, 1, 1}},
        {"a rule-stage verdict counts as it stands",
         {counted(Verdict::needsReview, Status::pending, false, Trail::Stage::rules)},
         {0, 1, 0, 0},
         {0, 0, 1, 0}},
        {"a carried pending decision counts twice",
         {counted(Verdict::unverifiable, Status::pending, true)},
         {0, 0, 0, 1},
         {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Counts::of(c.checks), c.counts);
        EXPECT_EQ(Decisions::of(c.checks), c.decisions);
    }
}

// Counts of stage results read each result's judgment verdict; 1 + 2 + 1 + 1 covers all five
// results, and no results give zeros.
TEST(TrailSummaryCounts, RuleStageCountsAddUpToTheClaims) {
    std::vector<CheckResult> results(5);
    results[0].judgment.verdict = Verdict::supported;
    results[1].judgment.verdict = Verdict::needsReview;
    results[2].judgment.verdict = Verdict::needsReview;
    results[3].judgment.verdict = Verdict::notFound;
    results[4].judgment.verdict = Verdict::unverifiable;
    EXPECT_EQ(Counts::of(results), (Counts{1, 2, 1, 1}));
    EXPECT_EQ(Counts::of(std::vector<CheckResult>{}), (Counts{0, 0, 0, 0}));
}

// Each JSON form is exactly the four named integer keys; a missing key or a non-integer value
// throws JsonError.
TEST(TrailSummaryCounts, JSONFormRequiresAllFourKeys) {
    const Counts counts{1, 2, 3, 4};
    EXPECT_EQ(toJSON(counts),
              QuorlatSupport::parseJson(R"({"supported": 1, "needs_review": 2, "not_found": 3, "unverifiable": 4})"));
    EXPECT_EQ(QuorlatSupport::fromJSON<Counts>(toJSON(counts)), counts);
    const Decisions decisions{1, 2, 3, 4};
    EXPECT_EQ(toJSON(decisions),
              QuorlatSupport::parseJson(R"({"accepted": 1, "rejected": 2, "pending": 3, "carried": 4})"));
    EXPECT_EQ(QuorlatSupport::fromJSON<Decisions>(toJSON(decisions)), decisions);
    EXPECT_THROW(QuorlatSupport::fromJSON<Counts>(
                     QuorlatSupport::parseJson(R"({"supported": 1, "needs_review": 0, "not_found": 0})")),
                 QuorlatSupport::JsonError);
    EXPECT_THROW(QuorlatSupport::fromJSON<Decisions>(
                     QuorlatSupport::parseJson(R"({"accepted": 1, "rejected": 0, "pending": 0.5, "carried": 0})")),
                 QuorlatSupport::JsonError);
}

}  // namespace
