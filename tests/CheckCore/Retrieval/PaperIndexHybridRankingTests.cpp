// Hybrid ranking: dense similarities from the store, the three fusion
// modes with their exact fused values, the pool and the tie-breaks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "CheckCore/Retrieval/PaperIndex.h"
#include "RetrievalFixtures.h"

using namespace CheckCore;
using namespace CheckCoreTest;
using Fusion = EmbeddingRetrieval::Fusion;
using Sims = std::vector<std::optional<double>>;

namespace {

// Collects the paragraph index of each candidate, in ranking order.
std::vector<std::int64_t> indexes(const std::vector<Candidate>& cs) {
    std::vector<std::int64_t> out;
    for (const auto& c : cs) out.push_back(c.paragraph.index);
    return out;
}

// Passages 0..3: two lexical hits for "cat fish" (1 first, then 0), and two
// passages without any query term.
PaperIndex fourPassages() { return PaperIndex("k", paper({"cat dog.", "cat fish fish.", "bird.", "owl."})); }

}  // namespace

TEST(HybridRanking, WithoutAUsableSimilarityListItIsTheLexicalResult) {
    PaperIndex index = fourPassages();
    auto lexical = index.search("cat fish", 1);
    // With no list, or a list whose length (2) differs from the passage count (4), hybridSearch
    // returns exactly the lexical result with fused unset.
    for (const auto& sims : {std::optional<Sims>{}, std::optional<Sims>{Sims{0.1, 0.2}}}) {
        auto hybrid = index.hybridSearch("cat fish", 1, sims, Fusion::rrf);
        ASSERT_EQ(hybrid.size(), 1u);
        EXPECT_EQ(hybrid[0], lexical[0]);
        EXPECT_FALSE(hybrid[0].fused.has_value());
    }
}

TEST(HybridRanking, AllSimilaritiesAbsent) {
    PaperIndex index = fourPassages();
    Sims none(4);
    // top is the best lexical score among up to 30 hits, the value lexicalValue scales against.
    auto lexical = index.search("cat fish", 30);
    double top = lexical[0].score;

    auto linear = index.hybridSearch("cat fish", 10, none, Fusion::linear);
    ASSERT_EQ(indexes(linear), (std::vector<std::int64_t>{1, 0}));
    for (const auto& c : linear) {
        EXPECT_FALSE(c.similarity.has_value());
        // With no similarities, the linear value is the lexical value alone, rounded to nine
        // decimals.
        EXPECT_NEAR(*c.fused, std::round(PaperIndex::lexicalValue(c, {}, top) * 1e9) / 1e9, 1e-15);
    }
    auto rrf = index.hybridSearch("cat fish", 10, none, Fusion::rrf);
    ASSERT_EQ(indexes(rrf), (std::vector<std::int64_t>{1, 0}));
    // RRF gives 1/(60 + rank): rank 1 is 1/61 = 0.016393443 after nine-decimal rounding.
    EXPECT_EQ(*rrf[0].fused, 0.016393443);  // 1/61
    EXPECT_EQ(*rrf[1].fused, 0.016129032);  // 1/62

    // Dense mode: every value 0, so page, paragraph index and text decide.
    auto dense = index.hybridSearch("cat fish", 10, none, Fusion::dense);
    // Only the two lexical hits are in the pool; both have value 0, so the lower paragraph index
    // comes first.
    ASSERT_EQ(indexes(dense), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(*dense[0].fused, 0.0);
}

TEST(HybridRanking, ReciprocalRankFusionValues) {
    PaperIndex index = fourPassages();
    // Dense order: 1 (0.9), 3 (0.8), 0 (0.5), 2 (0.5; position breaks the tie).
    Sims sims{0.5, 0.9, 0.5, 0.8};
    auto rrf = index.hybridSearch("cat fish", 10, sims, Fusion::rrf);
    ASSERT_EQ(indexes(rrf), (std::vector<std::int64_t>{1, 0, 3, 2}));
    EXPECT_EQ(*rrf[0].fused, 0.032786885);  // first in both lists: 2/61
    // 1/62 + 1/63 = 0.016129032 + 0.015873016, which gives 0.032002048.
    EXPECT_EQ(*rrf[1].fused, 0.032002048);  // lexical rank 2, dense rank 3: 1/62 + 1/63
    EXPECT_EQ(*rrf[2].fused, 0.016129032);  // dense rank 2 only
    // Dense rank 4 gives 1/64 = 0.015625.
    EXPECT_EQ(*rrf[3].fused, 0.015625);     // dense rank 4 only
    EXPECT_EQ(*rrf[0].similarity, 0.9);
    // Dense-only members get score 0 and their own coverage.
    EXPECT_EQ(rrf[2].score, 0.0);
    EXPECT_EQ(rrf[2].coverage, 0.0);

    auto denseOnly = index.hybridSearch("cat fish", 10, sims, Fusion::dense);
    ASSERT_EQ(indexes(denseOnly), (std::vector<std::int64_t>{1, 3, 0, 2}));
    // Dense mode uses only the dense ranks, so passage 1 gets 1/61.
    EXPECT_EQ(*denseOnly[0].fused, 0.016393443);

    EXPECT_EQ(index.hybridSearch("cat fish", 2, sims, Fusion::rrf).size(), 2u);
    // A limit of 2 caps the result, and a limit of 0 gives an empty result.
    EXPECT_TRUE(index.hybridSearch("cat fish", 0, sims, Fusion::rrf).empty());
}

TEST(HybridRanking, LinearBlendScalesSimilaritiesOverThePool) {
    PaperIndex index = fourPassages();
    auto lexical = index.search("cat fish", 30);
    const double top = lexical[0].score;
    Sims sims{0.2, 0.6, std::nullopt, 1.0};
    auto linear = index.hybridSearch("cat fish", 10, sims, Fusion::linear);
    // Pool: 0, 1, 3 (2 has no similarity and no term). min 0.2, max 1.0.
    ASSERT_EQ(linear.size(), 3u);
    auto fusedOf = [&](std::int64_t i) {
        for (const auto& c : linear)
            if (c.paragraph.index == i) return *c.fused;
        return -1.0;
    };
    const Candidate& c1 = lexical[0];
    const Candidate& c0 = lexical[1];
    auto round9 = [](double x) { return std::round(x * 1e9) / 1e9; };
    // The dense part is min-max scaled over the pool: (0.6 − 0.2)/(1.0 − 0.2) = 0.5 for passage 1,
    // and passage 0 at the minimum gets 0.
    EXPECT_EQ(fusedOf(1), round9(((c1.coverage + (c1.score * 0.3) / top) + 0.0) + (0.6 - 0.2) / 0.8));
    EXPECT_EQ(fusedOf(0), round9(((c0.coverage + (c0.score * 0.3) / top) + 0.0) + 0.0));
    EXPECT_EQ(fusedOf(3), 1.0);  // no term: coverage 0, score 0, dense part 1
    // Passage 3's 1.0 sits between passage 1's lexical value plus 0.5 and passage 0's lexical
    // value alone.
    EXPECT_EQ(indexes(linear), (std::vector<std::int64_t>{1, 3, 0}));

    // One similarity value in the pool: the dense part is 0 for everyone.
    auto flat = index.hybridSearch("cat fish", 10, Sims{0.7, 0.7, std::nullopt, 0.7}, Fusion::linear);
    for (const auto& c : flat) {
        if (c.score > 0) {
            // When max equals min the dense part is 0 rather than a division by zero, leaving only
            // the lexical value.
            EXPECT_EQ(*c.fused, round9(PaperIndex::lexicalValue(c, {}, top)));
        }
    }
}

TEST(HybridRanking, AQueryWithoutTermsTakesTheDensePool) {
    std::vector<std::string> texts;
    for (int i = 0; i < 40; ++i) texts.push_back("passage number " + std::to_string(i) + ".");
    PaperIndex index("k", paper(texts));
    Sims sims;
    for (int i = 0; i < 40; ++i) sims.push_back(i / 100.0);
    auto found = index.hybridSearch("it is the", 100, sims, Fusion::rrf);
    // The pool is the 30 highest similarities, passages 39 down to 10, so a limit of 100 still
    // yields 30.
    ASSERT_EQ(found.size(), 30u);
    EXPECT_EQ(found[0].paragraph.index, 39);
    for (const auto& c : found) {
        EXPECT_EQ(c.score, 0.0);
        EXPECT_EQ(c.coverage, 0.0);
        EXPECT_GE(c.paragraph.index, 10);
    }
}

TEST(HybridRanking, EqualFusedValuesGoByPageIndexThenText) {
    // One paragraph cut into two passages with equal (zero) dense values.
    std::string body = sentence("Zulu", 100) + " " + sentence("Alpha", 30);
    PaperText text = paper({body, "Other paragraph."});
    text.paragraphs[1].page = 2;
    PaperIndex index("k", text);
    // The long paragraph is split into two passages, and the second paragraph adds a third.
    ASSERT_EQ(index.passages().size(), 3u);
    auto dense = index.hybridSearch("", 10, Sims(3), Fusion::dense);
    // No similarities and no terms: an empty pool.
    EXPECT_TRUE(dense.empty());
    // Zero similarities give every passage fused 0, so order falls to page, then paragraph index,
    // then text: "Alpha…" sorts before "Zulu…", and the page-2 paragraph comes last.
    auto ordered = index.hybridSearch("", 10, Sims{0.0, 0.0, 0.0}, Fusion::linear);
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].paragraph.text.substr(0, 5), "Alpha");  // same page and index: text order
    EXPECT_EQ(ordered[1].paragraph.text.substr(0, 4), "Zulu");
    EXPECT_EQ(ordered[2].paragraph.page, 2);
}

TEST(HybridRanking, NaNSimilaritiesCountAsAbsent) {
    PaperIndex index = fourPassages();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN and infinity must behave exactly like missing values in every mode and never leak into
    // fused.
    Sims withNaN{nan, 0.9, nan, std::numeric_limits<double>::infinity()};
    Sims absent{std::nullopt, 0.9, std::nullopt, std::nullopt};
    for (Fusion mode : {Fusion::linear, Fusion::rrf, Fusion::dense}) {
        auto a = index.hybridSearch("cat fish", 10, withNaN, mode);
        auto b = index.hybridSearch("cat fish", 10, absent, mode);
        EXPECT_EQ(a, b);
        for (const auto& c : a) EXPECT_TRUE(std::isfinite(*c.fused));
    }
}

TEST(HybridRanking, SimilaritiesComeFromTheStore) {
    PaperIndex index = fourPassages();
    const auto& ids = index.embeddingIDs();
    EmbeddingStore store({{ids[0], {1, 0}}, {ids[1], {3, 4}}, {ids[3], {0, 0, 1}}});
    auto sims = index.similarities({0.6f, 0.8f}, store);
    ASSERT_EQ(sims.size(), 4u);
    // {0.6,0.8}·{1,0} = 0.6; the stored {3,4} is used at unit length, so its dot product is 1.0.
    EXPECT_EQ(sims[0], std::optional<double>(0.6));
    EXPECT_EQ(sims[1], std::optional<double>(1.0));
    EXPECT_FALSE(sims[2].has_value());               // nothing stored
    EXPECT_EQ(sims[3], std::optional<double>(0.0));  // lengths differ
    // A query vector that is not a number gives no similarity at all.
    auto bad = index.similarities({std::numeric_limits<float>::quiet_NaN(), 1}, store);
    EXPECT_FALSE(bad[0].has_value());
    EXPECT_FALSE(bad[1].has_value());
}

TEST(HybridRanking, SimilaritiesReadWhileOtherThreadsStore) {
    std::vector<std::string> texts;
    for (int i = 0; i < 50; ++i) texts.push_back("passage " + std::to_string(i) + " text.");
    PaperIndex index("k", paper(texts));
    EmbeddingStore store;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Four writers each store every fourth passage, covering all 50 ids exactly once.
            for (std::size_t i = static_cast<std::size_t>(t); i < 50; i += 4)
                store.store({1, 0}, index.embeddingIDs()[i]);
        });
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                auto sims = index.similarities({1, 0}, store);
                for (const auto& s : sims) {
                    if (s) {
                        // A reader may see any subset of the stored vectors, but each one it sees
                        // must give exactly 1.0.
                        EXPECT_EQ(*s, 1.0);
                    }
                }
                (void)index.hybridSearch("passage text", 5, sims, Fusion::rrf);
            }
        });
    for (auto& th : threads) th.join();
    // Every write from the concurrent writers is kept, for a final count of 50.
    EXPECT_EQ(store.count(), 50u);
}
