/*
 * Checks that a family reference is written as one JSON string of edition, library and id joined
 * by colons. It also checks how that string is split when read, and that equality compares all
 * three parts by canonical Unicode text.
 */
#include <gtest/gtest.h>

#include "CheckCore/Records/FamilyRef.h"
#include "CheckCore/Records/JSONForms.h"
#include "RecordTesting.h"

using CheckCore::FamilyRef;
using QuorlatSupport::Json;
using QuorlatSupport::JsonFailure;
using namespace RecordTesting;

TEST(FamilyRef, EncodesAsOneStringOfThreePartsJoinedByColons) {
    FamilyRef ref{"ferrowin", "personal", "ABCD1234"};
    EXPECT_EQ(toJSON(ref), Json("ferrowin:personal:ABCD1234"));
    EXPECT_EQ(throughText(ref), ref);
}

TEST(FamilyRef, DecodingParsesTheTextForm) {
    struct Case {
        const char* text;
        std::optional<FamilyRef> parsed;  // nothing: the text is no paper ref
    } cases[] = {
        {"ferrowin:personal:ABCD1234", FamilyRef{"ferrowin", "personal", "ABCD1234"}},
        // The library is everything between the first and the last colon.
        {"a:b:c:d", FamilyRef{"a", "b:c", "d"}},
        {"a:b", std::nullopt},   // one colon
        {"a::c", std::nullopt},  // empty library
        {":b:c", std::nullopt},  // empty edition
        {"a:b:", std::nullopt},  // empty identifier
        {"abc", std::nullopt},   // no colon
        {"", std::nullopt},
        {"::", std::nullopt},
    };
    // An invalid text must fail as dataCorrupted, with a message quoting the whole text. A valid
    // text is decoded a second time to compare its value, which happens only when the first
    // attempt did not fail.
    for (const auto& c : cases) {
        auto failure = failureOf([&] { QuorlatSupport::fromJSON<FamilyRef>(Json(c.text)); });
        if (c.parsed) {
            EXPECT_FALSE(failure) << c.text;
            if (!failure) {
                EXPECT_EQ(QuorlatSupport::fromJSON<FamilyRef>(Json(c.text)), *c.parsed) << c.text;
            }
        } else {
            ASSERT_TRUE(failure) << c.text;
            EXPECT_EQ(failure->failure, JsonFailure::dataCorrupted) << c.text;
            EXPECT_EQ(failure->message, std::string("Not a paper ref: ") + c.text);
        }
    }
}

// Only a JSON string is read. An object with the right field names, a number or a three-item array
// are all type mismatches rather than corrupt data.
TEST(FamilyRef, ANonStringIsATypeMismatch) {
    for (const char* text : {R"({"edition": "a", "library": "b", "id": "c"})", "42", R"(["a", "b", "c"])"}) {
        auto failure = failureOf([&] { decode<FamilyRef>(text); });
        ASSERT_TRUE(failure) << text;
        EXPECT_EQ(failure->failure, JsonFailure::typeMismatch) << text;
    }
}

TEST(FamilyRef, EqualityAndHashTakeAllThreePartsCanonically) {
    FamilyRef composed{"ed", "lib" + composedE, "id"};
    FamilyRef decomposed{"ed", "lib" + decomposedE, "id"};
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(composed.hash(), decomposed.hash());

    FamilyRef base{"a", "b", "c"};
    // Swapping edition and library, or changing one letter's case, makes two refs differ, so the
    // parts are compared by position and with case.
    for (const FamilyRef& other : {FamilyRef{"x", "b", "c"}, FamilyRef{"a", "x", "c"}, FamilyRef{"a", "b", "x"},
                                   FamilyRef{"A", "b", "c"}, FamilyRef{"b", "a", "c"}})
        EXPECT_FALSE(base == other) << other.description();
}
