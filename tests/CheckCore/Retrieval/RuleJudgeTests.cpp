// The rule judge's verdicts, issues, confidences and signals, and the
// claim-signal checks behind them.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CheckCore/CheckCoreJSON.h"
#include "CheckCore/Retrieval/ClaimSignals.h"
#include "CheckCore/Retrieval/RuleJudge.h"
#include "QuorlatSupport/Cancellation.h"
#include "RetrievalFixtures.h"

using namespace CheckCore;
using namespace CheckCoreTest;

namespace {

// Builds a candidate with its score fixed at 1, so the judge's outcome turns on coverage, matched
// numbers and the paragraph's index and page, which the neighbourhood check compares.
Candidate candidate(double coverage, std::string text, std::vector<std::string> matched = {}, std::int64_t index = 0,
                    std::int64_t page = 1, std::string key = "k") {
    Candidate c;
    c.key = std::move(key);
    c.paragraph = paragraph(index, std::move(text), page);
    c.score = 1;
    c.coverage = coverage;
    c.matchedNumbers = std::move(matched);
    return c;
}

// Text and source text are the same, and the claim cites one work under the key "k" that the
// candidates carry.
Claim claim(std::string text) {
    Claim c;
    c.text = text;
    c.sourceText = std::move(text);
    c.works.push_back(CitedWork{"k", std::nullopt, std::nullopt});
    return c;
}

// A claim with no numbers, strong terms, hedges or negation.
const std::string plain = "Sleep loss reduces recall in adults.";

}  // namespace

TEST(RuleJudge, NoCandidatesIsNotFoundWithLowOverlap) {
    for (bool hedges : {true, false}) {
        // The first two arguments are coverage thresholds (0.62 for supported, 0.4 for review),
        // the third switches the stronger-wording rule and the fourth the hedge rule.
        RuleJudge judge(0.62, 0.4, true, hedges);
        Judgment j = judge.judge(claim(plain), {}, {});
        EXPECT_EQ(j.verdict, Verdict::notFound);
        // With no candidates the verdict is notFound, with lowOverlap, no evidence and a fixed
        // confidence of 0.5.
        EXPECT_EQ(j.issues, std::vector<Issue>{Issue::lowOverlap});
        EXPECT_FALSE(j.evidence.has_value());
        EXPECT_EQ(j.confidence, 0.5);
        EXPECT_EQ(j.engine, "rule");
        ASSERT_TRUE(j.method.has_value());
        // The method reports 3 rules with the hedge rule on and 1 with it off.
        EXPECT_EQ(j.method->rules, hedges ? 3 : 1);
        EXPECT_FALSE(j.method->model.has_value());
        EXPECT_FALSE(j.signals.has_value());
        EXPECT_FALSE(j.reused);
    }
}

TEST(RuleJudge, VerdictsIssuesAndConfidences) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // paperWith12 holds 12% in a passage; paperWithout holds no number. Passed as papers, they
    // decide how a number the candidates miss is judged.
    PaperIndex paperWith12("k", paper({"Recall fell 12% in adults.", "Other text entirely."}));
    PaperIndex paperWithout("k", paper({"Recall fell in adults.", "Other text entirely."}));
    struct Case {
        const char* name;
        std::string claimText;
        std::vector<Candidate> candidates;
        std::vector<PaperIndex> papers;
        bool wording = true, hedges = true;
        Verdict verdict;
        std::vector<Issue> issues;
        double confidence;
        std::vector<std::string> missing = {}, strong = {};
        bool hedgeSignal = false;
    };
    // A claim with one number, for the number rules.
    const std::string claim12 = "Recall fell 12% in adults.";
    const std::string grid = "grid provides high-level functions which create complete plots";
    // grid and gridNot differ only by "does not", for the negation rules.
    const std::string gridNot = "grid does not provide high-level functions which create complete plots";
    // Supported confidence rises from 0.5 at the support threshold by 1.5 per unit of coverage and
    // is capped at 1: 0.5 + 1.5 × (0.8 − 0.62) = 0.77, while 0.96 would give 1.01. Every
    // needsReview case expects 0.4. notFound confidence grows as coverage falls: 0.8 at 0.2, 0.95
    // at 0.1, 1.0 at 0 or NaN, and 0.35 for a middle-band claim whose number no paper holds.
    const Case cases[] = {
        {"at the support threshold", plain, {candidate(0.62, plain)}, {}, true, true, Verdict::supported, {}, 0.5},
        {"well covered", plain, {candidate(0.8, plain)}, {}, true, true, Verdict::supported, {}, 0.77},
        {"capped", plain, {candidate(0.96, plain)}, {}, true, true, Verdict::supported, {}, 1.0},
        {"at the review threshold",
         plain,
         {candidate(0.4, plain)},
         {},
         true,
         true,
         Verdict::needsReview,
         {Issue::lowOverlap},
         0.4},
        {"low coverage", plain, {candidate(0.1, plain)}, {}, true, true, Verdict::notFound, {Issue::lowOverlap}, 0.95},
        {"no coverage", plain, {candidate(0, plain)}, {}, true, true, Verdict::notFound, {Issue::lowOverlap}, 1.0},
        {"coverage not a number",
         plain,
         {candidate(nan, plain)},
         {},
         true,
         true,
         Verdict::notFound,
         {Issue::lowOverlap},
         1.0},
        {"number matched in the top passage",
         claim12,
         {candidate(0.8, claim12, {"12%"})},
         {},
         true,
         true,
         Verdict::supported,
         {},
         0.77},
        {"number matched in a neighbouring paragraph",
         claim12,
         {candidate(0.8, claim12), candidate(0.5, "Recall 12%.", {"12%"}, 1)},
         {},
         true,
         true,
         Verdict::supported,
         {},
         0.77},
        {"number only two paragraphs away",
         claim12,
         {candidate(0.8, claim12), candidate(0.5, "Recall 12%.", {"12%"}, 2)},
         {paperWith12},
         true,
         true,
         Verdict::needsReview,
         {Issue::numberMismatch},
         0.4,
         {"12%"}},
        {"number in a neighbour on another page",
         claim12,
         {candidate(0.8, claim12), candidate(0.5, "Recall 12%.", {"12%"}, 1, 2)},
         {paperWith12},
         true,
         true,
         Verdict::needsReview,
         {Issue::numberMismatch},
         0.4,
         {"12%"}},
        {"middle band, number elsewhere in the paper",
         claim12,
         {candidate(0.5, "Recall fell in adults.")},
         {paperWith12},
         true,
         true,
         Verdict::needsReview,
         {Issue::lowOverlap, Issue::numberMismatch},
         0.4,
         {"12%"}},
        {"middle band, number in no paper",
         claim12,
         {candidate(0.5, "Recall fell in adults.")},
         {paperWithout},
         true,
         true,
         Verdict::notFound,
         {Issue::lowOverlap, Issue::numberMismatch},
         0.35,
         {"12%"}},
        {"middle band, no papers at all",
         claim12,
         {candidate(0.5, "Recall fell in adults.")},
         {},
         true,
         true,
         Verdict::notFound,
         {Issue::lowOverlap, Issue::numberMismatch},
         0.35,
         {"12%"}},
        {"support band, number in no paper",
         claim12,
         {candidate(0.7, "Recall fell in adults.")},
         {paperWithout},
         true,
         true,
         Verdict::needsReview,
         {Issue::numberMismatch},
         0.4,
         {"12%"}},
        {"low band, number missing",
         claim12,
         {candidate(0.2, "Recall fell in adults.")},
         {paperWith12},
         true,
         true,
         Verdict::notFound,
         {Issue::lowOverlap, Issue::numberMismatch},
         0.8,
         {"12%"}},
        {"numbers written as words are never missing",
         "Recall fell in five adults.",
         {candidate(0.8, "Recall fell in adults.")},
         {},
         true,
         true,
         Verdict::supported,
         {},
         0.77},
        {"strong term",
         "Sleep loss proves a recall deficit.",
         {candidate(0.8, "Sleep loss and a recall deficit.")},
         {},
         true,
         true,
         Verdict::needsReview,
         {Issue::strongerWording},
         0.4,
         {},
         {"proves"}},
        {"strong term, wording check off",
         "Sleep loss proves a recall deficit.",
         {candidate(0.8, "Sleep loss and a recall deficit.")},
         {},
         false,
         true,
         Verdict::supported,
         {},
         0.77,
         {},
         {"proves"}},
        {"strong term and dropped hedge",
         "Sleep loss always demonstrates a recall deficit.",
         {candidate(0.8, "Sleep loss suggests a recall deficit.")},
         {},
         true,
         true,
         Verdict::needsReview,
         {Issue::strongerWording, Issue::hedgeRemoved},
         0.4,
         {},
         {"always"},
         true},
        {"dropped hedge, middle band",
         "Sleep loss demonstrates a recall deficit.",
         {candidate(0.5, "Sleep loss suggests a recall deficit.")},
         {},
         true,
         true,
         Verdict::needsReview,
         {Issue::lowOverlap, Issue::hedgeRemoved},
         0.4,
         {},
         {},
         true},
        {"dropped hedge, not found",
         "Sleep loss demonstrates a recall deficit.",
         {candidate(0.2, "Sleep loss suggests a recall deficit.")},
         {},
         true,
         true,
         Verdict::notFound,
         {Issue::lowOverlap},
         0.8,
         {},
         {},
         true},
        {"dropped hedge, hedge rule off",
         "Sleep loss demonstrates a recall deficit.",
         {candidate(0.8, "Sleep loss suggests a recall deficit.")},
         {},
         true,
         false,
         Verdict::supported,
         {},
         0.77},
        {"\"all\" is a whole token; \"best\" is reported",
         "The allowed method is best.",
         {candidate(0.8, "The allowed method.")},
         {},
         true,
         true,
         Verdict::needsReview,
         {Issue::strongerWording},
         0.4,
         {},
         {"best"}},
        {"the passage negates the claim",
         grid,
         {candidate(1.0, gridNot)},
         {},
         true,
         true,
         Verdict::needsReview,
         {Issue::negationMismatch},
         0.4},
        {"the passage negates the claim, middle band",
         grid,
         {candidate(0.5, gridNot)},
         {},
         true,
         true,
         Verdict::needsReview,
         {Issue::lowOverlap, Issue::negationMismatch},
         0.4},
        {"the passage negates the claim, not found",
         grid,
         {candidate(0.2, gridNot)},
         {},
         true,
         true,
         Verdict::notFound,
         {Issue::lowOverlap},
         0.8},
        {"strong term and a negated passage",
         "Grid always provides high-level functions.",
         {candidate(0.8, gridNot)},
         {},
         true,
         true,
         Verdict::needsReview,
         {Issue::strongerWording, Issue::negationMismatch},
         0.4,
         {},
         {"always"}},
        {"both negated", gridNot, {candidate(0.8, gridNot)}, {}, true, true, Verdict::supported, {}, 0.77},
    };
    // A claim number counts as found when the top candidate or one on the adjacent paragraph index
    // of the same page matched it; two indices away or another page adds numberMismatch. In the
    // support band that gives needsReview either way; in the middle band it gives needsReview if a
    // paper holds the number and notFound if none does. Numbers written as words are never
    // checked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuleJudge judge(0.62, 0.4, c.wording, c.hedges);
        // A strong term the passage lacks adds strongerWording and turns supported into
        // needsReview; with the wording switch off the verdict stays supported, but the term is
        // still reported. A dropped hedge adds hedgeRemoved in the support and middle bands only.
        Judgment j = judge.judge(claim(c.claimText), c.candidates, c.papers);
        EXPECT_EQ(j.verdict, c.verdict);
        // Issues keep a fixed order: lowOverlap first, then strongerWording, then number, hedge or
        // negation issues. A negated passage adds negationMismatch in the support and middle
        // bands, but not below the review threshold.
        EXPECT_EQ(j.issues, c.issues);
        EXPECT_NEAR(j.confidence, c.confidence, 1e-12);
        ASSERT_TRUE(j.evidence.has_value());
        // In every case the evidence is the first candidate's paragraph, whatever the verdict.
        EXPECT_EQ(j.evidence->paragraph, c.candidates.front().paragraph);
        EXPECT_EQ(j.method->rules, c.hedges ? 3 : 1);
        // Signals exist only when a number is missing, a strong term is found or a hedge was
        // dropped; negation alone records none.
        bool anySignal = !c.missing.empty() || !c.strong.empty() || c.hedgeSignal;
        ASSERT_EQ(j.signals.has_value(), anySignal);
        if (j.signals) {
            EXPECT_EQ(j.signals->missingNumbers, c.missing);
            EXPECT_EQ(j.signals->strongerWording, c.strong);
            EXPECT_EQ(j.signals->hedge.has_value(), c.hedgeSignal);
        }
        // The judgment always serialises: no NaN ever reaches it.
        if (!std::isnan(c.candidates.front().coverage)) {
            EXPECT_NO_THROW(toJSON(j));
        }
    }
}

TEST(RuleJudge, TheThresholdsNeedNotBeOrdered) {
    // The support threshold 0.3 lies below the review threshold 0.6; coverage 0.45 is still
    // supported, with 0.5 + 1.5 × (0.45 − 0.3) = 0.725.
    RuleJudge judge(0.3, 0.6, true, true);
    Judgment j = judge.judge(claim(plain), {candidate(0.45, plain)}, {});
    EXPECT_EQ(j.verdict, Verdict::supported);
    EXPECT_NEAR(j.confidence, 0.725, 1e-12);
}

TEST(RuleJudge, CancellationPropagates) {
    RuleJudge judge(0.62, 0.4, true, true);
    std::stop_source stop;
    stop.request_stop();
    // A stop requested before the call makes judge throw Cancelled.
    EXPECT_THROW(judge.judge(claim(plain), {candidate(0.8, plain)}, {}, stop.get_token()), QuorlatSupport::Cancelled);
    Judge& asJudge = judge;
    // Through the Judge base, the fourth argument is nullopt, and cancellation still applies with
    // no candidates.
    EXPECT_THROW(asJudge.judge(claim(plain), {}, {}, std::nullopt, stop.get_token()), QuorlatSupport::Cancelled);
    // The rule judge yields no prompt hash.
    EXPECT_FALSE(asJudge.promptHash(claim(plain), {}, {}).has_value());
}

TEST(ClaimSignals, StrongerWordingMatchesWholeTokensAndCJKAnywhere) {
    struct Case {
        const char* claim;
        const char* evidence;
        std::vector<std::string> terms;
    };
    // Terms match as whole tokens ("Allowed" holds no "all"), phrases such as "no other" match as
    // a whole, CJK terms match anywhere, and a term the evidence also uses is not reported; the
    // expected lists are alphabetical, not in claim order.
    const Case cases[] = {
        {"It always works for all.", "It works.", {"all", "always"}},
        {"It always works.", "It always works.", {}},
        {"Allowed everywhere.", "Nothing.", {}},
        {"No other method did.", "Another method did.", {"no other"}},
        {"It outperforms all baselines.", "It beats baselines.", {"all", "outperforms all"}},
        {"これは必ず起こる。", "これは起こる。", {"必ず"}},
        {"", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ClaimSignals::strongerWording(c.claim, c.evidence), c.terms) << c.claim;
    // The strong-term list holds 43 entries.
    EXPECT_EQ(ClaimSignals::strongTerms().size(), 43u);
}

TEST(ClaimSignals, NegationDiffersAroundTheSharedWords) {
    struct Case {
        const char* claim;
        const char* evidence;
        bool differs;
    };
    // Negation counts when one text negates a word both texts share, in the same sentence and
    // clause: "not", "n't" (typographic apostrophe too), "won't", "never", "neither … nor",
    // "without", "cannot", "fails to" and "no" all count. "not only" does not, nor does a negation
    // of words the claim lacks.
    const Case cases[] = {
        // One of the two negates what both talk about.
        {"grid provides high-level functions which create complete plots",
         "grid does not provide high-level functions which create complete plots", true},
        {"The database stores user preferences.", "The database does NOT store user preferences.", true},
        {"Grid does not provide high-level functions.", "Grid provides high-level functions for complete plots.", true},
        {"The package supports Windows.", "The package doesn't support Windows.", true},
        {"The package supports Windows.", "The package doesn\u2019t support Windows.", true},
        {"The package supports Windows.", "The package won't run on Windows.", true},
        {"Sleep loss reduces recall in adults.", "Sleep loss never reduces recall in adults.", true},
        {"The stemmer handles Chinese text.", "Neither the tokenizer nor the stemmer handles Chinese text.", true},
        {"The model converges with warm-up.", "The model converges without warm-up.", true},
        {"The parser reads encrypted files.", "The parser cannot read encrypted files.", true},
        {"The screening detects small tumours.", "The screening fails to detect small tumours.", true},
        {"Caffeine has a significant effect on memory.", "No significant effect of caffeine on memory was found.",
         true},
        // Both negate something, but only the passage negates "bound".
        {"There is no scatterplot object; the components are bound together.",
         "There is no scatterplot object to save; the components are not bound together.", true},
        // Both negated, or neither.
        {"grid doesn't provide high-level functions which create complete plots",
         "grid does not provide high-level functions which create complete plots", false},
        {"grid provides high-level functions", "grid provides high-level functions which create complete plots", false},
        // A negation elsewhere: another sentence of a long passage, another
        // clause, words the claim does not use, or "not only".
        {"The database stores user preferences.",
         "The database stores user preferences in a local file. It does not encrypt that file. Backups are not "
         "made automatically. No network access is needed.",
         false},
        {"The database stores user preferences.",
         "Although it does not run on Windows, the database stores user preferences.", false},
        {"The database stores user preferences.", "The database stores user preferences but no passwords.", false},
        {"grid provides high-level functions", "grid not only provides high-level functions but also viewports.",
         false},
        // A shared word the passage also states plainly is not negated by it
        // (the splitter keeps "... output. grid does not ..." as one sentence).
        {"grid is a low-level graphics system which provides a great deal of control",
         "grid is a low-level graphics system which provides a great deal of control and flexibility in the "
         "appearance and arrangement of graphical output. grid does not provide high-level functions which create "
         "complete plots.",
         false},
        {"Nothing shared here.", "The parser cannot read encrypted files.", false},
        {"", "", false},
    };
    // Texts that share no words, including two empty ones, never differ.
    for (const auto& c : cases)
        EXPECT_EQ(ClaimSignals::negationDiffers(c.claim, c.evidence), c.differs) << c.claim << " | " << c.evidence;
}

TEST(ClaimSignals, MissingNumbersAgainstPassagesAndPapers) {
    // The two passages sit at paragraph indices 5 and 9.
    std::vector<Candidate> passages{candidate(0.5, "a", {"12%"}, 5), candidate(0.5, "b", {"3.1"}, 9)};
    // Each claim number is tested against the matchedNumbers of every given passage: 12% and 3.1
    // are matched, 7 is not, and "five" is no number mention.
    auto missing = ClaimSignals::missingNumbersInPassages("Rates of 12% and 3.1 and 7 and five.", passages);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].raw, "7");
    EXPECT_EQ(ClaimSignals::missingNumbersInPassages("Only five.", passages).size(), 0u);
    // With no passages every claim number is missing.
    EXPECT_EQ(ClaimSignals::missingNumbersInPassages("Rates of 12%.", {}).size(), 1u);
    // The neighbourhood form ignores the second passage (four paragraphs away).
    auto near = ClaimSignals::missingNumbers("Rates of 12% and 3.1.", passages);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].raw, "3.1");

    PaperIndex first("a", paper({"Recall was 3.14 overall."}));
    PaperIndex second("b", paper({"Rates of 0.12 were seen."}));
    auto mentions = Numbers::mentions("We saw 3.1 and 12% and 99.");
    // Mentions are checked against the numbers of whole papers under the query-number rule: 3.1
    // matches 3.14 and 12% matches 0.12, so only 99 remains.
    auto unmatched = ClaimSignals::unmatchedNumbers(mentions, {first, second});
    ASSERT_EQ(unmatched.size(), 1u);
    EXPECT_EQ(unmatched[0].raw, "99");
    // With no papers every mention is unmatched.
    EXPECT_EQ(ClaimSignals::unmatchedNumbers(mentions, {}).size(), 3u);
}
