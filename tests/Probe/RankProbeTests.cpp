/*
 * Runs the probe's rank subcommand on a fixture paper and checks the JSON it prints: ranked
 * paragraph candidates for a claim, plus a judgment from the rule engine. Every test goes through
 * rank(), so standard error is dropped and only the JSON on standard output is parsed. A found
 * claim, an unmatched claim and bad arguments are covered, with exit status 0 for a result and 2
 * for a usage error.
 */
#include <gtest/gtest.h>

#include "QuorlatSupport/Json.h"
#include "tests/Support/ProbeRunner.h"

using ProbeRunner::quote;
using ProbeRunner::run;

namespace {

// The arguments are pasted into the shell line as they are, so callers must wrap any value with
// quote(); standard error goes to /dev/null so r.out holds only the JSON.
ProbeRunner::Result rank(const std::string& arguments) {
    return run(quote(ProbeRunner::probePath()) + " rank " + arguments + " 2>/dev/null");
}

const std::string paperFile = QUORLAT_SOURCE_DIR "/tests/fixtures/retrieval/sleep-paper.txt";

}  // namespace

TEST(ProbeRank, PrintsRankedCandidatesAndTheRuleJudgment) {
    auto r = rank("--paper " + quote(paperFile) + " --claim " +
                  quote("Sleep deprivation always impairs memory, reducing recall by 12%."));
    ASSERT_EQ(r.status, 0);
    QuorlatSupport::Json out = QuorlatSupport::parseJson(r.out);
    ASSERT_TRUE(out.is_object());
    const auto& candidates = out["candidates"];
    // Both paragraphs of the fixture come back for this claim, ranked: index 0 first, then index
    // 1.
    ASSERT_EQ(candidates.size(), 2u);
    // Paragraphs are the blank-line separated blocks, lines joined by spaces.
    EXPECT_EQ(candidates[0]["paragraph"]["index"], 0);
    EXPECT_EQ(candidates[0]["paragraph"]["text"],
              "Sleep deprivation impairs memory consolidation. In our experiments, participants who slept less "
              "than six hours recalled 12% fewer words.");
    // The "12%" of the claim also appears in paragraph 0, so it is listed as a matched number.
    EXPECT_EQ(candidates[0]["matchedNumbers"], QuorlatSupport::Json::array({"12%"}));
    EXPECT_EQ(candidates[1]["paragraph"]["index"], 1);
    const auto& judgment = out["judgment"];
    EXPECT_EQ(judgment["verdict"], "needs_review");
    EXPECT_EQ(judgment["issues"], QuorlatSupport::Json::array({"stronger_wording", "hedge_removed"}));
    EXPECT_EQ(judgment["engine"], "rule");
    EXPECT_EQ(judgment["method"]["rules"], 3);
    EXPECT_EQ(judgment["signals"]["stronger_wording"], QuorlatSupport::Json::array({"always"}));
    EXPECT_EQ(judgment["signals"]["hedge"]["evidence_terms"], QuorlatSupport::Json::array({"in our experiments"}));
    // The judgment's evidence is the whole top candidate object, not just its paragraph.
    EXPECT_EQ(judgment["evidence"], candidates[0]);
}

TEST(ProbeRank, AClaimWithoutMatchIsNotFound) {
    auto r = rank("--paper " + quote(paperFile) + " --claim " + quote("Quantum chromodynamics explains quarks."));
    ASSERT_EQ(r.status, 0);
    QuorlatSupport::Json out = QuorlatSupport::parseJson(r.out);
    EXPECT_TRUE(out["candidates"].empty());
    EXPECT_EQ(out["judgment"]["verdict"], "not_found");
    // Even with no candidates the confidence is exactly 0.5, compared as a double.
    EXPECT_EQ(out["judgment"]["confidence"], 0.5);
}

TEST(ProbeRank, BadArgumentsAreUsageErrors) {
    EXPECT_EQ(rank("--paper " + quote(paperFile)).status, 2);
    EXPECT_EQ(rank("--claim x").status, 2);
    // An unreadable paper also exits with 2 here, the same as a missing option.
    EXPECT_EQ(rank("--paper /nonexistent/file --claim x").status, 2);
}
