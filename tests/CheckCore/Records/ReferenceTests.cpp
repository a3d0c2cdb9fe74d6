/*
 * Checks Reference: DOI normalisation at construction, JSON keys and round trips, how optionals
 * and failures decode, equality over every field, and comparison of canonically equivalent text.
 * withDOI() goes through Reference::withNormalizedDOI with only key and doi set. full() uses the
 * positional constructor with every field filled. Decoding keeps the DOI as written, so
 * normalisation happens only on construction. familyRef is written as one colon-joined string, and
 * its decoding errors carry exact messages that the failure test matches in full.
 */
#include <gtest/gtest.h>

#include "CheckCore/Records/JSONForms.h"
#include "CheckCore/Records/Reference.h"
#include "CheckCore/Text/SHA256Digest.h"
#include "RecordTesting.h"

using CheckCore::FamilyRef;
using CheckCore::Reference;
using QuorlatSupport::Json;
using QuorlatSupport::JsonFailure;
using namespace RecordTesting;

namespace {

Reference withDOI(std::optional<std::string> doi) {
    // Only key and doi are given, so every other field keeps its default and is absent or empty.
    return Reference::withNormalizedDOI({.key = "k", .doi = std::move(doi)});
}

Reference full() {
    // The argument order is key, doi, title, authors, year, file, libraryID, notices, journal,
    // volume, pages, familyRef, as the next test checks field by field.
    return Reference("smith2020", "https://doi.org/10.1038/NPHYS1170", "On things", {"Smith, Jane", "Doe, J."}, 2020,
                     "papers/smith.pdf", "ABCD1234", {"retraction"}, "Nature Physics", "12", "1-10",
                     FamilyRef{"ferrowin", "personal", "ABCD1234"});
}

}  // namespace

// Traced from the cases: "  doi:10.1000/ABC.  " loses its spaces, the "doi:" prefix and the final
// dot, then is lower-cased to "10.1000/abc". A doi.org URL loses its prefix. Text that is not a
// DOI and the empty string both become absent.
TEST(Reference, ConstructionNormalisesTheDOI) {
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> stored;
    } cases[] = {
        {"10.1000/ABC", "10.1000/abc"},
        {"  doi:10.1000/ABC.  ", "10.1000/abc"},
        {"https://doi.org/10.1038/NPHYS1170", "10.1038/nphys1170"},
        {"not a doi", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(withDOI(c.given).doi, c.stored) << c.given.value_or("(absent)");
}

// Apart from the DOI, every argument is stored unchanged, with author order and case kept.
TEST(Reference, ConstructionStoresEveryOtherFieldAsGiven) {
    Reference r = full();
    EXPECT_EQ(r.key, "smith2020");
    EXPECT_EQ(r.title, "On things");
    EXPECT_EQ(r.authors, (std::vector<std::string>{"Smith, Jane", "Doe, J."}));
    EXPECT_EQ(r.year, 2020);
    EXPECT_EQ(r.file, "papers/smith.pdf");
    EXPECT_EQ(r.libraryID, "ABCD1234");
    EXPECT_EQ(r.notices, std::vector<std::string>{"retraction"});
    EXPECT_EQ(r.journal, "Nature Physics");
    EXPECT_EQ(r.volume, "12");
    EXPECT_EQ(r.pages, "1-10");
    EXPECT_EQ(r.familyRef, (FamilyRef{"ferrowin", "personal", "ABCD1234"}));
}

// key, authors and notices are always written, the two lists as [] when empty. Every optional
// appears only when present.
TEST(Reference, KeysAndRoundTrip) {
    struct Case {
        Reference reference;
        std::set<std::string> keys;
    } cases[] = {
        {withDOI(std::nullopt), {"key", "authors", "notices"}},
        {withDOI("10.1000/x"), {"key", "doi", "authors", "notices"}},
        {full(),
         {"key", "doi", "title", "authors", "year", "file", "libraryID", "notices", "journal", "volume", "pages",
          "familyRef"}},
    };
    for (const auto& c : cases) {
        Json json = toJSON(c.reference);
        EXPECT_EQ(keysOf(json), c.keys) << json;
        EXPECT_EQ(throughText(c.reference), c.reference) << json;
    }
    Json json = toJSON(withDOI(std::nullopt));
    EXPECT_EQ(json["authors"], Json::array());
    EXPECT_EQ(json["notices"], Json::array());
    // familyRef is written as its three parts joined by colons.
    EXPECT_EQ(toJSON(full())["familyRef"], Json("ferrowin:personal:ABCD1234"));
}

TEST(Reference, DecodingKeepsTheDOIAsWritten) {
    // "DOI:10.1/X" stays as given: decoding does not normalise, unlike construction.
    Reference r = decode<Reference>(R"({"key": "k", "doi": "DOI:10.1/X", "authors": [], "notices": []})");
    EXPECT_EQ(r.doi, "DOI:10.1/X");
    // ... and writes it back unchanged.
    EXPECT_EQ(toJSON(r)["doi"], Json("DOI:10.1/X"));
}

// A null optional reads as absent, and an unknown key, even one holding an object, is skipped
// without error.
TEST(Reference, DecodingReadsNullAndMissingOptionalsAsAbsentAndIgnoresUnknownKeys) {
    Reference r = decode<Reference>(
        R"({"key": "k", "doi": null, "title": null, "year": null, "familyRef": null, "authors": ["A"],
            "notices": [], "unknown": {"x": 1}})");
    EXPECT_EQ(r, (Reference{.key = "k", .authors = {"A"}}));
}

// familyRef must have three colon-separated parts with a non-empty middle. "a:b" has two parts and
// "a::c" has an empty middle, so both give dataCorrupted with the text quoted. A top-level array
// instead of an object gives typeMismatch naming Reference.
TEST(Reference, DecodingFailures) {
    struct Case {
        const char* text;
        JsonFailure failure;
        const char* messageStart;  // or the key the message names
    } cases[] = {
        {R"({"authors": [], "notices": []})", JsonFailure::keyNotFound, "\"key\""},
        {R"({"key": "k", "notices": []})", JsonFailure::keyNotFound, "\"authors\""},
        {R"({"key": "k", "authors": []})", JsonFailure::keyNotFound, "\"notices\""},
        {R"({"key": "k", "authors": "Smith", "notices": []})", JsonFailure::typeMismatch, "\"authors\""},
        {R"({"key": "k", "authors": [], "notices": [], "year": 2020.5})", JsonFailure::typeMismatch, "\"year\""},
        {R"({"key": "k", "authors": [], "notices": [], "year": "2020"})", JsonFailure::typeMismatch, "\"year\""},
        {R"({"key": "k", "authors": [], "notices": [], "doi": 10})", JsonFailure::typeMismatch, "\"doi\""},
        {R"({"key": "k", "authors": [], "notices": [], "familyRef": "a:b"})", JsonFailure::dataCorrupted,
         "Not a paper ref: a:b"},
        {R"({"key": "k", "authors": [], "notices": [], "familyRef": "a::c"})", JsonFailure::dataCorrupted,
         "Not a paper ref: a::c"},
        {R"({"key": "k", "authors": [], "notices": [], "familyRef": 1})", JsonFailure::typeMismatch, "familyRef"},
        {R"(["k"])", JsonFailure::typeMismatch, "Reference"},
    };
    for (const auto& c : cases) {
        auto failure = failureOf([&] { decode<Reference>(c.text); });
        ASSERT_TRUE(failure) << c.text;
        EXPECT_EQ(failure->failure, c.failure) << c.text;
        // For dataCorrupted the whole message must match exactly; for the other kinds it need only
        // contain the expected key or type name.
        if (c.failure == JsonFailure::dataCorrupted)
            EXPECT_EQ(failure->message, c.messageStart);
        else
            EXPECT_NE(failure->message.find(c.messageStart), std::string::npos) << failure->message;
    }
}

TEST(Reference, EqualityTakesEveryField) {
    const Reference base = full();
    // Copies base and applies one edit, so each entry differs from full() in one field.
    auto changed = [&](auto&& change) {
        Reference r = base;
        change(r);
        return r;
    };
    Reference differing[] = {
        changed([](Reference& r) { r.key = "Smith2020"; }),
        changed([](Reference& r) { r.doi.reset(); }),
        changed([](Reference& r) { r.title = "On Things"; }),
        changed([](Reference& r) { r.authors.pop_back(); }),
        changed([](Reference& r) {
            // The same authors in swapped order count as different, so author order is part of
            // equality.
            r.authors = {"Doe, J.", "Smith, Jane"};
        }),
        changed([](Reference& r) { r.year = 2021; }),
        changed([](Reference& r) { r.file.reset(); }),
        changed([](Reference& r) { r.libraryID = "X"; }),
        changed([](Reference& r) { r.notices.clear(); }),
        changed([](Reference& r) { r.journal = "Nature"; }),
        changed([](Reference& r) { r.volume = "13"; }),
        changed([](Reference& r) { r.pages.reset(); }),
        changed([](Reference& r) { r.familyRef->id = "OTHER"; }),
        changed([](Reference& r) { r.familyRef.reset(); }),
    };
    for (const Reference& other : differing) EXPECT_FALSE(base == other) << toJSON(other);
}

TEST(Reference, CanonicallyEquivalentTextsCompareAndHashEqual) {
    const std::string composed = "M" + composedE + "ndez";
    const std::string decomposed = "M" + decomposedE + "ndez";
    auto reference = [](const std::string& text) {
        // The equivalent spellings go into the key, the title, an author and the middle part of
        // familyRef.
        return Reference{.key = text + "2020",
                         .title = text,
                         .authors = {text},
                         .year = 2020,
                         .familyRef = FamilyRef{"e", text, "1"}};
    };
    EXPECT_EQ(reference(composed), reference(decomposed));
    EXPECT_EQ(reference(composed).hash(), reference(decomposed).hash());
    // The raw bytes really differ, as their SHA-256 digests do, so the equality above comes from
    // Reference's comparison and not from identical input.
    EXPECT_NE(CheckCore::SHA256Digest::hex(composed), CheckCore::SHA256Digest::hex(decomposed));
}
