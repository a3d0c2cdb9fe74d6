// Dense ranking across papers and the embedding requests of a run: what is
// asked for, once, and what is skipped because the store has it.

#include <gtest/gtest.h>

#include "CheckCore/Checker/Checker.h"
#include "CheckCore/Text/SHA256Digest.h"
#include "tests/Support/CheckerFakes.h"

using namespace CheckCore;
using namespace CheckCore::Testing;

namespace {

const std::string sleepText = "Participants slept an average of seven hours per night.";
const std::string dietText = "The low salt diet lowered blood pressure in older adults.";
const std::string soilText = "Soil erosion shaped the coastal river deltas.";

Reference ref(std::string key, std::optional<std::string> doi = std::nullopt) {
    Reference r;
    r.key = std::move(key);
    r.doi = std::move(doi);
    return r;
}

// Four library references. The "missing" key has no provider text, and "nobody", used in a test
// below, is not in the library at all. topK is 5, and fusion defaults to dense.
struct DenseRun {
    std::shared_ptr<CountingProvider> provider = std::make_shared<CountingProvider>();
    std::shared_ptr<EmbeddingStore> store = std::make_shared<EmbeddingStore>();
    Checker checker;

    explicit DenseRun(std::optional<std::string> instruction = std::nullopt, bool clauses = false,
                      EmbeddingRetrieval::Fusion fusion = EmbeddingRetrieval::Fusion::dense)
        : checker(LibraryIndex({ref("sleep", "10.1000/s"), ref("diet"), ref("soil"), ref("missing")}, {}), provider,
                  std::make_shared<ScriptedJudge>(), 5,
                  EmbeddingRetrieval(EmbeddingSpec{"model", instruction}, store, fusion), clauses) {
        // The diet paper also holds soilText, so one passage text is shared by two papers.
        provider->texts["sleep"] = paperText({sleepText});
        provider->texts["diet"] = paperText({dietText, soilText});
        provider->texts["soil"] = paperText({soilText});
    }
};

// Prefixes each text with Q: or P: by role, so one list compares both roles and texts.
std::vector<std::string> requestTexts(const std::vector<EmbeddingRequest>& requests) {
    std::vector<std::string> out;
    for (const auto& r : requests)
        out.push_back(std::string(r.role == EmbeddingRequest::Role::query ? "Q:" : "P:") + r.text);
    return out;
}

}  // namespace

// Request ids are the SHA-256 hex of the text, so equal texts are asked for once whatever their
// role. The third claim repeats the first claim's query, and the fourth claim's text was already
// asked for as a passage.
TEST(CheckerEmbeddingRequests, EachTextIsRequestedOnceInRunOrder) {
    DenseRun run;
    // The fourth claim's text equals a passage of the diet paper, which the
    // third claim brought first: one request, the passage.
    const std::vector<Claim> claims{
        claimCiting("first claim about sleep", {"sleep"}),
        claimCiting("claim without a paper", {"missing", "nobody"}),
        claimCiting("first claim about sleep", {"sleep", "diet"}),
        claimCiting(soilText, {"soil", "diet"}),
    };
    Checker::IndexCache cache;
    const auto requests = run.checker.embeddingRequests(claims, cache);
    // The second claim resolves to no paper and adds no query request.
    EXPECT_EQ(requestTexts(requests), (std::vector<std::string>{"Q:first claim about sleep", "P:" + sleepText,
                                                                "P:" + dietText, "P:" + soilText}));
    for (const auto& r : requests) EXPECT_EQ(r.id, SHA256Digest::hex(r.text));
    // Four cache entries: sleep, diet, soil, and an entry for missing with no paper. The "nobody"
    // key, absent from the library, leaves none.
    EXPECT_EQ(cache.indexes.size(), 4u);
    EXPECT_EQ(run.provider->calls("sleep"), 1);
}

TEST(CheckerEmbeddingRequests, QueriesCarryTheInstructionAndClausesFollowTheirClaim) {
    DenseRun run("Find support", true);
    const std::string text = "the first clause has quite a few words; the second clause also has many words";
    Checker::IndexCache cache;
    const auto requests = run.checker.embeddingRequests({claimCiting(text, {"soil"})}, cache);
    // Only queries carry the instruction prefix. The clause queries follow their claim's own
    // query, and the passages come after them.
    EXPECT_EQ(requestTexts(requests),
              (std::vector<std::string>{"Q:Instruct: Find support\nQuery: " + text,
                                        "Q:Instruct: Find support\nQuery: the first clause has quite a few words",
                                        "Q:Instruct: Find support\nQuery: the second clause also has many words",
                                        "P:" + soilText}));
}

TEST(CheckerEmbeddingRequests, StoredVectorsAreNotRequestedButIndexesAreStillBuilt) {
    DenseRun run;
    const std::vector<Claim> claims{claimCiting("claim", {"sleep", "diet"})};
    {
        Checker::IndexCache cache;
        // This first pass uses its own cache and stores a vector under every requested id.
        for (const auto& r : run.checker.embeddingRequests(claims, cache)) run.store->store({1.0f, 0.0f}, r.id);
    }
    Checker::IndexCache cache;
    // With every vector stored, a pass with a fresh cache asks for nothing, yet it still builds
    // both paper indexes.
    EXPECT_TRUE(run.checker.embeddingRequests(claims, cache).empty());
    EXPECT_EQ(cache.indexes.size(), 2u);

    // Without embedding settings nothing is requested.
    Checker lexical = run.checker;
    lexical.embedding.reset();
    Checker::IndexCache other;
    EXPECT_TRUE(lexical.embeddingRequests(claims, other).empty());
}

// The alias work carries its own reference with the sleep DOI, so it shares the sleep index and
// its passage is not asked for again.
TEST(CheckerEmbeddingRequests, KeysOfOneDOIGiveTheirPassagesOnce) {
    DenseRun run;
    Claim claim = claimCiting("claim", {"sleep"});
    claim.works.push_back(CitedWork{"alias", std::nullopt, ref("alias", "10.1000/s")});
    Checker::IndexCache cache;
    EXPECT_EQ(requestTexts(run.checker.embeddingRequests({claim}, cache)),
              (std::vector<std::string>{"Q:claim", "P:" + sleepText}));
}

// No vector is stored for the query, so hybridCandidates returns no value. prepare then falls back
// to the same candidates a checker without embedding gives.
TEST(CheckerDense, WithoutAStoredQueryVectorTheRankingIsLexical) {
    DenseRun run;
    Checker lexical = run.checker;
    lexical.embedding.reset();
    Checker::IndexCache cache;
    const auto prepared =
        run.checker.prepare(claimCiting("salt diet lowered blood pressure", {"diet", "sleep"}), cache);
    const auto expected = lexical.prepare(claimCiting("salt diet lowered blood pressure", {"diet", "sleep"}), cache);
    EXPECT_FALSE(run.checker.hybridCandidates(std::string_view("salt diet lowered blood pressure"), prepared.papers));
    EXPECT_EQ(prepared.candidates, expected.candidates);
    EXPECT_FALSE(prepared.candidates.empty());
}

// The query [1, 0] gives sleep a similarity of 1 and soil 0. The diet vector has three entries, so
// it scores 0 rather than being left out.
TEST(CheckerDense, PapersArePooledByFusedValueAndAVectorOfAnotherLengthScoresZero) {
    DenseRun run;
    const std::string query = "blood pressure";
    run.store->store({1.0f, 0.0f}, SHA256Digest::hex(query));
    run.store->store({1.0f, 0.0f}, SHA256Digest::hex(sleepText));       // similarity 1
    run.store->store({0.0f, 1.0f}, SHA256Digest::hex(soilText));        // similarity 0
    run.store->store({1.0f, 0.0f, 0.0f}, SHA256Digest::hex(dietText));  // another length: 0, not absent
    Checker::IndexCache cache;
    const auto resolved = run.checker.resolve(claimCiting(query, {"diet", "sleep"}), cache);
    const auto ranked = run.checker.hybridCandidates(std::string_view(query), resolved.papers);
    ASSERT_TRUE(ranked.has_value());
    std::vector<std::string> order;
    for (const auto& c : *ranked) order.push_back(c.paragraph.text);
    // Dense fusion: the sleep passage ranks first in its paper, as do the
    // diet passage (first of two equal similarities) in the other; equal
    // fused values keep paper order.
    EXPECT_EQ(order, (std::vector<std::string>{dietText, sleepText, soilText}));
    // The first candidate's similarity of 0, ahead of the sleep passage's 1, shows that the pool
    // is ordered by the fused value and not by raw similarity.
    ASSERT_TRUE((*ranked)[0].similarity.has_value());
    EXPECT_EQ(*(*ranked)[0].similarity, 0.0);

    // Setting topK afterwards cuts the same pool to one candidate.
    run.checker.topK = 1;
    EXPECT_EQ(run.checker.hybridCandidates(std::string_view(query), resolved.papers)->size(), 1u);
}
