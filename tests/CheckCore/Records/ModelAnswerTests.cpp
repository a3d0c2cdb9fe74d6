/*
 * Checks how ModelAnswer and HedgeAnswer encode to JSON, decode back and compare. The builders
 * minimal() and full() give one answer with only the required members and one with every optional
 * member set, and each test varies one member of these at a time. Encoding is judged by the
 * object's key set: absent optionals are left out and empty lists are written. It is also judged
 * by a round trip through JSON text using the RecordTesting helpers. Decoding errors are matched
 * by the JsonFailure kind thrown, and equality by single-member changes and by canonically
 * equivalent spellings that must compare and hash equal.
 */
#include <gtest/gtest.h>

#include "CheckCore/Records/JSONForms.h"
#include "CheckCore/Records/ModelAnswer.h"
#include "RecordTesting.h"

using CheckCore::HedgeAnswer;
using CheckCore::ModelAnswer;
using QuorlatSupport::Json;
using QuorlatSupport::JsonFailure;
using namespace RecordTesting;

namespace {

// Only verdict and passage are set and every optional stays absent, so the encoding has exactly
// those two keys.
ModelAnswer minimal() {
    ModelAnswer a;
    a.verdict = "supported";
    a.passage = 2;
    return a;
}

// The HedgeAnswer fields go in the order paper_hedge, sentence_hedged, paper_tentative, as the
// HedgeAnswer test below confirms. Here that is "may", false, true. Each source pairs a paper with
// a paragraph number.
ModelAnswer full() {
    ModelAnswer a = minimal();
    a.reason = "The passage states it.";
    a.hedge = HedgeAnswer{"may", false, true};
    a.paragraphs = std::vector<std::int64_t>{3, 7};
    a.paper = "P2";
    a.sources = std::vector<ModelAnswer::Source>{{"P1", 4}, {"P2", 9}};
    a.answeredBy = "model-x";
    return a;
}

}  // namespace

TEST(ModelAnswer, KeysAndRoundTrip) {
    // The lists are present but empty, which is not the same as absent, so this case expects four
    // keys rather than two.
    ModelAnswer emptyLists = minimal();
    emptyLists.paragraphs = std::vector<std::int64_t>{};
    emptyLists.sources = std::vector<ModelAnswer::Source>{};
    struct Case {
        ModelAnswer answer;
        std::set<std::string> keys;
    } cases[] = {
        {minimal(), {"verdict", "passage"}},
        {full(), {"verdict", "passage", "reason", "hedge", "paragraphs", "paper", "sources", "answered_by"}},
        {emptyLists, {"verdict", "passage", "paragraphs", "sources"}},
    };
    // Each case checks both the key set and the round trip through text, and streams the JSON when
    // a check fails.
    for (const auto& c : cases) {
        Json json = toJSON(c.answer);
        EXPECT_EQ(keysOf(json), c.keys) << json;
        EXPECT_EQ(throughText(c.answer), c.answer) << json;
    }
    // An empty list is written as [] and is not omitted.
    EXPECT_EQ(toJSON(emptyLists)["paragraphs"], Json::array());
    // The member answeredBy is written under the snake-case key answered_by.
    EXPECT_EQ(toJSON(full())["answered_by"], Json("model-x"));
    EXPECT_EQ(toJSON(full())["sources"],
              Json::parse(R"([{"paper": "P1", "paragraph": 4}, {"paper": "P2", "paragraph": 9}])"));
}

// Equality tells an absent list from a present empty one, for paragraphs and for sources alike.
TEST(ModelAnswer, AbsentAndEmptyListsDiffer) {
    ModelAnswer withEmpty = minimal();
    withEmpty.paragraphs = std::vector<std::int64_t>{};
    EXPECT_FALSE(withEmpty == minimal());
    ModelAnswer withEmptySources = minimal();
    withEmptySources.sources = std::vector<ModelAnswer::Source>{};
    EXPECT_FALSE(withEmptySources == minimal());
}

TEST(ModelAnswer, Decoding) {
    // The model under a camel-case key is an unknown key, so no answeredBy.
    ModelAnswer a = decode<ModelAnswer>(R"({"verdict": "partial", "passage": 1, "answeredBy": "m", "reason": null})");
    EXPECT_EQ(a.answeredBy, std::nullopt);
    // An explicit null for an optional reads as absent.
    EXPECT_EQ(a.reason, std::nullopt);
    EXPECT_EQ(a.verdict, "partial");

    // A missing required key, including one inside hedge or a source, gives keyNotFound. A wrong
    // JSON type gives typeMismatch, and so does a fractional number where an integer is needed,
    // such as 1.5 or 2.5. Sources given as a single object instead of an array also gives
    // typeMismatch.
    struct Case {
        const char* text;
        JsonFailure failure;
    } failures[] = {
        {R"({"passage": 1})", JsonFailure::keyNotFound},
        {R"({"verdict": "x"})", JsonFailure::keyNotFound},
        {R"({"verdict": "x", "passage": 1.5})", JsonFailure::typeMismatch},
        {R"({"verdict": "x", "passage": "1"})", JsonFailure::typeMismatch},
        {R"({"verdict": "x", "passage": 1, "hedge": {"paper_hedge": "may"}})", JsonFailure::keyNotFound},
        {R"({"verdict": "x", "passage": 1, "hedge": {"paper_hedge": "may", "sentence_hedged": "no"}})",
         JsonFailure::typeMismatch},
        {R"({"verdict": "x", "passage": 1, "paragraphs": [1, 2.5]})", JsonFailure::typeMismatch},
        {R"({"verdict": "x", "passage": 1, "sources": [{"paper": "P1"}]})", JsonFailure::keyNotFound},
        {R"({"verdict": "x", "passage": 1, "sources": {"paper": "P1", "paragraph": 1}})", JsonFailure::typeMismatch},
    };
    for (const auto& c : failures) {
        // failureOf yields nullopt when decoding succeeds, so the ASSERT ends this test before
        // failure is dereferenced.
        auto failure = failureOf([&] { decode<ModelAnswer>(c.text); });
        ASSERT_TRUE(failure) << c.text;
        EXPECT_EQ(failure->failure, c.failure) << c.text;
    }
}

TEST(ModelAnswer, Equality) {
    const ModelAnswer base = full();
    // Copies base and applies one edit, so each entry below differs from full() in exactly one
    // member.
    auto changed = [&](auto&& change) {
        ModelAnswer a = base;
        change(a);
        return a;
    };
    ModelAnswer differing[] = {
        changed([](ModelAnswer& a) { a.verdict = "Supported"; }),
        changed([](ModelAnswer& a) { a.passage = 3; }),
        changed([](ModelAnswer& a) { a.reason.reset(); }),
        changed([](ModelAnswer& a) { a.hedge->paperTentative.reset(); }),
        changed([](ModelAnswer& a) {
            // The same two numbers in reverse order count as a difference, so list order is part
            // of equality.
            a.paragraphs = std::vector<std::int64_t>{7, 3};
        }),
        changed([](ModelAnswer& a) { a.paper = "P1"; }),
        changed([](ModelAnswer& a) { (*a.sources)[0].paragraph = 5; }),  // same paper, other paragraph
        changed([](ModelAnswer& a) { a.answeredBy.reset(); }),
    };
    // Verdict comparison is case-sensitive: "Supported" differs from "supported".
    for (const auto& other : differing) EXPECT_FALSE(base == other) << toJSON(other);

    // The two reasons are the same word spelled with a precomposed and with a decomposed é.
    ModelAnswer composed = changed([](ModelAnswer& a) { a.reason = "caf" + composedE; });
    ModelAnswer decomposed = changed([](ModelAnswer& a) { a.reason = "caf" + decomposedE; });
    EXPECT_EQ(composed, decomposed);
    // The hashes must agree as well, so equivalent answers fall into the same hash bucket.
    EXPECT_EQ(composed.hash(), decomposed.hash());
}

// paper_tentative false is written as a key, while an absent value leaves the key out, and the two
// compare unequal.
TEST(HedgeAnswer, TentativeFalseIsWrittenAndDiffersFromAbsent) {
    HedgeAnswer notTentative{"", true, false};
    HedgeAnswer notAsked{"", true, std::nullopt};
    EXPECT_EQ(toJSON(notTentative),
              Json::parse(R"({"paper_hedge": "", "sentence_hedged": true, "paper_tentative": false})"));
    EXPECT_EQ(keysOf(toJSON(notAsked)), (std::set<std::string>{"paper_hedge", "sentence_hedged"}));
    EXPECT_FALSE(notTentative == notAsked);
    EXPECT_EQ(throughText(notTentative), notTentative);
    EXPECT_EQ(throughText(notAsked), notAsked);
    // A null paper_tentative decodes to absent, not to false.
    EXPECT_EQ(decode<HedgeAnswer>(R"({"paper_hedge": "may", "sentence_hedged": false, "paper_tentative": null})"),
              (HedgeAnswer{"may", false, std::nullopt}));
}
