/*
 * Checks hedge signals: the four kinds and their raw names, which keys the JSON form writes, and a
 * reader that is strict only about the outer value being an object. Inside that object, missing
 * lists become empty, unknown kinds and non-string terms are dropped, and a mistyped found_by is
 * treated as absent. Equality and hash cover every field, count repeated kinds and compare terms
 * canonically.
 */
#include <gtest/gtest.h>

#include "CheckCore/Records/HedgeSignal.h"
#include "CheckCore/Records/JSONForms.h"
#include "RecordTesting.h"

using CheckCore::HedgeSignal;
using QuorlatSupport::Json;
using QuorlatSupport::JsonFailure;
using namespace RecordTesting;

// Raw values are case-sensitive and limited to the four kinds, so "Modal" and an unlisted kind
// both read as nothing.
TEST(HedgeSignal, KindsHaveTheirRawValuesInOrder) {
    using K = HedgeSignal::Kind;
    EXPECT_EQ(QuorlatSupport::allCases<K>(), (std::vector<K>{K::modal, K::evidential, K::evaluative, K::scope}));
    for (const char* raw : {"modal", "evidential", "evaluative", "scope"})
        EXPECT_EQ(QuorlatSupport::rawValue(*QuorlatSupport::fromRawValue<K>(raw)), raw);
    EXPECT_FALSE(QuorlatSupport::fromRawValue<K>("Modal"));
    EXPECT_FALSE(QuorlatSupport::fromRawValue<K>("temporal"));
}

// The three lists are always written, even when empty, while found_by appears only when set. Kinds
// are written as raw strings in their stored order.
TEST(HedgeSignal, KeysAndRoundTrip) {
    using K = HedgeSignal::Kind;
    struct Case {
        HedgeSignal signal;
        std::set<std::string> keys;
    } cases[] = {
        {HedgeSignal{}, {"kinds", "evidence_terms", "claim_terms"}},
        {HedgeSignal{{K::modal, K::scope}, {"may", "in our experiments"}, {"demonstrates"}, std::nullopt},
         {"kinds", "evidence_terms", "claim_terms"}},
        {HedgeSignal{{K::evidential}, {"suggests"}, {}, "model"},
         {"kinds", "evidence_terms", "claim_terms", "found_by"}},
    };
    for (const auto& c : cases) {
        Json json = toJSON(c.signal);
        EXPECT_EQ(keysOf(json), c.keys) << json;
        EXPECT_EQ(throughText(c.signal), c.signal) << json;
    }
    EXPECT_EQ(toJSON(cases[1].signal)["kinds"], Json::parse(R"(["modal", "scope"])"));
}

TEST(HedgeSignal, ReadingIsLenientBelowTheObject) {
    using K = HedgeSignal::Kind;
    struct Case {
        const char* text;
        HedgeSignal expected;
    } cases[] = {
        {R"({})", HedgeSignal{}},
        {R"({"evidence_terms": ["may"], "claim_terms": []})", HedgeSignal{{}, {"may"}, {}, std::nullopt}},
        {R"({"kinds": ["sometimes", "modal"], "evidence_terms": ["may"]})",
         HedgeSignal{{K::modal}, {"may"}, {}, std::nullopt}},
        {R"({"kinds": "modal", "evidence_terms": [], "claim_terms": ["shows"]})",
         HedgeSignal{{}, {}, {"shows"}, std::nullopt}},
        {R"({"kinds": ["scope"], "evidence_terms": [1], "claim_terms": []})",
         HedgeSignal{{K::scope}, {}, {}, std::nullopt}},
        {R"({"kinds": [], "evidence_terms": [], "claim_terms": [], "found_by": 3})", HedgeSignal{}},
        {R"({"kinds": [], "found_by": "model"})", HedgeSignal{{}, {}, {}, "model"}},
    };
    // A kinds value that is not an array yields no kinds. An array keeps only the strings that
    // name a kind, so ["sometimes", "modal"] reads as modal alone.
    for (const auto& c : cases) EXPECT_EQ(decode<HedgeSignal>(c.text), c.expected) << c.text;
    for (const char* notAnObject : {R"(["modal"])", "\"may\"", "3"})
        EXPECT_TRUE(failureOf([&] { decode<HedgeSignal>(notAnObject); })) << notAnObject;
}

TEST(HedgeSignal, EqualityAndHashCoverEveryField) {
    using K = HedgeSignal::Kind;
    HedgeSignal base{{K::modal}, {"may"}, {"shows"}, std::nullopt};
    // A list with modal twice differs from one with modal once, so kinds behave as a sequence, not
    // a set.
    HedgeSignal differing[] = {
        {{K::scope}, {"may"}, {"shows"}, std::nullopt},           {{K::modal}, {"might"}, {"shows"}, std::nullopt},
        {{K::modal}, {"may"}, {"proves"}, std::nullopt},          {{K::modal}, {"may"}, {"shows"}, "model"},
        {{K::modal, K::modal}, {"may"}, {"shows"}, std::nullopt},
    };
    for (const auto& other : differing) EXPECT_FALSE(base == other) << toJSON(other);

    HedgeSignal composed{{K::modal}, {"r" + composedE + "sultat"}, {}, std::nullopt};
    HedgeSignal decomposed{{K::modal}, {"r" + decomposedE + "sultat"}, {}, std::nullopt};
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(composed.hash(), decomposed.hash());
}
