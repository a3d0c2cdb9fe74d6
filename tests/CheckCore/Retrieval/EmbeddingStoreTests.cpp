// The vector store: unit length on the way in, batching of pending
// requests, failures between batches, and concurrent use.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "CheckCore/Retrieval/EmbeddingStore.h"
#include "QuorlatSupport/Cancellation.h"

using namespace CheckCore;

namespace {

// Answers [text length, 1] per text; records the batches it saw. Can be
// told to fail on a given call or to answer fewer vectors.
class FakeEmbedder : public TextEmbedder {
public:
    // Every text list passed to embed, in call order, including the call that then throws, because
    // it is recorded before the throw.
    std::vector<std::vector<std::string>> batches;
    // A 1-based call number, compared with batches.size() after recording; the default -1 never
    // matches.
    int failOnCall = -1;
    // Caps how many vectors one call returns; SIZE_MAX gives one per text.
    std::size_t answerAtMost = SIZE_MAX;

    std::string name() const override { return "fake"; }
    std::vector<std::vector<float>> embed(const std::vector<std::string>& texts, std::stop_token) override {
        batches.push_back(texts);
        if (static_cast<int>(batches.size()) == failOnCall) throw std::runtime_error("engine down");
        std::vector<std::vector<float>> out;
        for (std::size_t i = 0; i < texts.size() && i < answerAtMost; ++i)
            out.push_back({static_cast<float>(texts[i].size()), 1.0f});
        return out;
    }
};

std::vector<EmbeddingRequest> requests(std::size_t n, const std::string& prefix = "text ") {
    std::vector<EmbeddingRequest> out;
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(EmbeddingRequest::Role::passage, prefix + std::to_string(i));
    return out;
}

std::vector<std::size_t> batchSizes(const FakeEmbedder& e) {
    std::vector<std::size_t> out;
    for (const auto& b : e.batches) out.push_back(b.size());
    return out;
}

}  // namespace

TEST(EmbeddingStore, StoresUnitVectors) {
    // {3, 4} has length 5 and is stored as {0.6, 0.8}. The zero vector is kept as zeros, not
    // divided by its zero length.
    EmbeddingStore store({{"a", {3, 4}}, {"zero", {0, 0}}});
    EXPECT_EQ(store.vector("a"), (std::vector<float>{0.6f, 0.8f}));
    EXPECT_EQ(store.vector("zero"), (std::vector<float>{0, 0}));
    EXPECT_FALSE(store.vector("b").has_value());
    // Storing under an existing id replaces its vector, here {0, 5} scaled to {0, 1}, so the count
    // stays 2.
    store.store({0, 5}, "a");
    EXPECT_EQ(store.vector("a"), (std::vector<float>{0, 1}));
    EXPECT_EQ(store.count(), 2u);
    EXPECT_EQ(store.vectors().size(), 2u);
}

TEST(EmbeddingStore, EmbedsPendingRequestsInBatches) {
    struct Case {
        std::size_t requests, batchSize;
        std::vector<std::size_t> batches;
    };
    // Requests go in batches of batchSize, with the remainder in a last smaller batch, so 70 by 32
    // gives 32, 32 and 6. No requests means no embedder call.
    const Case cases[] = {
        {70, 32, {32, 32, 6}},
        {32, 32, {32}},
        {3, 1, {1, 1, 1}},
        {0, 32, {}},
    };
    for (const auto& c : cases) {
        EmbeddingStore store;
        FakeEmbedder embedder;
        store.embed(requests(c.requests), embedder, c.batchSize);
        EXPECT_EQ(batchSizes(embedder), c.batches);
        EXPECT_EQ(store.count(), c.requests);
    }
}

TEST(EmbeddingStore, SendsEachTextOnceAndNothingWhenAllAreStored) {
    EmbeddingStore store;
    FakeEmbedder embedder;
    auto some = requests(3);
    // A duplicate of request 1 is sent only once, and a second embed with everything stored makes
    // no call at all.
    some.push_back(some[1]);
    store.embed(some, embedder, 32);
    ASSERT_EQ(embedder.batches.size(), 1u);
    EXPECT_EQ(embedder.batches[0], (std::vector<std::string>{"text 0", "text 1", "text 2"}));
    store.embed(some, embedder, 32);
    EXPECT_EQ(embedder.batches.size(), 1u);
}

TEST(EmbeddingStore, AFailingBatchKeepsEarlierBatchesAndStopsTheRest) {
    EmbeddingStore store;
    FakeEmbedder embedder;
    // The first batch of 32 is stored, the second is sent and throws, and the third is never sent.
    embedder.failOnCall = 2;
    EXPECT_THROW(store.embed(requests(70), embedder, 32), std::runtime_error);
    EXPECT_EQ(batchSizes(embedder), (std::vector<std::size_t>{32, 32}));
    EXPECT_EQ(store.count(), 32u);
}

TEST(EmbeddingStore, RequestsWithoutAVectorStayUnstored) {
    EmbeddingStore store;
    FakeEmbedder embedder;
    // Only the first two of five texts get vectors; embed does not throw, and the other three stay
    // unstored.
    embedder.answerAtMost = 2;
    auto some = requests(5);
    store.embed(some, embedder, 32);
    EXPECT_EQ(store.count(), 2u);
    EXPECT_TRUE(store.contains(some[1].id));
    EXPECT_FALSE(store.contains(some[2].id));
}

// The embedder asks for a stop during its first call but still answers, so that batch of 4 is
// stored. The stop is then seen before the next batch is sent.
TEST(EmbeddingStore, CancellationStopsBetweenBatches) {
    EmbeddingStore store;
    std::stop_source source;
    class Stopping : public TextEmbedder {
    public:
        explicit Stopping(std::stop_source& s) : s_(s) {}
        std::string name() const override { return "stopping"; }
        std::vector<std::vector<float>> embed(const std::vector<std::string>& texts, std::stop_token) override {
            s_.request_stop();
            return std::vector<std::vector<float>>(texts.size(), std::vector<float>{1});
        }
        std::stop_source& s_;
    } embedder(source);
    // One vector {1} comes back per text, so only the stop ends the run.
    EXPECT_THROW(store.embed(requests(10), embedder, 4, source.get_token()), QuorlatSupport::Cancelled);
    EXPECT_EQ(store.count(), 4u);
}

TEST(EmbeddingStore, EightThreadsShareOneStore) {
    EmbeddingStore store;
    std::atomic<int> seen{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            FakeEmbedder embedder;
            // Half the texts are shared by every thread, half are its own.
            auto shared = requests(40, "shared ");
            auto own = requests(40, "own " + std::to_string(t) + " ");
            store.embed(shared, embedder, 7);
            store.embed(own, embedder, 7);
            for (int i = 0; i < 200; ++i) {
                // Ids repeat as i % 10, so 1600 direct stores add only 10 distinct entries.
                store.store({static_cast<float>(i), 1}, "direct " + std::to_string(i % 10));
                if (store.vector(shared[static_cast<std::size_t>(i) % 40].id)) ++seen;
                (void)store.contains(own[0].id);
                if (i % 50 == 0) (void)store.vectors();
            }
        });
    }
    for (auto& th : threads) th.join();
    // 40 shared + 8 × 40 own + 10 direct = 370 entries, so each text is stored once however many
    // threads send it.
    EXPECT_EQ(store.count(), 40u + 8 * 40u + 10u);
    EXPECT_EQ(seen.load(), 8 * 200);
}
