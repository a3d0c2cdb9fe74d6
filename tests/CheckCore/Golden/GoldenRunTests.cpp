/*
 * Checks the golden run. runCase ranks a claim's passages in the named paper texts and runs the
 * rule judge, recording rounded candidates, the hybrid embedding ranking, hashes and the judge
 * prompt. run walks a folder holding cases.json, papers and manuscripts to build a whole Expected.
 * Paper texts are decoded from GoldenTest::paperFile through PaperFile and keyed by name, and a
 * case pairs its keys with those names by position. The tests cover determinism, missing papers,
 * given candidates, the cut to five, the SHA-256 pseudo-embedding, how folder entries are chosen,
 * and failures that leave expected.json untouched.
 */
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "CheckCore/Golden/Golden.h"
#include "CheckCore/Golden/JSONForms.h"
#include "CheckCore/Readers/TextFile.h"
#include "CheckCore/Trail/JSONForms.h"
#include "CheckCore/Trail/Trail.h"
#include "GoldenTesting.h"

using CheckCore::Golden;
using GoldenTest::ScratchFolder;
using nlohmann::json;

namespace {

// Only the first paragraph shares the claim's wording and its 12% figure, so it should rank first.
const std::vector<std::string> fertiliser = {
    "In a three-season field trial on 48 plots, split nitrogen fertilisation increased maize grain yield by 12% "
    "compared with a single application at sowing.",
    "Nitrate leaching was 18% lower under the split nitrogen regime, although the difference varied.",
    "The plots lay on loamy soils in the upper Rhine valley.",
};

// Each list of paragraphs is encoded as a paper file and decoded again, so the texts take the same
// decoding path as papers read from a folder.
Golden::PaperTexts papersOf(const std::map<std::string, std::vector<std::string>>& texts) {
    Golden::PaperTexts out;
    for (const auto& [name, paragraphs] : texts)
        out[name] = QuorlatSupport::fromJSON<Golden::PaperFile>(GoldenTest::paperFile(paragraphs)).text;
    return out;
}

// Leaving papers as nullopt means no paper is named, which differs from naming papers that are
// then not found.
Golden::Case makeCase(std::string claim, std::vector<std::string> keys,
                      std::optional<std::vector<std::string>> papers = std::nullopt) {
    Golden::Case c;
    c.id = "case";
    c.claim = std::move(claim);
    c.keys = std::move(keys);
    c.papers = std::move(papers);
    return c;
}

// All given candidates share key, page, kind, score and coverage, so only index and text tell them
// apart in hashes and prompts.
CheckCore::Candidate givenCandidate(std::int64_t index, std::string text) {
    CheckCore::Candidate c;
    c.key = "k";
    c.paragraph.index = index;
    c.paragraph.page = 1;
    c.paragraph.kind = CheckCore::Paragraph::Kind::body;
    c.paragraph.text = std::move(text);
    c.score = 1;
    c.coverage = 0.9;
    return c;
}

const std::string yieldClaim =
    "Split nitrogen fertilisation increased maize grain yield by 12% compared with a single application.";

}  // namespace

// Key trial is paired with paper fert, so its candidates carry the key rather than the paper name.
TEST(GoldenRun, CaseWithPapersRanksJudgesHashesAndBuildsThePrompt) {
    const auto c = makeCase(yieldClaim, {"trial"}, std::vector<std::string>{"fert"});
    const Golden::ExpectedCase e = Golden::runCase(c, papersOf({{"fert", fertiliser}}));
    EXPECT_EQ(e.claimHash, CheckCore::Trail::inputHash(yieldClaim, {"trial"}));
    ASSERT_FALSE(e.candidates.empty());
    EXPECT_EQ(e.candidates[0].key, "trial");
    EXPECT_EQ(e.candidates[0].paragraph, 0);
    EXPECT_EQ(e.candidates[0].numbers, std::vector<std::string>{"12%"});
    // A value equal to its own rounding shows the run already rounded scores to 4 places and
    // coverages to 6.
    EXPECT_EQ(e.candidates[0].score, Golden::rounded(e.candidates[0].score, 4));
    EXPECT_EQ(e.candidates[0].coverage, Golden::rounded(e.candidates[0].coverage, 6));
    EXPECT_EQ(e.ruleVerdict, "supported");
    ASSERT_TRUE(e.hybrid.has_value());
    EXPECT_FALSE(e.hybrid->empty());
    // Similarities stay within -1 to 1.
    for (const auto& h : *e.hybrid) EXPECT_LE(std::fabs(h.similarity), 1.0);
    ASSERT_TRUE(e.candidatesHash && e.inputHash && e.prompt);
    EXPECT_NE(e.prompt->find(fertiliser[0]), std::string::npos);
    EXPECT_NE(*e.inputHash, *e.candidatesHash);
    // The run is deterministic.
    EXPECT_EQ(Golden::runCase(c, papersOf({{"fert", fertiliser}})), e);
}

TEST(GoldenRun, CaseWithoutPapersOrCandidatesIsJudgedOnNothing) {
    // With no paper named and no candidates, the hybrid list is absent rather than empty, no hash
    // or prompt is made, and the judge gives not_found with low_overlap.
    const Golden::ExpectedCase e = Golden::runCase(makeCase("Any claim here.", {"k"}), {});
    EXPECT_TRUE(e.candidates.empty());
    EXPECT_FALSE(e.hybrid.has_value());
    EXPECT_FALSE(e.candidatesHash || e.inputHash || e.prompt);
    EXPECT_EQ(e.ruleVerdict, "not_found");
    EXPECT_EQ(e.ruleIssues, std::vector<std::string>{"low_overlap"});
}

// Papers named but none in the folder: the embedding ranking ran over no
// paper, so its (empty) list is recorded.
TEST(GoldenRun, PapersThatAreMissingGiveAnEmptyHybridList) {
    // The named paper absent is not among the texts, so the ranking runs but finds nothing.
    const Golden::ExpectedCase e = Golden::runCase(makeCase(yieldClaim, {"trial"}, std::vector<std::string>{"absent"}),
                                                   papersOf({{"fert", fertiliser}}));
    EXPECT_TRUE(e.candidates.empty());
    ASSERT_TRUE(e.hybrid.has_value());
    EXPECT_TRUE(e.hybrid->empty());
    EXPECT_FALSE(e.candidatesHash || e.inputHash || e.prompt);
    // As in a check: no paper, nothing to judge on.
    EXPECT_EQ(e.ruleVerdict, "unverifiable");
    EXPECT_EQ(e.ruleIssues, std::vector<std::string>{"no_pdf"});
    EXPECT_FALSE(e.signals.has_value());
}

// A key whose paper is missing beside one whose paper is there: the claim
// is judged on the paper there is, and the missing one is marked.
TEST(GoldenRun, AKeyWithoutItsPaperIsMarkedAndTheOthersAreJudged) {
    const auto texts = papersOf({{"fert", fertiliser}});
    const Golden::ExpectedCase alone =
        Golden::runCase(makeCase(yieldClaim, {"trial"}, std::vector<std::string>{"fert"}), texts);
    // The second key is paired with a missing paper. The verdict and candidates match the
    // single-key run, and no_pdf is appended after the other issues.
    const Golden::ExpectedCase withMissing =
        Golden::runCase(makeCase(yieldClaim, {"trial", "other"}, std::vector<std::string>{"fert", "absent"}), texts);
    EXPECT_EQ(withMissing.ruleVerdict, alone.ruleVerdict);
    std::vector<std::string> issues = alone.ruleIssues;
    issues.push_back("no_pdf");
    EXPECT_EQ(withMissing.ruleIssues, issues);
    EXPECT_EQ(withMissing.candidates, alone.candidates);
    // Fewer names than keys: the key beyond them has no paper either.
    const Golden::ExpectedCase unnamed =
        Golden::runCase(makeCase(yieldClaim, {"trial", "other"}, std::vector<std::string>{"fert"}), texts);
    EXPECT_EQ(unnamed.ruleIssues, issues);
}

// Given candidates reach the judge as they are (more than five, unsorted);
// they are not recorded as ranked candidates but enter the hashes; the
// prompt shows the first four.
TEST(GoldenRun, GivenCandidatesAreJudgedUncutAndPapersWinOverThem) {
    // Seven candidates with indexes 0 to 6 exceed the cut to five that applies to ranked results.
    std::vector<CheckCore::Candidate> given;
    for (int i = 0; i < 7; ++i) given.push_back(givenCandidate(i, "passage number " + std::to_string(i) + " here"));
    auto c = makeCase("Passage number claims here.", {"k"});
    c.candidates = given;
    const Golden::ExpectedCase e = Golden::runCase(c, {});
    EXPECT_TRUE(e.candidates.empty());
    EXPECT_FALSE(e.hybrid.has_value());
    ASSERT_TRUE(e.candidatesHash && e.prompt && e.inputHash);
    // The hash covers all seven given candidates, not a cut list.
    EXPECT_EQ(*e.candidatesHash, CheckCore::Trail::candidatesHash(given));
    // Passages 0 to 3 appear in the prompt and passage 4 does not, so the prompt holds four.
    EXPECT_NE(e.prompt->find("passage number 3 here"), std::string::npos);
    EXPECT_EQ(e.prompt->find("passage number 4 here"), std::string::npos);

    // Once papers are named, even missing ones, the given candidates are set aside and no
    // candidates hash is recorded.
    c.papers = std::vector<std::string>{"absent"};
    const Golden::ExpectedCase withPapers = Golden::runCase(c, {});
    EXPECT_FALSE(withPapers.candidatesHash.has_value());
}

// Keys and paper names pair by position; the same paper under two keys is
// two indexes; equal sort keys keep the paper order; at most five are kept.
TEST(GoldenRun, KeysPairWithPapersByPositionAndTheMergedListIsCutToFive) {
    // Six paragraphs use the claim's wording and differ only in plot number, so every passage gets
    // the same coverage.
    std::vector<std::string> many;
    for (int i = 0; i < 6; ++i)
        many.push_back("Split nitrogen fertilisation increased maize grain yield in plot " + std::to_string(i) + ".");
    const auto texts = papersOf({{"fert", many}});

    // Keys a and b both pair with fert, giving two indexes, while c has no paper name.
    const Golden::ExpectedCase both =
        Golden::runCase(makeCase("Split nitrogen fertilisation increased maize grain yield.", {"a", "b", "c"},
                                 std::vector<std::string>{"fert", "fert"}),
                        texts);
    // Every passage covers the claim alike, so the stable sort keeps the
    // merged order: the first paper's five, in search order.
    ASSERT_EQ(both.candidates.size(), 5u);
    for (const auto& candidate : both.candidates) {
        EXPECT_EQ(candidate.key, "a");
        EXPECT_EQ(candidate.coverage, both.candidates[0].coverage);
    }
    ASSERT_TRUE(both.hybrid.has_value());
    EXPECT_TRUE(std::any_of(both.hybrid->begin(), both.hybrid->end(), [](const auto& h) { return h.key == "b"; }))
        << "the second key's index takes part in the embedding ranking";
    // Key c has no paper and so takes no part in the embedding ranking.
    EXPECT_TRUE(std::none_of(both.hybrid->begin(), both.hybrid->end(), [](const auto& h) { return h.key == "c"; }));

    // A paper name beyond the last key is not paired with any key.
    const Golden::ExpectedCase extraName =
        Golden::runCase(makeCase("Split nitrogen fertilisation increased maize grain yield.", {"a"},
                                 std::vector<std::string>{"fert", "fert"}),
                        texts);
    for (const auto& candidate : extraName.candidates) EXPECT_EQ(candidate.key, "a");
}

TEST(GoldenRun, PseudoEmbeddingIsFixedBySHA256) {
    const auto v = Golden::pseudoEmbedding("abc");
    ASSERT_EQ(v.size(), 16u);
    // SHA-256("abc") begins ba 78 16 bf: 0xba78 = 47736, 0x16bf = 5823.
    EXPECT_FLOAT_EQ(v[0], 47736.0f / 32767.5f - 1.0f);
    EXPECT_FLOAT_EQ(v[1], 5823.0f / 32767.5f - 1.0f);
    for (float x : v) {
        EXPECT_GE(x, -1.0f);
        EXPECT_LE(x, 1.0f);
    }
    // The same input gives the same vector, and a one-letter change gives a different one.
    EXPECT_EQ(Golden::pseudoEmbedding("abc"), v);
    EXPECT_NE(Golden::pseudoEmbedding("abd"), v);
}

// The embedding query is cut to 1500 characters; ranking and judging use
// the whole claim.
TEST(GoldenRun, LongClaimsStillRunWhole) {
    // The claim grows past 4000 characters, well beyond the cut on the embedding query.
    std::string claim = yieldClaim;
    while (claim.size() < 4000) claim += " Nitrate leaching was lower.";
    const Golden::ExpectedCase e =
        Golden::runCase(makeCase(claim, {"trial"}, std::vector<std::string>{"fert"}), papersOf({{"fert", fertiliser}}));
    ASSERT_TRUE(e.hybrid.has_value());
    EXPECT_FALSE(e.hybrid->empty());
    ASSERT_TRUE(e.prompt.has_value());
    // The prompt holds the full claim, so the judge saw it uncut.
    EXPECT_NE(e.prompt->find(claim), std::string::npos);
}

// With no cases and no other folders, the result still carries version 1, rules version 3 and the
// prompt identifier.
TEST(GoldenRun, EmptyFolderGivesVersionsPromptAndNothingElse) {
    ScratchFolder folder;
    folder.writeJSON("cases.json", GoldenTest::cases(json::array()));
    const Golden::Expected e = Golden::run(folder.root);
    EXPECT_EQ(e.version, 1);
    EXPECT_EQ(e.rulesVersion, 3);
    EXPECT_EQ(e.prompt, "paraphrase-1/verdict-first+hedge-1");
    EXPECT_TRUE(e.cases.empty());
    EXPECT_TRUE(e.manuscripts.empty());
}

// Entries are chosen by their exact ending; manuscripts come in name order.
TEST(GoldenRun, FolderEntriesAreChosenByExactEndingInNameOrder) {
    ScratchFolder folder;
    folder.writeJSON(
        "cases.json",
        GoldenTest::cases({{{"id", "x"}, {"claim", yieldClaim}, {"keys", {"trial"}}, {"papers", {"fert"}}}}));
    // Only the entry ending exactly in .json is read as a paper. fert.json.txt and notes.md are
    // skipped, since reading their non-JSON content would fail the run.
    folder.writeJSON("papers/fert.json", GoldenTest::paperFile(fertiliser));
    folder.write("papers/fert.json.txt", "not json");
    folder.write("papers/notes.md", "not json");
    folder.write("manuscripts/b.md", "Maize yields rose [@trial].\n");
    folder.write("manuscripts/a.md", "Leaching fell [@trial; @other].\n");
    // Manuscript endings are matched case-sensitively, so C.MD is skipped, and paper.pdf is not
    // read.
    folder.write("manuscripts/C.MD", "Ignored [@trial].\n");
    folder.write("manuscripts/paper.pdf", "%PDF-1.4 not read");

    const Golden::Expected e = Golden::run(folder.root);
    ASSERT_EQ(e.cases.size(), 1u);
    EXPECT_FALSE(e.cases[0].candidates.empty());
    ASSERT_EQ(e.manuscripts.size(), 2u);
    // a.md comes before b.md even though b.md was written first.
    EXPECT_EQ(e.manuscripts[0].file, "a.md");
    EXPECT_EQ(e.manuscripts[1].file, "b.md");
    ASSERT_EQ(e.manuscripts[0].claims.size(), 1u);
    const auto& claim = e.manuscripts[0].claims[0];
    // Keys follow the order of the markers inside the citation brackets.
    EXPECT_EQ(claim.keys, (std::vector<std::string>{"trial", "other"}));
    EXPECT_EQ(claim.claimHash, CheckCore::Trail::inputHash(claim.text, claim.keys));
    // Markdown claims carry a line number but no page.
    EXPECT_EQ(claim.line, 1);
    EXPECT_FALSE(claim.page.has_value());
}

// A broken file stops the run with its reading or decoding error, and a
// rewrite then leaves the stored expectations untouched.
TEST(GoldenRun, BrokenFilesFailTheRunAndTheRewriteKeepsTheOldFile) {
    struct Row {
        const char* what;
        const char* file;
        std::string content;
    };
    const std::vector<Row> rows = {
        {"cases not JSON", "cases.json", "{\"cases\": ["},
        {"paper without licence", "papers/p.json",
         R"({"source": "s", "text": {"source": "given", "pageCount": 1, "paragraphs": []}})"},
        {"paper with an unknown paragraph kind", "papers/p.json",
         R"({"source": "s", "license": "l", "text": {"source": "given", "pageCount": 1, "paragraphs": [{"index": 0, "page": 1, "kind": "poem", "text": "t"}]}})"},
        {"manuscript not UTF-8", "manuscripts/m.md", "caf\xe9 [@k].\n"},
        {"PDF input without references", "manuscripts/m.pdf-input.json", R"({"file": "m.pdf", "paragraphs": []})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchFolder folder;
        folder.writeJSON("cases.json", GoldenTest::cases(json::array()));
        // The stored file holds a marker text, so any rewrite would be seen.
        folder.write("expected.json", "stored");
        folder.write(row.file, row.content);
        EXPECT_THROW(Golden::run(folder.root), QuorlatSupport::FailureBase);
        // writeExpected fails on the same input before it replaces anything, and the marker text
        // survives.
        EXPECT_THROW(Golden::writeExpected(folder.root), QuorlatSupport::FailureBase);
        EXPECT_EQ(folder.read("expected.json"), "stored");
    }
    // A folder without cases.json fails the run as well.
    ScratchFolder noCases;
    EXPECT_THROW(Golden::run(noCases.root), QuorlatSupport::FailureBase);
}

// A PDF manuscript input goes through the PDF manuscript parse: numeric and
// author-year markers resolve against its reference list, and the claims are
// listed with their keys, hashes and pages.
TEST(GoldenRun, PDFInputsGiveTheirClaims) {
    ScratchFolder folder;
    folder.writeJSON("cases.json", GoldenTest::cases(json::array()));
    // This paragraph sits on page 2, which the claim taken from it must carry.
    const json first = GoldenTest::paragraph(0, "Yields rose by twelve percent in the trial [1].", 2);
    folder.writeJSON(
        "manuscripts/m.pdf-input.json",
        {{"file", "m.pdf"},
         {"paragraphs", {first, GoldenTest::paragraph(1, "Sleep improves recall, as Smith and Jones (2019) found.")}},
         {"references",
          {{{"key", "ref1"}, {"raw", "[1] A. Author. Yields in a field trial. Journal 3, 2020."}},
           {{"key", "smith2019"},
            {"doi", "10.1000/x"},
            {"raw", "Smith, A. and Jones, B. (2019). Sleep and recall. Memory 4, 1-9."}}}}});
    const Golden::Expected run = Golden::run(folder.root);
    ASSERT_EQ(run.manuscripts.size(), 1u);
    const auto& manuscript = run.manuscripts[0];
    EXPECT_EQ(manuscript.file, "m.pdf");
    ASSERT_EQ(manuscript.claims.size(), 2u);
    EXPECT_EQ(manuscript.claims[0].keys, std::vector<std::string>{"ref1"});
    EXPECT_EQ(manuscript.claims[0].page, 2);
    EXPECT_EQ(manuscript.claims[1].keys, std::vector<std::string>{"smith2019"});
    EXPECT_EQ(manuscript.claims[0].claimHash, CheckCore::Trail::inputHash(manuscript.claims[0].text, {"ref1"}));
}

// The claim hash counts each key once, in no particular order.
TEST(GoldenRun, ClaimHashIgnoresKeyOrderAndRepeats) {
    // Keys a, b, a and keys b, a hash alike, while a alone hashes differently.
    const auto ab = Golden::runCase(makeCase("Yields rose.", {"a", "b", "a"}), {});
    const auto ba = Golden::runCase(makeCase("Yields rose.", {"b", "a"}), {});
    const auto other = Golden::runCase(makeCase("Yields rose.", {"a"}), {});
    EXPECT_EQ(ab.claimHash, ba.claimHash);
    EXPECT_NE(ab.claimHash, other.claimHash);
}
