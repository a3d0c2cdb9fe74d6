/*
 * Checks the JSON forms of source locations, cited works, claims and the manuscript format: which
 * keys each value writes, that each value survives a trip through text, and how decoding reports
 * missing or mistyped fields. Most tests run a table of cases through toJSON, keysOf and
 * throughText, so a new case needs only its value and its expected keys. Claim equality and key
 * listing treat the composedE and decomposedE spellings as one text, even though their bytes and
 * digests differ.
 */
#include <limits>

#include <gtest/gtest.h>

#include "CheckCore/Records/Claim.h"
#include "CheckCore/Records/JSONForms.h"
#include "CheckCore/Text/SHA256Digest.h"
#include "RecordTesting.h"

using CheckCore::CitedWork;
using CheckCore::Claim;
using CheckCore::Manuscript;
using CheckCore::Reference;
using CheckCore::SourceLocation;
using QuorlatSupport::Json;
using QuorlatSupport::JsonFailure;
using namespace RecordTesting;

namespace {

Claim citing(std::vector<std::string> keys, std::int64_t index = 0) {
    Claim claim{index, "Text.", "Text \\cite{x}.", {}, SourceLocation{"main.tex", 3, std::nullopt, std::nullopt}};
    for (auto& key : keys) claim.works.push_back(CitedWork{std::move(key), std::nullopt, std::nullopt});
    return claim;
}

using Keys = std::vector<std::string>;

}  // namespace

// Empty optional fields are left out of the JSON, while file is always written, even when it is
// empty. The last case has a zero line, a negative paragraph and the largest int64 page, and all
// of them must come back unchanged.
TEST(SourceLocation, KeysAndRoundTrip) {
    struct Case {
        SourceLocation location;
        std::set<std::string> keys;
    } cases[] = {
        {{"main.tex", std::nullopt, std::nullopt, std::nullopt}, {"file"}},
        {{"main.tex", 12, std::nullopt, std::nullopt}, {"file", "line"}},
        {{"paper.pdf", std::nullopt, 4, 2}, {"file", "paragraph", "page"}},
        {{"", 0, -1, std::numeric_limits<std::int64_t>::max()}, {"file", "line", "paragraph", "page"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keysOf(toJSON(c.location)), c.keys) << toJSON(c.location);
        EXPECT_EQ(throughText(c.location), c.location) << toJSON(c.location);
    }
}

// Unknown keys are ignored and a null optional reads as absent, but a null file counts as a
// missing key.
TEST(SourceLocation, Decoding) {
    EXPECT_EQ(decode<SourceLocation>(R"({"file": "a.md", "line": null, "page": 3, "extra": true})"),
              (SourceLocation{"a.md", std::nullopt, std::nullopt, 3}));

    struct Case {
        const char* text;
        JsonFailure failure;
        const char* key;  // named in the message
    } failures[] = {
        {R"({"line": 1})", JsonFailure::keyNotFound, "file"},
        {R"({"file": null})", JsonFailure::keyNotFound, "file"},
        {R"({"file": 7})", JsonFailure::typeMismatch, "file"},
        {R"({"file": "a", "line": 2.5})", JsonFailure::typeMismatch, "line"},  // a fraction for an integer
        {R"({"file": "a", "page": "3"})", JsonFailure::typeMismatch, "page"},
    };
    // The message must contain the key wrapped in double quotes, so a bare mention of the name
    // would not pass.
    for (const auto& c : failures) {
        auto failure = failureOf([&] { decode<SourceLocation>(c.text); });
        ASSERT_TRUE(failure) << c.text;
        EXPECT_EQ(failure->failure, c.failure) << c.text;
        EXPECT_NE(failure->message.find(std::string("\"") + c.key + "\""), std::string::npos) << failure->message;
    }
    // Non-finite numbers where an integer belongs (a JSON text cannot carry
    // them, but a value built in memory can).
    for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        // fromJSON reads the in-memory value without going through text, so the non-finite page
        // reaches the integer reader. Any failure kind passes here.
        Json json = {{"file", "a"}, {"page", bad}};
        EXPECT_TRUE(failureOf([&] { QuorlatSupport::fromJSON<SourceLocation>(json); }));
    }
}

TEST(CitedWork, KeysAndRoundTrip) {
    Reference embedded("smith2020", "10.1000/XYZ", "A title", {"Smith, J."}, 2020, std::nullopt, std::nullopt, {},
                       std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    struct Case {
        CitedWork work;
        std::set<std::string> keys;
    } cases[] = {
        {{"smith2020", std::nullopt, std::nullopt}, {"key"}},
        {{"smith2020", "p. 4", std::nullopt}, {"key", "locator"}},
        {{"smith2020", std::nullopt, embedded}, {"key", "embedded"}},
        {{"smith2020", "ch. 2", embedded}, {"key", "locator", "embedded"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keysOf(toJSON(c.work)), c.keys) << toJSON(c.work);
        EXPECT_EQ(throughText(c.work), c.work) << toJSON(c.work);
    }
}

// The embedded reference lacks notices. That inner keyNotFound must fail the whole work and name
// the inner key, rather than the embedded value being dropped.
TEST(CitedWork, ADamagedEmbeddedReferenceFailsTheWork) {
    auto failure = failureOf([] { decode<CitedWork>(R"({"key": "k", "embedded": {"key": "k", "authors": []}})"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->failure, JsonFailure::keyNotFound);
    EXPECT_NE(failure->message.find("\"notices\""), std::string::npos) << failure->message;
}

// An empty works list is still written as an empty array, so all five keys are always present.
// Repeated keys and a locator on one work must survive in their places.
TEST(Claim, KeysAndRoundTrip) {
    Claim empty{0, "No works.", "No works.", {}, {"main.tex", std::nullopt, std::nullopt, std::nullopt}};
    Json json = toJSON(empty);
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"index", "text", "sourceText", "works", "location"}));
    EXPECT_EQ(json["works"], Json::array());
    EXPECT_EQ(throughText(empty), empty);

    Claim full = citing({"a", "b", "a"}, 7);
    full.works[1].locator = "p. 3";
    EXPECT_EQ(throughText(full), full);
}

// Each row changes one field of a valid encoded claim. Damage nested inside a work or the location
// must fail the whole claim.
TEST(Claim, DecodingFailsOnAnyMissingOrDamagedField) {
    const Json good = toJSON(citing({"a"}));
    expectDecodingAfterChanges<Claim>(good,
                                      {
                                          {"index", nullptr, JsonFailure::keyNotFound},
                                          {"text", nullptr, JsonFailure::keyNotFound},
                                          {"sourceText", nullptr, JsonFailure::keyNotFound},
                                          {"works", nullptr, JsonFailure::keyNotFound},
                                          {"location", nullptr, JsonFailure::keyNotFound},
                                          {"index", 1.5, JsonFailure::typeMismatch},
                                          {"works", Json::object(), JsonFailure::typeMismatch},
                                          {"works", Json::parse(R"([{"locator": "p. 1"}])"), JsonFailure::keyNotFound},
                                          {"location", Json::parse(R"({"line": 1})"), JsonFailure::keyNotFound},
                                      });
}

// Every field takes part, down to one location field and one work's locator. Texts compare
// case-sensitively but canonically, and equal spellings must also hash alike.
TEST(Claim, Equality) {
    Claim base = citing({"a", "b"});
    base.location.page = 4;
    auto changed = [&](auto&& change) {
        Claim c = base;
        change(c);
        return c;
    };
    Claim differing[] = {
        changed([](Claim& c) { c.location.page = 5; }),  // one field of the location
        changed([](Claim& c) { c.index = 1; }),
        changed([](Claim& c) { c.text = "Other."; }),
        changed([](Claim& c) { c.sourceText = "text \\cite{x}."; }),  // letter case matters
        changed([](Claim& c) { c.works.pop_back(); }),
        changed([](Claim& c) { c.works[0].locator = "p. 1"; }),
    };
    for (const Claim& other : differing) EXPECT_FALSE(base == other) << toJSON(other);

    Claim composed = changed([](Claim& c) { c.text = "Caf" + composedE + "."; });
    Claim decomposed = changed([](Claim& c) { c.text = "Caf" + decomposedE + "."; });
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(composed.hash(), decomposed.hash());
}

// uniqueKeys keeps each key's first appearance across the claims, in order, so claims citing b,a
// and a,c give b,a,c. Letter case makes keys distinct, while canonical equivalents merge and keep
// the first spelling seen. citedKeys with no usedKeys must give the same list.
TEST(Claim, KeyListing) {
    struct Case {
        std::vector<Keys> claims;  // each claim's cited keys
        Keys unique;
    } cases[] = {
        {{}, {}},
        {{{}}, {}},
        {{{"b", "a"}, {"a", "c"}}, {"b", "a", "c"}},
        {{{"a", "a", "a"}}, {"a"}},
        {{{"Smith"}, {"smith"}}, {"Smith", "smith"}},                                   // letter case makes two keys
        {{{"caf" + composedE}, {"caf" + decomposedE, "x"}}, {"caf" + composedE, "x"}},  // canonical equivalents are one
    };
    for (const auto& c : cases) {
        std::vector<Claim> claims;
        for (const Keys& keys : c.claims) claims.push_back(citing(keys));
        EXPECT_EQ(Claim::uniqueKeys(claims), c.unique);
        Manuscript manuscript;
        manuscript.claims = claims;
        EXPECT_EQ(manuscript.citedKeys(), c.unique);
    }
    // Keys used outside the claims (a caption, "\nocite") come after the
    // claims' keys, once each.
    Manuscript used;
    used.claims = {citing({"b", "a"})};
    used.usedKeys = {"c", "a", "d"};
    // a already comes from a claim, so only c and d are added, in usedKeys order.
    EXPECT_EQ(used.citedKeys(), (Keys{"b", "a", "c", "d"}));
    // keys() lists one claim's keys in order, with repeats kept.
    EXPECT_EQ(citing({"a", "b", "a"}).keys(), (Keys{"a", "b", "a"}));
    EXPECT_EQ(citing({}).keys(), Keys{});
}

TEST(Claim, CanonicallyEquivalentKeysAreOneKeyButDigestDifferently) {
    // The two spellings are one key for the records, yet their bytes differ:
    // anything that digests a key sees two different texts.
    EXPECT_NE(CheckCore::SHA256Digest::hex("caf" + composedE), CheckCore::SHA256Digest::hex("caf" + decomposedE));
    EXPECT_EQ(Claim::uniqueKeys({citing({"caf" + composedE, "caf" + decomposedE})}).size(), 1u);
}

// Only the exact lowercase raw values are read. A near miss such as LaTeX, or an empty string,
// gives no value from fromRawValue and a JsonError from rawValueFromJSON.
TEST(ManuscriptFormat, RawValues) {
    using F = Manuscript::Format;
    EXPECT_EQ(QuorlatSupport::allCases<F>(), (std::vector<F>{F::latex, F::markdown, F::docx, F::pdf}));
    for (F f : QuorlatSupport::allCases<F>()) {
        Json json = QuorlatSupport::rawValueJSON(f);
        EXPECT_EQ(QuorlatSupport::rawValueFromJSON<F>(json, "format"), f);
    }
    EXPECT_EQ(QuorlatSupport::rawValueFromJSON<F>(Json("docx"), "format"), F::docx);
    for (const char* bad : {"word", "LaTeX", "tex", ""}) {
        EXPECT_FALSE(QuorlatSupport::fromRawValue<F>(bad)) << bad;
        EXPECT_THROW(QuorlatSupport::rawValueFromJSON<F>(Json(bad), "format"), QuorlatSupport::JsonError) << bad;
    }
}
