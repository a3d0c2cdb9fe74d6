// Claim preparation and judging: how cited works resolve into references,
// paper indexes and issues (in citation order), that each paper is read and
// indexed once per run, the cross-paper ranking, and how prepared claims
// become check results.

#include <gtest/gtest.h>

#include "CheckCore/Checker/Checker.h"
#include "QuorlatSupport/Cancellation.h"
#include "tests/Support/CheckerFakes.h"

using namespace CheckCore;
using namespace CheckCore::Testing;

namespace {

// Builds a reference. notices carries flags such as the retraction notice used below.
Reference ref(std::string key, std::optional<std::string> doi = std::nullopt, std::vector<std::string> notices = {}) {
    Reference r;
    r.key = std::move(key);
    r.doi = std::move(doi);
    r.notices = std::move(notices);
    return r;
}

const std::string sleepText =
    "Participants slept an average of seven hours per night during the study period, measured with wrist sensors.";
const std::string dietText = "The low salt diet lowered blood pressure in older adults by 12 percent over two years.";
const std::string otherText = "Unrelated paragraph about soil erosion in coastal regions and river deltas.";

// The sleep and diet papers are readable, each with one unrelated paragraph, and locked is
// unreadable. The missing and retractedMissing keys have no text, so their lookup fails.
struct Fixture {
    std::shared_ptr<CountingProvider> provider = std::make_shared<CountingProvider>();
    std::shared_ptr<ScriptedJudge> judge = std::make_shared<ScriptedJudge>();

    Fixture() {
        provider->texts["sleep"] = paperText({otherText, sleepText});
        provider->texts["diet"] = paperText({dietText, otherText});
        PaperText unreadable;
        unreadable.unreadable = "encrypted";
        provider->texts["locked"] = unreadable;
    }

    // Each call builds a fresh checker over a five-entry library, with no embedding and clause
    // retrieval off. topK is passed straight through, so a negative value reaches the constructor.
    Checker checker(std::int64_t topK = 5) const {
        std::vector<Reference> bibliography{ref("sleep"), ref("diet"), ref("locked"), ref("missing"),
                                            ref("retractedMissing", std::nullopt, {"retraction"})};
        LibraryIndex library(bibliography, {});
        return Checker(std::move(library), provider, judge, topK, std::nullopt, false);
    }
};

}  // namespace

// Each row lists the keys cited, the references kept, the issue codes in citation order, and the
// number of papers indexed. A key absent from the library gives unknown_key and no reference.
TEST(CheckerResolve, IssuesFollowCitationOrder) {
    struct Case {
        std::vector<std::string> keys;
        std::vector<std::string> references;
        std::vector<std::string> issues;
        std::size_t papers;
    };
    // A retracted key with no text gives both issues, retracted first. A key cited twice keeps two
    // references and two papers.
    const std::vector<Case> cases{
        {{"nobody", "sleep"}, {"sleep"}, {"unknown_key"}, 1},
        {{"retractedMissing"}, {"retractedMissing"}, {"retracted", "no_pdf"}, 0},
        {{"locked", "nobody", "missing"}, {"locked", "missing"}, {"unreadable_pdf", "unknown_key", "no_pdf"}, 0},
        {{"sleep", "diet"}, {"sleep", "diet"}, {}, 2},
        {{"sleep", "sleep"}, {"sleep", "sleep"}, {}, 2},
    };
    Fixture f;
    const Checker checker = f.checker();
    for (const Case& c : cases) {
        // A fresh cache for each row, so earlier rows supply no indexes.
        Checker::IndexCache cache;
        const auto resolved = checker.resolve(claimCiting("claim", c.keys), cache);
        std::vector<std::string> keys;
        for (const auto& r : resolved.references) keys.push_back(r.key);
        EXPECT_EQ(keys, c.references);
        EXPECT_EQ(rawIssues(resolved.issues), c.issues);
        EXPECT_EQ(resolved.papers.size(), c.papers);
    }
}

TEST(CheckerResolve, EachPaperIsReadOnceAndFailuresAreReportedAgain) {
    Fixture f;
    const Checker checker = f.checker();
    Checker::IndexCache cache;
    // One cache over three rounds. The sleep paper comes from the cache after the first round,
    // while both failures are looked up and reported in every round.
    for (int round = 0; round < 3; ++round) {
        const auto prepared =
            checker.prepare(claimCiting("participants slept seven hours", {"sleep", "locked", "missing"}), cache);
        EXPECT_EQ(rawIssues(prepared.issues), (std::vector<std::string>{"unreadable_pdf", "no_pdf"}));
        EXPECT_EQ(prepared.papers.size(), 1u);
    }
    EXPECT_EQ(f.provider->calls("sleep"), 1);  // indexed once, then from the cache
    // A failed paper is asked again only to tell "no_pdf" from
    // "unreadable_pdf"; it is never indexed.
    EXPECT_EQ(f.provider->calls("locked"), 3);
    EXPECT_EQ(f.provider->calls("missing"), 3);
    // Three entries: the sleep index, plus an entry for each failed key.
    EXPECT_EQ(cache.indexes.size(), 3u);
    EXPECT_FALSE(cache.indexes.at("locked").has_value());
}

// When a reference has a DOI, its index is cached under that DOI, so a second key with the same
// DOI reuses the first key's paper.
TEST(CheckerResolve, KeysWithOneDOIShareTheIndexOfTheFirst) {
    Fixture f;
    f.provider->texts["first"] = paperText({sleepText});
    f.provider->texts["second"] = paperText({dietText});
    // The library merges entries of one DOI, so two keys of one DOI reach
    // the checker as references the citations carried themselves.
    const Checker checker(LibraryIndex(), f.provider, f.judge, 5, std::nullopt, false);
    // Builds a claim that cites nothing from the library but carries a work with its own reference
    // of the shared DOI.
    auto carrying = [](std::string key) {
        Claim c = claimCiting("participants slept seven hours", {});
        c.works.push_back(CitedWork{key, std::nullopt, ref(key, "10.1000/same")});
        return c;
    };
    Checker::IndexCache cache;
    const auto a = checker.prepare(carrying("first"), cache);
    const auto b = checker.prepare(carrying("second"), cache);
    // Checked first, so the loop below cannot pass on an empty list.
    ASSERT_FALSE(b.candidates.empty());
    // Candidates keep the key of the paper that was actually indexed, while the prepared
    // references keep the key the claim cited.
    for (const auto& c : b.candidates) EXPECT_EQ(c.key, "first");
    EXPECT_EQ(b.references[0].key, "second");
    EXPECT_EQ(f.provider->calls("first"), 1);
    EXPECT_EQ(f.provider->calls("second"), 0);
    EXPECT_EQ(cache.indexes.count("10.1000/same"), 1u);
    EXPECT_EQ(a.candidates, b.candidates);
}

// Duplicate citations are not merged. The same index is pooled twice, so its best passage comes
// twice in a row, though the paper is read only once.
TEST(CheckerPrepare, ACitedTwicePaperIsListedTwiceAndPooledTwice) {
    Fixture f;
    const Checker checker = f.checker(10);
    Checker::IndexCache cache;
    const auto prepared =
        checker.prepare(claimCiting("participants slept seven hours per night", {"sleep", "sleep"}), cache);
    EXPECT_EQ(prepared.references.size(), 2u);
    EXPECT_EQ(prepared.papers.size(), 2u);
    ASSERT_GE(prepared.candidates.size(), 2u);
    EXPECT_TRUE(Checker::sameIdentity(prepared.candidates[0], prepared.candidates[1]));
    EXPECT_EQ(f.provider->calls("sleep"), 1);
}

// With topK 0, every candidate is cut after the paper is resolved and indexed. A negative topK
// throws from the constructor.
TEST(CheckerPrepare, TopKZeroKeepsNoCandidatesButStillIndexes) {
    Fixture f;
    const Checker checker = f.checker(0);
    Checker::IndexCache cache;
    const auto prepared = checker.prepare(claimCiting("participants slept seven hours", {"sleep"}), cache);
    EXPECT_TRUE(prepared.candidates.empty());
    EXPECT_TRUE(prepared.hasPapers());
    EXPECT_EQ(cache.indexes.size(), 1u);
    EXPECT_THROW(f.checker(-1), std::invalid_argument);
}

TEST(CheckerPrepare, SearchesTheClaimTextNotTheSourceText) {
    Fixture f;
    const Checker checker = f.checker();
    Checker::IndexCache cache;
    Claim claim = claimCiting("participants slept seven hours", {"sleep"});
    // The source text, with its citation command, matches the unrelated soil paragraph, so the
    // expected first candidate shows that ranking follows the claim text.
    claim.sourceText = "soil erosion coastal regions river deltas \\cite{sleep}";
    const auto prepared = checker.prepare(claim, cache);
    ASSERT_FALSE(prepared.candidates.empty());
    EXPECT_EQ(prepared.candidates[0].paragraph.text, sleepText);
    EXPECT_GE(prepared.seconds, 0.0);
}

// Paper c covers every word and the number 12, so it leads. Papers a and b score the same and stay
// in citation order.
TEST(CheckerRanking, LexicalPoolSortsByCoverageAndNumbersAndKeepsPaperOrderOnTies) {
    Fixture f;
    f.provider->texts["a"] = paperText({"river deltas flood"});
    f.provider->texts["b"] = paperText({"river deltas flood"});
    f.provider->texts["c"] = paperText({"river deltas flood in 12 places"});
    const Checker checker(LibraryIndex({ref("a"), ref("b"), ref("c")}, {}), f.provider, f.judge, 5, std::nullopt,
                          false);
    Checker::IndexCache cache;
    const auto prepared = checker.prepare(claimCiting("river deltas flood in 12 places", {"a", "b", "c"}), cache);
    std::vector<std::string> keys;
    for (const auto& c : prepared.candidates) keys.push_back(c.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"c", "a", "b"}));
}

// Judging

TEST(CheckerCheck, AClaimWithoutPapersIsUnverifiableWithoutAJudge) {
    // Each row pairs the issues left by prepare with the issue codes expected in the result,
    // deduplicated and sorted by code. For example, retracted, no_pdf, retracted gives no_pdf,
    // retracted.
    struct Case {
        std::vector<Issue> prepared;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {{Issue::unknownKey}, {"unknown_key"}},
        {{Issue::retracted, Issue::noPDF, Issue::retracted}, {"no_pdf", "retracted"}},
        {{Issue::unreadablePDF, Issue::unknownKey, Issue::noPDF}, {"no_pdf", "unknown_key", "unreadable_pdf"}},
        {{}, {}},
    };
    Fixture f;
    const Checker checker = f.checker();
    for (const Case& c : cases) {
        // A hand-built prepared claim with issues but no papers and no candidates.
        Checker::Prepared prepared;
        prepared.claim = claimCiting("claim", {"x"});
        prepared.issues = c.prepared;
        prepared.seconds = 0.25;
        // The rules stage is requested, yet a claim with no papers is never judged and its result
        // is marked final.
        const CheckResult result = checker.check(prepared, *f.judge, std::nullopt, CheckResult::Stage::rules);
        EXPECT_EQ(f.judge->calls, 0);
        EXPECT_EQ(result.judgment.verdict, Verdict::unverifiable);
        EXPECT_EQ(rawIssues(result.judgment.issues), c.expected);
        EXPECT_EQ(result.judgment.engine, "none");
        EXPECT_EQ(result.judgment.confidence, 1.0);
        // This method value and the copied 0.25 seconds are what a result carries when no judge
        // ran.
        EXPECT_EQ(result.judgment.method, (JudgeMethod{3, std::nullopt, std::nullopt}));
        EXPECT_FALSE(result.judgment.evidence.has_value());
        EXPECT_FALSE(result.judgment.signals.has_value());
        EXPECT_EQ(result.stage, CheckResult::Stage::final);
        EXPECT_EQ(result.seconds, 0.25);
        EXPECT_TRUE(result.candidates.empty());
    }
}

// The judge's issues come first as given, duplicates included. Prepared issues follow once each,
// and only if the judge did not already report them: lowOverlap is dropped, and noPDF appears
// once.
TEST(CheckerCheck, PreparedIssuesFollowTheJudgesOwnOnce) {
    Fixture f;
    const Checker checker = f.checker();
    Checker::IndexCache cache;
    Checker::Prepared prepared = checker.prepare(claimCiting("participants slept seven hours", {"sleep"}), cache);
    prepared.issues = {Issue::noPDF, Issue::noPDF, Issue::lowOverlap, Issue::retracted};
    prepared.seconds = 1.5;
    f.judge->answer.verdict = Verdict::supported;
    f.judge->answer.issues = {Issue::lowOverlap, Issue::lowOverlap};
    f.judge->answer.engine = "rule";
    ModelAnswer earlier;
    // An earlier model answer is passed through check to the judge, as lastAnswer shows.
    const CheckResult result = checker.check(prepared, *f.judge, earlier, CheckResult::Stage::rules);
    EXPECT_EQ(rawIssues(result.judgment.issues),
              (std::vector<std::string>{"low_overlap", "low_overlap", "no_pdf", "retracted"}));
    EXPECT_EQ(result.judgment.verdict, Verdict::supported);
    EXPECT_EQ(result.stage, CheckResult::Stage::rules);
    // The result's seconds are the prepared 1.5 plus the judging time, so at least 1.5.
    EXPECT_GE(result.seconds, 1.5);
    EXPECT_EQ(result.candidates, prepared.candidates);
    EXPECT_EQ(f.judge->lastCandidates, prepared.candidates);
    EXPECT_TRUE(f.judge->lastAnswer.has_value());  // handed on
}

TEST(CheckerCheck, AFailingJudgeGivesNeedsReviewAndACancelledOnePropagates) {
    Fixture f;
    const Checker checker = f.checker();
    Checker::IndexCache cache;
    Checker::Prepared prepared =
        checker.prepare(claimCiting("participants slept seven hours", {"sleep", "missing"}), cache);
    // A failing judge gives needsReview with confidence 0, engine rule(error) and the judge's
    // method. The issues are only the prepared ones: no_pdf, from the missing key.
    f.judge->fails = true;
    const CheckResult result = checker.check(prepared, *f.judge, std::nullopt, CheckResult::Stage::final);
    EXPECT_EQ(result.judgment.verdict, Verdict::needsReview);
    EXPECT_EQ(result.judgment.engine, "rule(error)");
    EXPECT_EQ(result.judgment.confidence, 0.0);
    EXPECT_EQ(result.judgment.method, f.judge->method());
    EXPECT_EQ(rawIssues(result.judgment.issues), std::vector<std::string>{"no_pdf"});

    // The token is already stopped before check runs. The judge checks it first and throws
    // Cancelled, which check lets through instead of turning into needsReview.
    std::stop_source stop;
    stop.request_stop();
    class StoppingJudge : public ScriptedJudge {
        Judgment judge(const Claim&, const std::vector<Candidate>&, const std::vector<PaperIndex>&,
                       std::stop_token token) override {
            QuorlatSupport::throwIfCancelled(token);
            return {};
        }
    } stopping;
    EXPECT_THROW(checker.check(prepared, stopping, std::nullopt, CheckResult::Stage::final, stop.get_token()),
                 QuorlatSupport::Cancelled);
}

// Progress arrives as (index, count) before each claim is prepared, so the judge has been called
// exactly i times when claim i is announced.
TEST(CheckerCheck, AManuscriptIsCheckedInOrderWithProgressBeforeEachClaim) {
    Fixture f;
    const Checker checker = f.checker();
    f.judge->answer.verdict = Verdict::supported;
    Manuscript m;
    m.claims = {claimCiting("participants slept seven hours", {"sleep"}, 0),
                claimCiting("salt diet lowered blood pressure", {"diet"}, 1),
                claimCiting("participants slept", {"sleep", "nobody"}, 2)};
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    const auto results = checker.check(m, [&](std::int64_t i, std::int64_t n) {
        progress.emplace_back(i, n);
        EXPECT_EQ(f.judge->calls, i);  // before the claim is prepared and judged
    });
    EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 3}, {1, 3}, {2, 3}}));
    ASSERT_EQ(results.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i].claim.index, static_cast<std::int64_t>(i));
        EXPECT_EQ(results[i].stage, CheckResult::Stage::final);
    }
    // The third claim still has a paper, so it is judged, and its unknown key still shows among
    // its issues.
    EXPECT_EQ(rawIssues(results[2].judgment.issues), std::vector<std::string>{"unknown_key"});
    // The sleep paper, cited by two claims, is read once across the whole manuscript.
    EXPECT_EQ(f.provider->calls("sleep"), 1);
    // An empty manuscript yields no results.
    EXPECT_TRUE(checker.check(Manuscript{}).empty());
}
