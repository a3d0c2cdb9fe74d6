// The ordered writer's bytes: members in the order given, no whitespace,
// the escape table, raw text spliced in verbatim.

#include <gtest/gtest.h>

#include "CheckCore/Judges/OrderedJSON.h"

using CheckCore::OrderedJSON;

namespace {

std::string escaped(std::string_view text) {
    std::string out;
    OrderedJSON::writeString(text, out);
    return out;
}

TEST(OrderedJSON, EscapeTable) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"\t", R"("\t")"},
        {"\n", R"("\n")"},
        {"\r", R"("\r")"},
        {"\"", R"("\"")"},
        {"\\", R"("\\")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"\x01", R"("\u0001")"},
        {"\b", R"("\u0008")"},
        {"\f", R"("\u000c")"},
        {"\x1b", R"("\u001b")"},
        {"\x1f", R"("\u001f")"},
        {" ", R"(" ")"},
        {"a/b", R"("a/b")"},
        {"\x7f", "\"\x7f\""},
        {"é", "\"é\""},
        {"引用", "\"引用\""},
        {"\U0001F600", "\"\U0001F600\""},
        {"\u2028\u2029", "\"\u2028\u2029\""},
        // Malformed UTF-8 cannot reach the service: it becomes U+FFFD.
        {"a\xFF\"b\xC3", "\"a\xEF\xBF\xBD\\\"b\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) EXPECT_EQ(escaped(c.in), c.out) << c.out;
}

TEST(OrderedJSON, MembersKeepTheirOrderAndNothingIsMerged) {
    const OrderedJSON value = OrderedJSON::object({{"b", OrderedJSON::integer(1)},
                                                   {"a", OrderedJSON::integer(-42)},
                                                   {"b", OrderedJSON::boolean(false)},
                                                   {"z\tkey", OrderedJSON::integer(0)}});
    EXPECT_EQ(value.text(), R"({"b":1,"a":-42,"b":false,"z\tkey":0})");
    EXPECT_EQ(value.text(), value.text());
}

TEST(OrderedJSON, EmptyContainersAndNesting) {
    EXPECT_EQ(OrderedJSON::array({}).text(), "[]");
    EXPECT_EQ(OrderedJSON::object({}).text(), "{}");
    EXPECT_EQ(OrderedJSON::string("").text(), R"("")");
    const OrderedJSON nested = OrderedJSON::array(
        {OrderedJSON::array({}), OrderedJSON::object({{"k", OrderedJSON::array({OrderedJSON::boolean(true)})}}),
         OrderedJSON::integer(INT64_MIN), OrderedJSON::integer(INT64_MAX)});
    EXPECT_EQ(nested.text(), R"([[],{"k":[true]},-9223372036854775808,9223372036854775807])");
}

TEST(OrderedJSON, RawTextIsSplicedVerbatim) {
    const std::string schema = "{\n  \"type\" : \"object\",\n\t\"x\": \"a\\/b\"\n}";
    const OrderedJSON value =
        OrderedJSON::object({{"schema", OrderedJSON::raw(schema)}, {"after", OrderedJSON::string("x")}});
    EXPECT_EQ(value.text(), "{\"schema\":" + schema + ",\"after\":\"x\"}");
}

TEST(OrderedJSON, WriteAppendsToTheCallersBuffer) {
    std::string buffer = "prefix:";
    OrderedJSON::integer(7).write(buffer);
    EXPECT_EQ(buffer, "prefix:7");
}

}  // namespace
