#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QuorlatSupport/RawValue.h"
#include "QuorlatSupport/RecordFields.h"

using QuorlatSupport::Json;
using QuorlatSupport::JsonError;
using QuorlatSupport::JsonFailure;

namespace {

enum class Colour { red, green };

}  // namespace

template <>
struct QuorlatSupport::RawValues<Colour> {
    static constexpr std::array<std::pair<Colour, std::string_view>, 2> table{{
        {Colour::red, "red"},
        {Colour::green, "green"},
    }};
};

namespace {

struct Part {
    std::string name;

    bool operator==(const Part& o) const { return QuorlatSupport::fieldEqual(name, o.name); }
    std::size_t hash() const {
        QuorlatSupport::Hasher h;
        h.add(name);
        return h.value();
    }
};

Part fromJSON(const Json& json, QuorlatSupport::As<Part>) {
    QuorlatSupport::JsonReader r(json, "Part");
    return Part{r.string("name")};
}
Json toJSON(const Part& part) { return Json{{"name", part.name}}; }

// A record with one field of each kind the tables handle.
struct Sample {
    std::string key;
    std::int64_t count = 0;
    double score = 0;
    std::optional<std::string> note;
    std::vector<Colour> colours;
    std::optional<Part> part;
    std::vector<Part> parts;
    std::string legacy;  // read leniently below
};

// Reads as "" whatever the key holds.
struct EmptyWhenUnreadable {
    void read(const QuorlatSupport::JsonReader& reader, const char* key, std::string& out) const {
        const Json* v = reader.find(key);
        out = v && v->is_string() ? v->get<std::string>() : "";
    }
};

template <QuorlatSupport::NestedErrors nested>
constexpr auto sampleFields = QuorlatSupport::recordFields(
    "Sample", nested, QuorlatSupport::field("key", &Sample::key), QuorlatSupport::field("count", &Sample::count),
    QuorlatSupport::field("score", &Sample::score), QuorlatSupport::field("note", &Sample::note),
    QuorlatSupport::field("colours", &Sample::colours), QuorlatSupport::field("part", &Sample::part),
    QuorlatSupport::field("parts", &Sample::parts),
    QuorlatSupport::field("legacy", &Sample::legacy, EmptyWhenUnreadable{}));

constexpr auto& fields = sampleFields<QuorlatSupport::NestedErrors::atKey>;

Json good() {
    return QuorlatSupport::parseJson(R"({"key": "k", "count": 2, "score": 0.5, "note": "n", "colours": ["green"],
                                  "part": {"name": "p"}, "parts": [{"name": "q"}], "legacy": "l"})");
}

std::pair<JsonFailure, std::string> failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const JsonError& e) {
        return {e.failure(), e.what()};
    }
    ADD_FAILURE() << "expected a JsonError";
    return {JsonFailure::invalidJSON, ""};
}

}  // namespace

TEST(RecordFields, WritesWhatItReadsAndLeavesAbsentOptionalsOut) {
    const Sample s = fields.fromJSON(good());
    EXPECT_EQ(QuorlatSupport::dumpJson(fields.toJSON(s)), QuorlatSupport::dumpJson(good()));

    Sample bare;
    bare.key = "k";
    EXPECT_EQ(QuorlatSupport::dumpJson(fields.toJSON(bare)),
              R"({"colours":[],"count":0,"key":"k","legacy":"","parts":[],"score":0.0})");

    // Missing and null optionals both read as absent.
    Json missing = good();
    missing.erase("note");
    missing.erase("part");
    Json null = good();
    null["note"] = nullptr;
    null["part"] = nullptr;
    for (const Json& j : {missing, null}) {
        const Sample read = fields.fromJSON(j);
        EXPECT_FALSE(read.note);
        EXPECT_FALSE(read.part);
        EXPECT_EQ(QuorlatSupport::dumpJson(fields.toJSON(read)), QuorlatSupport::dumpJson(missing));
    }
}

// Each failure names the record and key; required members may be neither
// missing nor null; the first failing field in table order is reported.
TEST(RecordFields, FailuresNameRecordAndKey) {
    struct Case {
        const char* key;
        std::optional<Json> value;  // nothing: remove the key
        JsonFailure failure;
        const char* message;
    } cases[] = {
        {"key", std::nullopt, JsonFailure::keyNotFound, R"(Sample."key": required key is missing)"},
        {"key", Json(nullptr), JsonFailure::keyNotFound, R"(Sample."key": required key is missing)"},
        {"count", 2.5, JsonFailure::typeMismatch, R"(Sample."count": expected an integer, found a fraction)"},
        {"note", 3, JsonFailure::typeMismatch, R"(Sample."note": expected a string)"},
        {"colours", Json::array({"blue"}), JsonFailure::dataCorrupted, R"(Sample."colours": unknown value "blue")"},
        {"colours", "red", JsonFailure::typeMismatch, R"(Sample."colours": expected an array)"},
        {"part", Json::object(), JsonFailure::keyNotFound, R"(Sample."part": Part."name": required key is missing)"},
        {"parts", Json::array({Json::object({{"name", 1}})}), JsonFailure::typeMismatch,
         R"(Sample."parts": Part."name": expected a string)"},
    };
    for (const auto& c : cases) {
        Json j = good();
        if (c.value)
            j[c.key] = *c.value;
        else
            j.erase(c.key);
        const auto [f, message] = failure([&] { fields.fromJSON(j); });
        EXPECT_EQ(f, c.failure) << c.key;
        EXPECT_EQ(message, c.message) << c.key;
    }

    Json two = good();
    two["count"] = "2";
    two["key"] = 1;
    EXPECT_EQ(failure([&] { fields.fromJSON(two); }).second, R"(Sample."key": expected a string)");
    EXPECT_EQ(failure([&] { fields.fromJSON(Json::array()); }).second, "Sample: expected an object");
}

TEST(RecordFields, NestedFailuresPassedOnAsThrownWhenTheTableSaysSo) {
    Json j = good();
    j["part"] = Json::object();
    EXPECT_EQ(failure([&] { sampleFields<QuorlatSupport::NestedErrors::asIs>.fromJSON(j); }).second,
              R"(Part."name": required key is missing)");
    // The list itself is still the outer record's to judge.
    j = good();
    j["parts"] = "q";
    EXPECT_EQ(failure([&] { sampleFields<QuorlatSupport::NestedErrors::asIs>.fromJSON(j); }).second,
              R"(Sample."parts": expected an array)");
}

TEST(RecordFields, CodecReplacesOnlyWhatItDefines) {
    Json j = good();
    j["legacy"] = 42;  // the codec's lenient reading
    Sample s = fields.fromJSON(j);
    EXPECT_EQ(s.legacy, "");
    s.legacy = "x";  // written, compared and hashed as any string
    EXPECT_EQ(fields.toJSON(s)["legacy"], "x");
    Sample other = s;
    other.legacy = "y";
    EXPECT_FALSE(fields.equal(s, other));
    EXPECT_NE(fields.hash(s), fields.hash(other));
}

TEST(RecordFields, NonFiniteNumbersAreNotWritten) {
    Sample s = fields.fromJSON(good());
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        s.score = bad;
        const auto [f, message] = failure([&] { fields.toJSON(s); });
        EXPECT_EQ(f, JsonFailure::nonFiniteNumber);
        EXPECT_EQ(message, "Sample.score is not a finite number");
    }
}

// Equal records hash alike: texts compare by canonical equivalence and
// numbers by value; every field takes part in both.
TEST(RecordFields, EqualRecordsHashAlike) {
    Sample a = fields.fromJSON(good());
    Sample b = a;
    a.key = "caf\u00e9";   // composed
    b.key = "cafe\u0301";  // decomposed
    a.score = 0.0;
    b.score = -0.0;
    a.part = Part{"\u00c5"};
    b.part = Part{"A\u030a"};
    EXPECT_TRUE(fields.equal(a, b));
    EXPECT_EQ(fields.hash(a), fields.hash(b));

    const std::vector<std::function<void(Sample&)>> changes = {
        [](Sample& s) { s.key = "other"; },
        [](Sample& s) { ++s.count; },
        [](Sample& s) { s.score = 1; },
        [](Sample& s) { s.note.reset(); },
        [](Sample& s) { s.colours = {Colour::red}; },
        [](Sample& s) { s.part.reset(); },
        [](Sample& s) { s.parts.clear(); },
        [](Sample& s) { s.legacy += "!"; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        Sample c = a;
        changes[i](c);
        EXPECT_FALSE(fields.equal(a, c)) << i;
        EXPECT_NE(fields.hash(a), fields.hash(c)) << i;
    }
}

namespace {

// An identifier with the two members the UUID codec asks for.
struct Tag {
    std::string text;
    std::string uuidString() const { return text; }
    static std::optional<Tag> fromString(std::string_view s) {
        if (s.size() != 3) return std::nullopt;
        return Tag{std::string(s)};
    }
};

struct Stored {
    Tag tag;
    Colour colour = Colour::red;
    std::vector<std::string> blocks;
    std::optional<std::string> block;
    std::chrono::system_clock::time_point at;
};

constexpr auto storedFields = QuorlatSupport::recordFields(
    "stored", QuorlatSupport::NestedErrors::atKey,
    QuorlatSupport::field("tag", &Stored::tag, QuorlatSupport::UUIDText{}),
    QuorlatSupport::field("colour", &Stored::colour, QuorlatSupport::RawValueNamed{"no such colour"}),
    QuorlatSupport::field("blocks", &Stored::blocks, QuorlatSupport::Base64Text{}),
    QuorlatSupport::field("block", &Stored::block, QuorlatSupport::Base64Text{}),
    QuorlatSupport::field("at", &Stored::at, QuorlatSupport::ISO8601Text{.quotesText = false}));

}  // namespace

TEST(RecordFields, TextCodecsWriteAndReadTheirValues) {
    Stored stored{Tag{"abc"},
                  Colour::green,
                  {"/a", std::string("\0\xff", 2)},
                  std::nullopt,
                  std::chrono::sys_days{std::chrono::March / 1 / 2025}};
    const Json json = storedFields.toJSON(stored);
    EXPECT_EQ(QuorlatSupport::dumpJson(json),
              R"({"at":"2025-03-01T00:00:00Z","blocks":["L2E=","AP8="],"colour":"green","tag":"abc"})");
    const Stored read = storedFields.fromJSON(json);
    EXPECT_EQ(read.tag.text, "abc");
    EXPECT_EQ(read.colour, Colour::green);
    EXPECT_EQ(read.blocks, stored.blocks);
    EXPECT_EQ(read.block, std::nullopt);
    EXPECT_EQ(read.at, stored.at);
}

TEST(RecordFields, TextCodecsFailNamingTheKey) {
    const std::pair<const char*, const char*> cases[] = {
        {"tag", "abcd"}, {"colour", "blue"}, {"block", "L2E"}, {"at", "2025-03-01"}};
    const char* messages[] = {R"(stored."tag": not a UUID)", R"(stored."colour": no such colour)",
                              R"(stored."block": not Base64)", R"(stored."at": not an ISO-8601 date)"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Json json{{"tag", "abc"}, {"colour", "red"}, {"blocks", Json::array()}, {"at", "2025-03-01T00:00:00Z"}};
        json[cases[i].first] = cases[i].second;
        try {
            storedFields.fromJSON(json);
            ADD_FAILURE() << cases[i].first;
        } catch (const JsonError& e) {
            EXPECT_EQ(e.failure(), JsonFailure::dataCorrupted);
            EXPECT_STREQ(e.what(), messages[i]);
        }
    }
}
