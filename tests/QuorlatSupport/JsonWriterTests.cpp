// The streaming writer against nlohmann's own dump of the same value: the
// trail file's bytes depend on every detail of it.

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/JsonWriter.h"

namespace {

using QuorlatSupport::Json;
using QuorlatSupport::JsonWriter;

std::string streamed(const Json& value) {
    std::string out;
    JsonWriter(out).value(value);
    return out;
}

TEST(JsonWriter, StringsAreEscapedExactlyAsNlohmannDoes) {
    const std::vector<std::pair<const char*, std::string>> cases{
        {"plain", "Dropout reduces overfitting"},
        {"empty", ""},
        {"quote, backslash and slash", "a \"b\" c\\d 10.1000/xyz"},
        {"named escapes", "\b\t\n\f\r"},
        {"other control characters", std::string("\x00\x01\x0b\x0e\x1f", 5)},
        {"delete stays", "a\x7f"},
        {"two-, three- and four-byte characters", "caf\xC3\xA9 \xE2\x80\x94 \xE4\xB8\x8D \xF0\x9F\x98\x80"},
        {"U+FFFF and U+10FFFF", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
        {"a lone continuation byte", "a\x80z"},
        {"bytes never valid", "\xC0\xC1\xF5\xFF"},
        {"a lead byte before ASCII", "\xC3 b"},
        {"a truncated three-byte sequence before ASCII", "\xE2\x80z"},
        {"an overlong three-byte form", "\xE0\x80\x80"},
        {"a surrogate", "\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"an overlong four-byte form", "\xF0\x80\x80\x80"},
        {"a sequence cut at the end", "end \xF0\x9F\x98"},
        {"a lead byte at the end", "end \xC3"},
        {"a valid character after a broken one", "\xE2\x82\xE2\x82\xAC"},
        {"a control character after a broken one", "\xC3\n"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const Json value = text;
        EXPECT_EQ(streamed(value), QuorlatSupport::dumpJson(value, {2}));
        // The same as a key.
        const Json object = Json{{text, 1}};
        EXPECT_EQ(streamed(object), QuorlatSupport::dumpJson(object, {2}));
    }
}

TEST(JsonWriter, EveryPlaceInALongTextIsEscapedAsNlohmannDoes) {
    // Long runs are scanned a word at a time: each byte that must be escaped
    // or checked, and its harmless neighbours, at every offset of a text
    // spanning several words.
    const std::vector<std::string> pieces{
        "\"", "\\",  std::string(1, '\0'), "\x1f", "\n", "\xC3\xA9", "\xFF", "\xE2\x80", " ", "!", "#", "[",
        "]",  "\x7f"};
    const std::string plain = "abcdefghijklmnopqrstuvwxyz";
    for (const auto& piece : pieces)
        for (std::size_t at = 0; at <= plain.size(); ++at) {
            SCOPED_TRACE(testing::Message()
                         << "byte " << static_cast<int>(static_cast<unsigned char>(piece[0])) << " at " << at);
            const Json value = plain.substr(0, at) + piece + plain.substr(at);
            ASSERT_EQ(streamed(value), QuorlatSupport::dumpJson(value, {2}));
        }
}

TEST(JsonWriter, NumbersAndNestedValuesAreLaidOutAsNlohmannDoes) {
    const std::vector<Json> cases{
        Json(0),
        Json(-7),
        Json(std::numeric_limits<std::int64_t>::min()),
        Json(std::numeric_limits<std::uint64_t>::max()),
        Json(0.875),
        Json(1.0),
        Json(-0.0),
        Json(1e300),
        Json(1e-7),
        Json(123456789012345678.0),
        Json(0.1 + 0.2),
        Json(5e-324),
        Json(true),
        Json(nullptr),
        Json::object(),
        Json::array(),
        Json{{"a", Json::array()}, {"b", Json::object()}},
        Json{{"z", 1}, {"a", Json{1, "two", Json{{"k", nullptr}}, Json::array({Json::array()})}}, {"\xC3\xA9", false}},
        Json::parse(R"({"deep": [[[{"x": [1, {"y": {}}]}]]], "list": [1.5, -2, "s"]})"),
    };
    for (const auto& value : cases) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(streamed(value), QuorlatSupport::dumpJson(value, {2}));
    }
}

TEST(JsonWriter, NonFiniteNumbersAreRefusedAsByDumpJson) {
    std::string out;
    JsonWriter w(out);
    EXPECT_THROW(w.number(std::numeric_limits<double>::infinity()), QuorlatSupport::JsonError);
    EXPECT_THROW(w.number(std::numeric_limits<double>::quiet_NaN()), QuorlatSupport::JsonError);
}

}  // namespace
