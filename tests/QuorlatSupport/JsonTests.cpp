#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "QuorlatSupport/Json.h"

using QuorlatSupport::Json;
using QuorlatSupport::JsonError;
using QuorlatSupport::JsonFailure;
using QuorlatSupport::JsonReader;

namespace {

JsonFailure failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const JsonError& e) {
        return e.failure();
    }
    ADD_FAILURE() << "expected a JsonError";
    return JsonFailure::invalidJSON;
}

}  // namespace

TEST(Json, IntegersMustBeIntegers) {
    struct Case {
        const char* text;
        bool ok;
        std::int64_t value;
    } cases[] = {
        {R"({"n": 42})", true, 42},
        {R"({"n": -9223372036854775808})", true, std::numeric_limits<std::int64_t>::min()},
        {R"({"n": 9223372036854775807})", true, std::numeric_limits<std::int64_t>::max()},
        {R"({"n": 9223372036854775808})", false, 0},  // out of range, not wrapped
        {R"({"n": 3.0})", false, 0},                  // a fraction, even an integral one
        {R"({"n": 3.5})", false, 0},
        {R"({"n": 1e300})", false, 0},
        {R"({"n": "3"})", false, 0},
    };
    for (const auto& c : cases) {
        Json j = QuorlatSupport::parseJson(c.text);
        JsonReader r(j, "test");
        if (c.ok) {
            EXPECT_EQ(r.integer("n"), c.value) << c.text;
        } else {
            EXPECT_THROW(r.integer("n"), JsonError) << c.text;
        }
    }
}

TEST(Json, NumbersDecodedMustBeFinite) {
    // An overflowing literal is refused by the parser itself ...
    EXPECT_EQ(failureOf([] { QuorlatSupport::parseJson(R"({"big": 1e400})"); }), JsonFailure::invalidJSON);
    // ... and a non-finite value built in memory by the reader.
    Json j = QuorlatSupport::parseJson(R"({"ok": 2.5, "int": 7})");
    j["big"] = std::numeric_limits<double>::infinity();
    JsonReader r(j, "test");
    EXPECT_EQ(failureOf([&] { r.number("big"); }), JsonFailure::dataCorrupted);
    EXPECT_DOUBLE_EQ(r.number("ok"), 2.5);
    EXPECT_DOUBLE_EQ(r.number("int"), 7.0);
}

TEST(Json, NonFiniteNumbersAreNeverWritten) {
    EXPECT_EQ(failureOf([] { QuorlatSupport::finiteNumber(std::nan("")); }), JsonFailure::nonFiniteNumber);
    Json nested = Json::object();
    nested["list"] = Json::array({1, std::numeric_limits<double>::infinity()});
    EXPECT_EQ(failureOf([&] { QuorlatSupport::dumpJson(nested); }), JsonFailure::nonFiniteNumber);
}

TEST(Json, MissingAndNullOptionalsReadAsAbsentRequiredOnesFailNamingTheKey) {
    Json j = QuorlatSupport::parseJson(R"({"a": null, "b": "x"})");
    JsonReader r(j, "Thing");
    EXPECT_FALSE(r.optionalString("a").has_value());
    EXPECT_FALSE(r.optionalString("zz").has_value());
    EXPECT_EQ(*r.optionalString("b"), "x");
    try {
        r.string("a");
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_EQ(e.failure(), JsonFailure::keyNotFound);
        EXPECT_NE(std::string(e.what()).find("\"a\""), std::string::npos);
    }
    EXPECT_EQ(failureOf([&] { r.integer("b"); }), JsonFailure::typeMismatch);
}

TEST(Json, OutsideTextNeverThrowsAnythingButJsonError) {
    for (const char* text : {"", "{", "[1,]", "\xff\xfe", "{\"a\": tru}", "NaN", "1e99999"}) {
        try {
            Json j = QuorlatSupport::parseJson(text);
            (void)QuorlatSupport::dumpJson(j);
        } catch (const JsonError&) {
        } catch (...) {
            ADD_FAILURE() << "unexpected exception for " << text;
        }
    }
    EXPECT_FALSE(QuorlatSupport::tryParseJson("{").has_value());
}

TEST(Json, DumpSortsKeysKeepsSlashesAndReplacesBadUTF8) {
    Json j = Json::object();
    j["b"] = "a/b";
    j["a"] = std::string(
        "x\xff"
        "y");
    EXPECT_EQ(QuorlatSupport::dumpJson(j), "{\"a\":\"x\xEF\xBF\xBDy\",\"b\":\"a/b\"}");
}
