/*
 * Checks how Golden::compare reports the differences between a stored expectation set and a
 * freshly computed one. It also covers how numbers are rendered, how long claim texts are cut, and
 * how verify and writeExpected use expected.json in a scratch folder. The helpers build one
 * baseline Expected with a single case and a four-claim manuscript. Each test copies that baseline
 * twice, alters one side and matches the emitted lines against an exact ordered list. A fresh case
 * or manuscript that the stored set does not name produces no line.
 */
#include <functional>

#include <gtest/gtest.h>

#include "CheckCore/Golden/Golden.h"
#include "GoldenTesting.h"
#include "QuorlatSupport/Json.h"

using CheckCore::Golden;
using Lines = std::vector<std::string>;

namespace {

// The page is fixed at 1 and there are no matched numbers. The default coverage, 0.5, is the
// number that candidate lines print, so a change to the score alone still shows 0.5 on both sides.
Golden::ExpectedCandidate candidate(std::string key, std::int64_t paragraph, double coverage = 0.5,
                                    double score = 1.5) {
    return Golden::ExpectedCandidate{std::move(key), 1, paragraph, score, coverage, {}};
}

// Baseline case c1 has three candidates x, y and z on paragraphs 0 to 2 and one hybrid entry for
// x. Every optional field is set, so resetting any of them on either side can show up as a
// difference.
Golden::ExpectedCase baseCase() {
    Golden::ExpectedCase c;
    c.id = "c1";
    c.claimHash = "sha256:11";
    c.candidates = {candidate("x", 0), candidate("y", 1), candidate("z", 2)};
    // The last value, 0.75, is the fused score that hybrid lines print; the 0.25 before it never
    // appears in output.
    c.hybrid = std::vector<Golden::ExpectedHybrid>{{"x", 1, 0, 0.25, 0.75}};
    c.candidatesHash = "sha256:22";
    c.ruleVerdict = "needs_review";
    c.ruleIssues = {"low_overlap"};
    c.inputHash = "sha256:33";
    c.prompt = "the prompt";
    return c;
}

Golden::ExpectedManuscript baseManuscript() {
    Golden::ExpectedManuscript m;
    m.file = "m.md";
    for (int i = 0; i < 4; ++i)
        m.claims.push_back(
            {"Claim " + std::to_string(i) + ".", {"k"}, "sha256:4" + std::to_string(i), i + 1, std::nullopt});
    return m;
}

// The baseline leaves version and rulesVersion at their defaults. The rules-version row then shows
// the fresh default as 3.
Golden::Expected base() {
    Golden::Expected e;
    e.prompt = "paraphrase-1/verdict-first+hedge-1";
    e.cases = {baseCase()};
    e.manuscripts = {baseManuscript()};
    return e;
}

}  // namespace

// Each row changes the fresh result (or the stored one) and names the lines
// the comparison must give, in order.
TEST(GoldenCompare, DifferencesGiveTheirLinesInOrder) {
    // One scenario: a label for the trace, a change applied to the stored and fresh copies, and
    // the exact lines compare must return.
    struct Row {
        const char* what;
        std::function<void(Golden::Expected& stored, Golden::Expected& fresh)> change;
        Lines lines;
    };
    const std::vector<Row> rows = {
        {"identical", [](auto&, auto&) {}, {}},
        {"rules version", [](auto& s, auto&) { s.rulesVersion = 2; }, {"rules_version 2 \u2192 3"}},
        {"file version is not compared", [](auto& s, auto&) { s.version = 7; }, {}},
        {"prompt identifier",
         [](auto&, auto& f) { f.prompt = "strict-1/reason-first"; },
         {"prompt paraphrase-1/verdict-first+hedge-1 \u2192 strict-1/reason-first"}},
        {"case gone", [](auto&, auto& f) { f.cases.clear(); }, {"c1: missing"}},
        {"new fresh case", [](auto&, auto& f) { f.cases.push_back(baseCase()), f.cases.back().id = "new"; }, {}},
        {"claim hash", [](auto&, auto& f) { f.cases[0].claimHash = "sha256:99"; }, {"c1: claim_hash"}},
        {"fewer candidates", [](auto&, auto& f) { f.cases[0].candidates.pop_back(); }, {"c1: candidates 3 \u2192 2"}},
        {"fewer candidates and the second differs",
         [](auto&, auto& f) {
             // With z dropped, the count line comes first. The pairs are still compared up to the
             // shorter length, so y at index 1 yields the second line.
             f.cases[0].candidates.pop_back();
             f.cases[0].candidates[1].paragraph = 9;
         },
         {"c1: candidates 3 \u2192 2", "c1: candidate y p.1 \u00b61 0.5 \u2192 y p.1 \u00b69 0.5"}},
        {"two pairs differ, one line",
         [](auto&, auto& f) {
             // Both index 0 and index 2 differ, yet only the first differing pair is reported for
             // a case's candidate list.
             f.cases[0].candidates[0].key = "q";
             f.cases[0].candidates[2].key = "r";
         },
         {"c1: candidate x p.1 \u00b60 0.5 \u2192 q p.1 \u00b60 0.5"}},
        {"coverage within tolerance", [](auto&, auto& f) { f.cases[0].candidates[0].coverage += 0.0000005; }, {}},
        {"coverage beyond tolerance",
         [](auto&, auto& f) { f.cases[0].candidates[0].coverage = 0.500002; },
         {"c1: candidate x p.1 \u00b60 0.5 \u2192 x p.1 \u00b60 0.500002"}},
        {"score within tolerance", [](auto&, auto& f) { f.cases[0].candidates[0].score += 0.00005; }, {}},
        {"score beyond tolerance shows the coverages",
         [](auto&, auto& f) { f.cases[0].candidates[0].score += 0.0002; },
         {"c1: candidate x p.1 \u00b60 0.5 \u2192 x p.1 \u00b60 0.5"}},
        {"matched numbers",
         [](auto&, auto& f) { f.cases[0].candidates[1].numbers = {"12%"}; },
         {"c1: candidate y p.1 \u00b61 0.5 \u2192 y p.1 \u00b61 0.5"}},
        {"stored hybrid absent, fresh empty",
         [](auto& s, auto& f) {
             // An absent stored hybrid and an empty fresh one count as equal. The next row shows
             // that a fresh absent list against one stored entry reports the count 1 → 0.
             s.cases[0].hybrid.reset();
             f.cases[0].hybrid = std::vector<Golden::ExpectedHybrid>{};
         },
         {}},
        {"hybrid count", [](auto&, auto& f) { f.cases[0].hybrid.reset(); }, {"c1: hybrid 1 \u2192 0"}},
        {"hybrid fused",
         [](auto&, auto& f) { f.cases[0].hybrid->at(0).fused = 0.00005; },
         {"c1: hybrid x p.1 \u00b60 0.75 \u2192 x p.1 \u00b60 5e-05"}},
        {"hybrid similarity",
         [](auto&, auto& f) { f.cases[0].hybrid->at(0).similarity = 1; },
         {"c1: hybrid x p.1 \u00b60 0.75 \u2192 x p.1 \u00b60 0.75"}},
        {"candidates hash appears", [](auto& s, auto&) { s.cases[0].candidatesHash.reset(); }, {"c1: candidates_hash"}},
        {"issues grow",
         [](auto&, auto& f) {
             // Issues print as a bracketed, comma-separated list of quoted strings next to the
             // verdict.
             f.cases[0].ruleIssues = {"low_overlap", "number_mismatch"};
         },
         {"c1: rule needs_review [\"low_overlap\"] \u2192 needs_review [\"low_overlap\", \"number_mismatch\"]"}},
        {"verdict changes, no issues",
         [](auto&, auto& f) {
             // An empty issue list prints as [].
             f.cases[0].ruleVerdict = "supported";
             f.cases[0].ruleIssues = {};
         },
         {"c1: rule needs_review [\"low_overlap\"] \u2192 supported []"}},
        {"signals appear",
         [](auto&, auto& f) {
             // Signals are compared, but the line names only the field and shows neither value.
             f.cases[0].signals = CheckCore::JudgmentSignals{};
             f.cases[0].signals->missingNumbers = {"25%"};
         },
         {"c1: signals"}},
        {"input hash", [](auto&, auto& f) { f.cases[0].inputHash = "sha256:34"; }, {"c1: input_hash (prompt differs)"}},
        {"prompt text alone is not compared", [](auto&, auto& f) { f.cases[0].prompt = "another"; }, {}},
        {"manuscript gone", [](auto&, auto& f) { f.manuscripts.clear(); }, {"m.md: missing"}},
        {"claim count", [](auto&, auto& f) { f.manuscripts[0].claims.pop_back(); }, {"m.md: claims 4 \u2192 3"}},
        {"claims 0 and 3 changed",
         [](auto&, auto& f) {
             // Only claim text is printed, so the page-only change at #3 shows the same text on
             // both sides. Each changed claim gets its own line, indexed by its position.
             f.manuscripts[0].claims[0].text = "Changed 0.";
             f.manuscripts[0].claims[3].page = 2;
         },
         {"m.md #0: Claim 0. \u2192 Changed 0.", "m.md #3: Claim 3. \u2192 Claim 3."}},
        {"canonically equivalent texts are equal",
         [](auto& s, auto& f) {
             // A precomposed é and an e followed by a combining acute differ in bytes but compare
             // as equal claim texts.
             s.manuscripts[0].claims[0].text = "Caf\u00e9.";
             f.manuscripts[0].claims[0].text = "Cafe\u0301.";
         },
         {}},
        {"everything in order",
         [](auto& s, auto& f) {
             // The expected list fixes the order of the output: the rules version, then the
             // prompt, then the case lines, then the manuscript lines. A fresh inputHash that was
             // reset still reports input_hash, and a change to the keys alone shows as a text
             // line.
             s.rulesVersion = 2;
             f.prompt = "p";
             f.cases[0].claimHash = "h";
             f.cases[0].inputHash.reset();
             f.manuscripts[0].claims[1].keys = {"other"};
         },
         {"rules_version 2 \u2192 3", "prompt paraphrase-1/verdict-first+hedge-1 \u2192 p", "c1: claim_hash",
          "c1: input_hash (prompt differs)", "m.md #1: Claim 1. \u2192 Claim 1."}},
    };
    // Each row starts from two new copies of base, so no row's change leaks into the next.
    // SCOPED_TRACE names the failing row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Golden::Expected stored = base();
        Golden::Expected fresh = base();
        row.change(stored, fresh);
        EXPECT_EQ(Golden::compare(stored, fresh), row.lines);
    }
}

// Fresh holds a second c1 with another claim hash and a second m.md with no claims. No lines
// result, so only the first fresh entry under each name is compared.
TEST(GoldenCompare, DuplicateFreshNamesLetTheFirstWin) {
    Golden::Expected stored = base();
    Golden::Expected fresh = base();
    fresh.cases.push_back(baseCase());
    fresh.cases.back().claimHash = "other";
    fresh.manuscripts.push_back(baseManuscript());
    fresh.manuscripts.back().claims.clear();
    EXPECT_TRUE(Golden::compare(stored, fresh).empty());
}

// The stored text is 100 characters and fresh keeps Claim 0. The shown stored side is six rounds,
// 6 × 10 = 60 characters, so the cut counts an e with its combining accent as one character and
// adds no mark.
TEST(GoldenCompare, LongClaimTextsAreCutToSixtyCharacters) {
    Golden::Expected stored = base();
    Golden::Expected fresh = base();
    std::string text;
    for (int i = 0; i < 10; ++i) text += "e\u0301abcdefghi";  // ten characters, eleven code points each round
    stored.manuscripts[0].claims[0].text = text;
    const Lines lines = Golden::compare(stored, fresh);
    ASSERT_EQ(lines.size(), 1u);
    std::string shown;
    for (int i = 0; i < 6; ++i) shown += "e\u0301abcdefghi";
    EXPECT_EQ(lines[0], "m.md #0: " + shown + " \u2192 Claim 0.");
}

// Whole values keep a trailing .0, and a small value such as 0.00005 switches to exponent form
// with a two-digit exponent.
TEST(GoldenCompare, NumbersAreWrittenInTheirShortestForm) {
    EXPECT_EQ(Golden::numberText(1.0), "1.0");
    EXPECT_EQ(Golden::numberText(0.0), "0.0");
    EXPECT_EQ(Golden::numberText(0.333333), "0.333333");
    EXPECT_EQ(Golden::numberText(0.00005), "5e-05");
    EXPECT_EQ(Golden::numberText(-0.25), "-0.25");
}

// Verification reads the stored file before it runs; writing creates it.
TEST(GoldenCompare, VerifyNeedsTheStoredFileAndWritingCreatesIt) {
    // Only cases.json exists at first, so verify fails before running anything. A stored file
    // holding only a version then fails to decode, which gives a JsonError.
    GoldenTest::ScratchFolder folder;
    folder.writeJSON("cases.json",
                     GoldenTest::cases({{{"id", "a"}, {"claim", "Yields rose by 12%."}, {"keys", {"k"}}}}));
    EXPECT_THROW(Golden::verify(folder.root), QuorlatSupport::FailureBase);
    folder.write("expected.json", "{\"version\": 1}");
    EXPECT_THROW(Golden::verify(folder.root), QuorlatSupport::JsonError);

    // writeExpected stores the run result. A case with neither papers nor candidates is judged
    // not_found.
    Golden::writeExpected(folder.root);
    EXPECT_TRUE(Golden::verify(folder.root).empty());
    const auto stored = Golden::readExpected(folder.root / "expected.json");
    ASSERT_EQ(stored.cases.size(), 1u);
    EXPECT_EQ(stored.cases[0].ruleVerdict, "not_found");

    // A changed case shows up; rewriting accepts it.
    folder.writeJSON("cases.json",
                     GoldenTest::cases({{{"id", "b"}, {"claim", "Yields rose by 12%."}, {"keys", {"k"}}}}));
    // The stored case a is no longer produced, so it is reported missing. The new case b alone
    // adds no line.
    EXPECT_EQ(Golden::verify(folder.root), Lines{"a: missing"});
    Golden::writeExpected(folder.root);
    EXPECT_TRUE(Golden::verify(folder.root).empty());
}
