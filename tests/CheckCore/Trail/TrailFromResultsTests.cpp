// Trail checks from a run's results: the digests (fixed vectors computed
// outside this code base from the hashed texts written out below), the
// quote, check ids and the mapping of one result to one check.

#include <gtest/gtest.h>

#include "CheckCore/Trail/Trail.h"
#include "QuorlatSupport/Unicode.h"
#include "TrailTesting.h"

namespace {

using namespace CheckCore;
using TrailTesting::modelMethod;

// inputHash normalises the claim text, then appends a line feed and the cite keys, sorted,
// distinct and comma-joined, as each hashed field spells out. The first two cases therefore share
// a digest, and an empty key list still leaves the line feed.
TEST(TrailDigests, ClaimHashOfTokensLineFeedAndSortedDistinctKeys) {
    struct Case {
        const char* text;
        std::vector<std::string> keys;
        const char* hashed;  // the text that is hashed, for the reader
        const char* digest;
    };
    const std::vector<Case> cases{
        {"Dropout reduces overfitting in deep networks",
         {"b", "a", "a"},
         "dropout reduces overfitting in deep networks\na,b",
         "sha256:23bb4d1d3ee20a6945393a1db6636bd1df3d3ccfd8c4b4a250127ea74cedce73"},
        // Case, diacritics and punctuation are normalised away.
        {"DROPOUT r\xC3\xA9"
         "duces overfitting, in deep networks.",
         {"a", "b"},
         "dropout reduces overfitting in deep networks\na,b",
         "sha256:23bb4d1d3ee20a6945393a1db6636bd1df3d3ccfd8c4b4a250127ea74cedce73"},
        {"Dropout reduces overfitting in deep networks",
         {},
         "dropout reduces overfitting in deep networks\n",
         "sha256:4bcebe83b06221c3781c2891c7a32cd4769107bf50b29aabc092243b8d31c24d"},
        {"Dropout reduces overfitting in deep networks",
         {"c", "b", "a"},
         "dropout reduces overfitting in deep networks\na,b,c",
         "sha256:98571be1d363844abbab503033340efd3f20233aab7da9c90200a03572267a09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hashed);
        // Only text and keys go into inputHash; the hashed field serves the trace.
        EXPECT_EQ(Trail::inputHash(c.text, c.keys), c.digest);
    }
}

// The order of the list matters, since swapping a and b changes the digest. Changing only page or
// only index changes it too, so neither field is dropped or merged.
TEST(TrailDigests, CandidatesHashInRankOrderWithPageBeforeIndex) {
    auto candidate = [](std::string key, std::int64_t page, std::int64_t index, std::string text) {
        Candidate c;
        c.key = std::move(key);
        c.paragraph.page = page;
        c.paragraph.index = index;
        c.paragraph.text = std::move(text);
        c.score = 3.5;  // not part of the digest
        return c;
    };
    const Candidate a = candidate("k1", 3, 7, "Alpha beta.");
    const Candidate b = candidate("k2", -1, 0, "Gamma");
    // "k1\1" "3\1" "7\1" "Alpha beta." "\0" "k2\1" "-1\1" "0\1" "Gamma"
    EXPECT_EQ(Trail::candidatesHash({a, b}), "sha256:a758bc300d1095f021c306133e4dc381992d702fb8aa91493c7e09794045730d");
    EXPECT_EQ(Trail::candidatesHash({b, a}), "sha256:05ecf79d25033a171aec7817782a6d3c80fbd6a75e190180dcefcc23afc715ce");
    // An empty list still yields a fixed digest rather than failing.
    EXPECT_EQ(Trail::candidatesHash({}), "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const Candidate otherPage = candidate("k1", 4, 7, "Alpha beta.");
    const Candidate otherIndex = candidate("k1", 3, 8, "Alpha beta.");
    EXPECT_NE(Trail::candidatesHash({otherPage, b}), Trail::candidatesHash({a, b}));
    EXPECT_NE(Trail::candidatesHash({otherIndex, b}), Trail::candidatesHash({a, b}));
}

// Unlike inputHash, textHash keeps case, punctuation and the surrounding spaces.
TEST(TrailDigests, TextHashOfTheUnchangedText) {
    EXPECT_EQ(Trail::textHash("  Some paragraph text, untrimmed. "),
              "sha256:45950880addb22e39fd8514ae1f29bde3584a4cf2c205aa26e6db88fb79f30ac");
}

// Numbers below 1000 are zero-padded to three digits; wider ones are written in full, up to the
// largest int64.
TEST(TrailChecks, CheckIDsArePaddedToThreeDigits) {
    const std::vector<std::pair<std::int64_t, const char*>> cases{
        {1, "c001"}, {42, "c042"}, {999, "c999"}, {1000, "c1000"}, {9223372036854775807, "c9223372036854775807"}};
    for (const auto& [n, id] : cases) EXPECT_EQ(Trail::checkID(n), id);
}

TEST(TrailQuote, PicksTheAdjacentPairSharingMostTerms) {
    struct Case {
        const char* name;
        const char* paragraph;
        const char* claim;
        const char* quote;
    };
    // Windows are pairs of adjacent sentences. In the best-pair case, the claim terms dropout,
    // reduces, overfitting and networks give the third sentence three matches and the fourth one,
    // so that pair scores four and beats every other. One or two sentences come back whole and
    // untrimmed. Equal scores keep the earlier pair. With no shared term, the first two sentences
    // are joined by one space and outer blanks are trimmed.
    const std::vector<Case> cases{
        {"one sentence, whole and untrimmed", "  Dropout works well.  ", "dropout", "  Dropout works well.  "},
        {"two sentences, whole", "Cats purr. Dogs bark.", "dogs", "Cats purr. Dogs bark."},
        {"best pair",
         "Alpha beta gamma. Delta epsilon zeta. Dropout reduces overfitting strongly. Networks generalize better "
         "afterwards. Final remark here.",
         "Dropout reduces overfitting in networks",
         "Dropout reduces overfitting strongly. Networks generalize better afterwards."},
        {"tie goes to the earlier window", "Cats purr. Dogs bark loudly. Cats sleep. Birds sing. Fish swim.", "cats",
         "Cats purr. Dogs bark loudly."},
        {"no shared term: first two sentences, blanks trimmed, one space between",
         "Cats purr.\t  Dogs bark loudly.  Cats sleep. Birds sing.", "quantum chromodynamics",
         "Cats purr. Dogs bark loudly."},
        {"last sentence alone", "Cats purr. Dogs bark. Quantum effects dominate.", "quantum effects",
         "Dogs bark. Quantum effects dominate."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Trail::quote(c.paragraph, c.claim), c.quote);
    }
}

TEST(TrailQuote, StopsAfterFourHundredCharactersNeverInsideOne) {
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 5 scalars
    const std::string accented = "e\xCC\x81";  // e + combining acute
    // Each unit is one grapheme cluster of a different byte length. From 450 copies the quote
    // keeps exactly 400 whole units as a prefix of the text, so the cut never splits a cluster.
    for (const std::string& unit : {family, accented, std::string("a")}) {
        std::string text;
        for (int i = 0; i < 450; ++i) text += unit;
        const std::string quote = Trail::quote(text, "anything");
        EXPECT_EQ(QuorlatSupport::graphemeCount(quote), 400u);
        EXPECT_EQ(quote.size(), 400 * unit.size());
        EXPECT_EQ(text.compare(0, quote.size(), quote), 0);
    }
}

// Results for the check-from-result table.
Reference reference(std::string key, std::optional<std::string> doi) {
    // libraryID is derived from the key so a test can see which reference was chosen.
    Reference r;
    r.key = std::move(key);
    r.doi = std::move(doi);
    r.libraryID = "lib-" + r.key;
    return r;
}

CheckResult result(std::vector<std::string> keys) {
    // Every work gets only its key; the claim text, location, needsReview verdict, method and
    // final stage are the same in every result.
    CheckResult r;
    r.claim.text = "Dropout reduces overfitting.";
    r.claim.location = SourceLocation{"paper.tex", 4, 2, std::nullopt};
    for (auto& k : keys) r.claim.works.push_back(CitedWork{k, std::nullopt, std::nullopt});
    r.judgment.verdict = Verdict::needsReview;
    r.judgment.method = JudgeMethod{3, std::nullopt, std::nullopt};
    r.stage = CheckResult::Stage::final;
    return r;
}

Candidate passage(std::string key) {
    // A fixed passage on page 4, paragraph 9, one sentence short enough to be quoted whole.
    Candidate c;
    c.key = std::move(key);
    c.paragraph.index = 9;
    c.paragraph.page = 4;
    c.paragraph.text = "Dropout prevents overfitting.";
    return c;
}

TEST(TrailChecks, CheckFromResultTable) {
    struct Case {
        const char* name;
        CheckResult result;
        std::function<void(const Trail::Check&)> expect;
    };
    // Each block builds one result and its expectations; all of them are converted with number 7
    // and run id "run-9".
    std::vector<Case> cases;
    {
        // citeKey is the first work's key, and the paper comes from the reference whose key
        // matches it, though k2 is listed first. With no evidence and no candidates, the evidence
        // is empty and candidatesHash absent.
        CheckResult r = result({"k1", "k2"});
        r.references = {reference("k2", "10.1000/b"), reference("k1", "10.1000/a")};
        cases.push_back({"no evidence: first key, both keys, paper of k1", r, [](const Trail::Check& c) {
                             EXPECT_EQ(c.citeKey, "k1");
                             EXPECT_EQ(c.citeKeys, (std::vector<std::string>{"k1", "k2"}));
                             EXPECT_EQ(c.paper.doi, "10.1000/a");
                             EXPECT_EQ(c.paper.libraryKey, "lib-k1");
                             EXPECT_EQ(c.evidence, Trail::Evidence{});
                             EXPECT_FALSE(c.candidatesHash);
                         }});
    }
    {
        // With evidence, citeKey and paper follow the evidence's key, k2, instead of the first
        // work. The evidence takes page, paragraph, quote and text hash from the passage, and
        // candidatesHash covers the candidate list.
        CheckResult r = result({"k1", "k2"});
        r.references = {reference("k2", "10.1000/b"), reference("x", "10.1000/x")};
        r.candidates = {passage("k2")};
        r.judgment.evidence = passage("k2");
        cases.push_back({"evidence from k2", r, [](const Trail::Check& c) {
                             EXPECT_EQ(c.citeKey, "k2");
                             EXPECT_EQ(c.paper.doi, "10.1000/b");
                             EXPECT_EQ(c.evidence.page, 4);
                             EXPECT_EQ(c.evidence.paragraph, 9);
                             EXPECT_EQ(c.evidence.quote, "Dropout prevents overfitting.");
                             EXPECT_EQ(c.evidence.textHash, Trail::textHash("Dropout prevents overfitting."));
                             EXPECT_EQ(c.candidatesHash, Trail::candidatesHash({passage("k2")}));
                         }});
    }
    {
        // With no reference matching k3, the first reference is used; with a single key, citeKeys
        // is left out.
        CheckResult r = result({"k3"});
        r.references = {reference("other", "10.1000/o")};
        cases.push_back({"no matching reference: the first one; one key: no cite keys", r, [](const Trail::Check& c) {
                             EXPECT_EQ(c.paper.doi, "10.1000/o");
                             EXPECT_FALSE(c.citeKeys);
                         }});
    }
    {
        // citeKeys keeps duplicates, unlike allCiteKeys(); with no references the paper is empty.
        CheckResult r = result({"k1", "k1"});
        cases.push_back({"the same key twice is kept twice; no references: empty paper", r, [](const Trail::Check& c) {
                             EXPECT_EQ(c.citeKeys, (std::vector<std::string>{"k1", "k1"}));
                             EXPECT_EQ(c.paper, Trail::PaperRef{});
                         }});
    }
    {
        // With no works, citeKey is empty and the claim hash uses an empty key list. For this
        // unverifiable rules-stage result judgedIn is absent, while stage and issues are written.
        CheckResult r = result({});
        r.judgment.verdict = Verdict::unverifiable;
        r.judgment.issues = {Issue::noPDF};
        r.stage = CheckResult::Stage::rules;
        cases.push_back({"unverifiable rule-stage result without keys", r, [](const Trail::Check& c) {
                             EXPECT_EQ(c.citeKey, "");
                             EXPECT_FALSE(c.judgedIn);
                             EXPECT_EQ(c.stage, Trail::Stage::rules);
                             EXPECT_EQ(c.issues, std::vector<Issue>{Issue::noPDF});
                             EXPECT_EQ(c.claimHash, Trail::inputHash("Dropout reduces overfitting.", {}));
                         }});
    }
    {
        // A reused judgment takes judgedIn from reusedFrom and copies the judgment's input hash
        // and method; stage and issues are absent here.
        CheckResult r = result({"k1"});
        r.judgment.reused = true;
        r.judgment.method = modelMethod();
        r.judgment.inputHash = "sha256:input";
        r.reusedFrom = "run-0";
        cases.push_back({"a reused answer is judged in its run of origin", r, [](const Trail::Check& c) {
                             EXPECT_EQ(c.judgedIn, "run-0");
                             EXPECT_EQ(c.inputHash, "sha256:input");
                             EXPECT_EQ(c.judgedBy, modelMethod());
                             EXPECT_FALSE(c.stage);
                             EXPECT_FALSE(c.issues);
                         }});
    }
    {
        // Without reused set, reusedFrom is ignored: judgedIn is the run id passed in, the
        // location is copied, the decision is pending and the id comes from number 7.
        CheckResult r = result({"k1"});
        r.reusedFrom = "run-0";  // not marked reused
        cases.push_back({"any other result is judged in this run", r, [](const Trail::Check& c) {
                             EXPECT_EQ(c.judgedIn, "run-9");
                             EXPECT_EQ(c.location, (Trail::Location{"paper.tex", 4, 2, std::nullopt}));
                             EXPECT_EQ(c.userDecision, Trail::UserDecision::pending());
                             EXPECT_EQ(c.id, "c007");
                         }});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // fromResult receives the check number and the current run id.
        c.expect(Trail::Check::fromResult(c.result, 7, "run-9"));
    }
}

TEST(TrailChecks, TrailFromResultsNumbersChecksAndDescribesTheManuscript) {
    Manuscript m;
    m.format = Manuscript::Format::markdown;
    m.mainFile = "notes.md";
    m.files = {"notes.md"};
    // 1000 results give ids c001 to c1000, each judged in the run id given.
    std::vector<CheckResult> results(1000, result({"k1"}));
    Trail t = Trail::fromResults(results, m, "word", "run-1", "2.0", "byok");
    EXPECT_EQ(t.schemaVersion, 1);
    // Here the file list, holding only the main file, is not carried into the manuscript info,
    // whereas the two-file list below is kept.
    EXPECT_EQ(t.manuscript, (Trail::ManuscriptInfo{"notes.md", std::nullopt, "markdown", std::nullopt}));
    EXPECT_EQ(t.library.type, "word");
    EXPECT_EQ(t.run, (Trail::Run{"run-1", "2.0", "byok", std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_EQ(t.checks.size(), 1000u);
    EXPECT_EQ(t.checks.front().id, "c001");
    EXPECT_EQ(t.checks.back().id, "c1000");
    EXPECT_EQ(t.checks.back().judgedIn, "run-1");
    EXPECT_FALSE(t.health);

    m.files = {"main.tex", "intro.tex"};
    Trail::Run run{"run-2", "2.0", "local", "model", false, modelMethod()};
    // The second form takes a whole Run, a health section and a manuscript id, and copies each
    // into the trail.
    Trail u = Trail::fromResults({}, m, "bibtex", run, TrailTesting::fullHealth(), "m-1");
    EXPECT_EQ(u.manuscript.files, (std::vector<std::string>{"main.tex", "intro.tex"}));
    EXPECT_EQ(u.manuscript.id, "m-1");
    EXPECT_EQ(u.run, run);
    EXPECT_EQ(u.health, TrailTesting::fullHealth());
}

TEST(TrailChecks, ReusableAnswersOnlyFromModelJudgedChecksFirstWins) {
    auto check = [](std::string hash, std::optional<JudgeMethod> method, std::string verdict, std::string run) {
        Trail::Check c = TrailTesting::minimalCheck("c001", "h");
        // An empty hash argument leaves inputHash unset.
        if (!hash.empty()) c.inputHash = hash;
        c.judgedBy = method;
        c.judgedIn = run;
        ModelAnswer a;
        a.verdict = verdict;
        c.modelAnswer = a;
        return c;
    };
    Trail t = TrailTesting::minimalTrail();
    t.checks = {check("sha256:1", modelMethod(), "supported", "run-a"),
                check("sha256:1", modelMethod(), "partial", "run-b"),
                check("sha256:2", JudgeMethod{3, std::nullopt, std::nullopt}, "supported", "run-a"),
                check("", modelMethod(), "supported", "run-a"), check("sha256:3", std::nullopt, "supported", "run-a")};
    // Only the first check yields an answer, keyed by its input hash. The second repeats that hash
    // and loses to the first, the third has a non-model method, the fourth has no input hash and
    // the fifth no method.
    auto answers = t.reusableAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.at("sha256:1").answer.verdict, "supported");
    EXPECT_EQ(answers.at("sha256:1").judgedIn, "run-a");
    EXPECT_EQ(answers.at("sha256:1").method, modelMethod());
}

}  // namespace
