// Text identity, the 1500-character cut, query texts, unit length and the
// rounded similarity; the records' JSON forms.

#include <gtest/gtest.h>

#include <string>

#include "CheckCore/Retrieval/EmbeddingRetrieval.h"
#include "CheckCore/Retrieval/Embeddings.h"
#include "CheckCore/Retrieval/JSONForms.h"
#include "QuorlatSupport/Unicode.h"

using namespace CheckCore;

namespace {

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

// clip counts characters (grapheme clusters), not bytes: 1500 single-byte "a" pass unchanged, and
// a 1501st is dropped.
TEST(Embeddings, ClipCutsToFifteenHundredCharactersNotBytes) {
    EXPECT_EQ(Embeddings::clip(repeated("a", 1500)), repeated("a", 1500));
    EXPECT_EQ(Embeddings::clip(repeated("a", 1501)), repeated("a", 1500));
    // "é" written as e + combining acute is one character of three bytes.
    std::string composed = repeated("e\u0301", 1600);
    // 1600 copies of the three-byte cluster are 4800 bytes; clip keeps 1500 whole clusters (4500
    // bytes) and never splits the base letter from its accent.
    EXPECT_EQ(Embeddings::clip(composed), repeated("e\u0301", 1500));
    // 1000 copies of the two-character string are 2000 characters of three bytes each; the result
    // is measured in clusters, so exactly 1500 remain.
    EXPECT_EQ(QuorlatSupport::graphemeCount(Embeddings::clip(repeated("日本", 1000))), 1500u);
}

TEST(Embeddings, QueryTextPutsTheInstructionBeforeTheClippedText) {
    std::string claim = repeated("x", 2000);
    std::string instruction = std::string(Embeddings::defaultInstruction);
    // Only the claim is cut to 1500 characters; the instruction and the "Instruct: " and "\nQuery:
    // " framing come on top of that limit.
    EXPECT_EQ(Embeddings::queryText(claim, instruction),
              "Instruct: " + instruction + "\nQuery: " + repeated("x", 1500));
    // With no instruction the query text is just the clipped claim, with no framing at all.
    EXPECT_EQ(Embeddings::queryText(claim, std::nullopt), repeated("x", 1500));
    // The default instruction's length is pinned at 115 characters, so any change to its wording
    // shows up here.
    EXPECT_EQ(QuorlatSupport::graphemeCount(Embeddings::defaultInstruction), 115u);
}

TEST(Embeddings, QueryWithoutInstructionAndPassageShareOneIdentifier) {
    std::string text = "Sleep improves recall.";
    EmbeddingRequest query(EmbeddingRequest::Role::query, Embeddings::queryText(text, std::nullopt));
    EmbeddingRequest passage(EmbeddingRequest::Role::passage, Embeddings::clip(text));
    // The identifier depends on the text alone, not on the role: an uninstructed query and a
    // passage built from the same clipped text must match.
    EXPECT_EQ(query.id, passage.id);
    // The text is far below 1500 characters, so clipping leaves it unchanged and the identifier
    // equals the hash of the raw text.
    EXPECT_EQ(query.id, Embeddings::textHash(text));
    // Pins textHash to a fixed 64-digit lower-case hex digest.
    EXPECT_EQ(Embeddings::textHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Embeddings, NormalizedScalesToUnitLength) {
    // {3,4} has length 5, giving {0.6,0.8}; the comparison is exact, not within a tolerance.
    EXPECT_EQ(Embeddings::normalized({3, 4}), (std::vector<float>{0.6f, 0.8f}));
    // A zero vector comes back as zeros rather than being divided by zero; an empty vector stays
    // empty.
    EXPECT_EQ(Embeddings::normalized({0, 0}), (std::vector<float>{0, 0}));
    EXPECT_EQ(Embeddings::normalized({}), std::vector<float>{});
    // The factor is computed in double precision, then narrowed.
    std::vector<float> v{1, 1, 1};
    auto factor = static_cast<float>(1.0 / std::sqrt(3.0));
    // Exact equality holds only if normalized forms its factor the same way: a double reciprocal
    // square root, narrowed once to float.
    EXPECT_EQ(Embeddings::normalized(v), (std::vector<float>{factor, factor, factor}));
}

TEST(Embeddings, SimilarityIsTheRoundedDotProduct) {
    struct Case {
        std::vector<float> a, b;
        double expected;
    };
    const Case cases[] = {
        {{1, 0, 0}, {1, 0, 0, 0}, 0.0},     // lengths differ
        {{0.6f, 0.8f}, {0.6f, 0.8f}, 1.0},  // equal unit vectors
        {{}, {}, 0.0},
        {{0.5f, 0.5f}, {0.25f, 0.0f}, 0.125},  // 0.125 -> 0.125 (exact)
        {{0.123456f}, {1.0f}, 0.1235},         // four decimals
        {{0.03125f}, {1.0f}, 0.0313},          // 312.5 ten-thousandths: half away from zero
        {{-0.03125f}, {1.0f}, -0.0313},        // also below zero
        {{1.0f, -1.0f}, {0.3f, 0.3f}, 0.0},
    };
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so the rounded value must land on the
    // nearest double to each four-decimal literal.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Embeddings::similarity(c.a, c.b), c.expected);
}

TEST(Embeddings, RecordsRoundTripThroughJSON) {
    EmbeddingSpec model{"nomic-embed", std::nullopt};
    // An absent query instruction is left out of the JSON entirely, not written as null.
    EXPECT_EQ(QuorlatSupport::dumpJson(toJSON(model)), R"({"model":"nomic-embed"})");
    EmbeddingSpec instructed{"e5", std::string("Find it")};
    EXPECT_EQ(QuorlatSupport::fromJSON<EmbeddingSpec>(toJSON(instructed)), instructed);
    // An object with no "model" key cannot be read back as an EmbeddingSpec.
    EXPECT_THROW(QuorlatSupport::fromJSON<EmbeddingSpec>(QuorlatSupport::parseJson(R"({"queryInstruction":"x"})")),
                 QuorlatSupport::JsonError);

    EmbeddingRequest request(EmbeddingRequest::Role::query, "hello");
    QuorlatSupport::Json json = toJSON(request);
    // The role is written as its name string.
    EXPECT_EQ(json["role"], "query");
    EXPECT_EQ(QuorlatSupport::fromJSON<EmbeddingRequest>(json), request);
    json["role"] = "document";
    // Any role name other than the known ones makes reading fail.
    EXPECT_THROW(QuorlatSupport::fromJSON<EmbeddingRequest>(json), QuorlatSupport::JsonError);
    // An object holding only "id" and "role" is refused.
    EXPECT_THROW(QuorlatSupport::fromJSON<EmbeddingRequest>(QuorlatSupport::parseJson(R"({"id":"x","role":"query"})")),
                 QuorlatSupport::JsonError);

    // allCases lists the fusion modes in declaration order: linear, rrf, dense.
    EXPECT_EQ(
        QuorlatSupport::allCases<EmbeddingRetrieval::Fusion>(),
        (std::vector<EmbeddingRetrieval::Fusion>{EmbeddingRetrieval::Fusion::linear, EmbeddingRetrieval::Fusion::rrf,
                                                 EmbeddingRetrieval::Fusion::dense}));
    EXPECT_EQ(QuorlatSupport::rawValue(EmbeddingRetrieval::Fusion::rrf), "rrf");
}
