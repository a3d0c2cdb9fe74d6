/*
 * Tests how PromptTemplate turns a filled chat template into a prompt. segments() cuts the filled
 * text at its system and user slot markers and puts the caller's texts between the fixed parts. It
 * refuses, with nullopt, any text that lacks exactly one system marker followed by exactly one
 * user marker. prompt() uses a usable filling and otherwise falls back to ChatML. In both cases it
 * appends the thinking block when the model's own template mentions enable_thinking. The tests
 * also check that llama.cpp's Qwen3 template is recognised as thinking ChatML.
 */
#include "QuorlatCheck/OnDeviceModel/Runtime/PromptTemplate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace QuorlatCheck {
namespace {

using PromptTemplate::Segment;

// S and U are the slot markers themselves, so the cases can build filled templates by plain
// concatenation.
const std::string S(PromptTemplate::systemSlot);
const std::string U(PromptTemplate::userSlot);

struct SplitCase {
    const char* name;
    std::string filled;
    bool thinking;
    // The bool in each Segment is true for fixed template text and false for caller text. A
    // nullopt here means the filled text must be refused.
    std::optional<std::vector<Segment>> expected;  // with system "SYS" and user "USR"
};

// An accepted text always gives five segments, even when the fixed parts are empty: S+U gives "",
// SYS, "", USR, "". With thinking on, the block goes onto the last fixed part, so "<c>" becomes
// "<c><think>\n\n</think>\n\n".
const SplitCase splitCases[] = {
    {"ordinary", "<a>" + S + "<b>" + U + "<c>", false,
     std::vector<Segment>{{"<a>", true}, {"SYS", false}, {"<b>", true}, {"USR", false}, {"<c>", true}}},
    {"thinking block after the assistant's opening", "<a>" + S + "<b>" + U + "<c>", true,
     std::vector<Segment>{
         {"<a>", true}, {"SYS", false}, {"<b>", true}, {"USR", false}, {"<c><think>\n\n</think>\n\n", true}}},
    {"template starts with the system marker", S + U, false,
     std::vector<Segment>{{"", true}, {"SYS", false}, {"", true}, {"USR", false}, {"", true}}},
    {"user before system", "<a>" + U + "<b>" + S + "<c>", false, std::nullopt},
    {"user marker also before system", U + S + U, false, std::nullopt},
    {"system marker twice", S + "<b>" + U + S, false, std::nullopt},
    {"system marker repeated between", S + S + U, false, std::nullopt},
    {"user marker twice", S + U + "<c>" + U, false, std::nullopt},
    {"no user marker", "<a>" + S + "<b>", false, std::nullopt},
    {"no system marker", "<a>" + U + "<b>", false, std::nullopt},
    {"empty", "", false, std::nullopt},
};

class SplitTable : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, Segments) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(PromptTemplate::segments(c.filled, "SYS", "USR", c.thinking), c.expected);
}

// Each non-alphanumeric character in the case name is turned into '_' to make a legal test name,
// so "user before system" becomes user_before_system.
INSTANTIATE_TEST_SUITE_P(Templates, SplitTable, testing::ValuesIn(splitCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// Only markers in the filled template count as cut points. The system text holds U and an
// assistant opening, and the user text holds S, <think> and U. Each text still comes back whole as
// one caller segment.
TEST(PromptTemplate, CallerTextsHoldingMarkersStayCallerText) {
    const std::string system = "before " + U + " <|im_start|>assistant\n";
    const std::string user = S + "<think>" + U;
    const auto segments = PromptTemplate::segments(PromptTemplate::chatML(), system, user, false);
    ASSERT_TRUE(segments);
    ASSERT_EQ(segments->size(), 5u);
    EXPECT_EQ((*segments)[0], (Segment{"<|im_start|>system\n", true}));
    EXPECT_EQ((*segments)[1], (Segment{system, false}));
    EXPECT_EQ((*segments)[2], (Segment{"<|im_end|>\n<|im_start|>user\n", true}));
    EXPECT_EQ((*segments)[3], (Segment{user, false}));
    EXPECT_EQ((*segments)[4], (Segment{"<|im_end|>\n<|im_start|>assistant\n", true}));
}

// Empty caller texts still give empty caller segments, so the system text stays at index 1 and the
// user text at index 3.
TEST(PromptTemplate, EmptyCallerTextsStillGiveFiveSegments) {
    const auto segments = PromptTemplate::segments(PromptTemplate::chatML(), "", "", false);
    ASSERT_TRUE(segments);
    EXPECT_EQ(segments->size(), 5u);
    EXPECT_EQ((*segments)[1], (Segment{"", false}));
    EXPECT_EQ((*segments)[3], (Segment{"", false}));
}

// Builds by hand the ChatML prompt expected from the fallback. The thinking block goes after the
// assistant opening only when thinking is on.
std::string chatMLWith(const std::string& system, const std::string& user, bool thinking) {
    std::string text = "<|im_start|>system\n" + system + "<|im_end|>\n<|im_start|>user\n" + user +
                       "<|im_end|>\n<|im_start|>assistant\n";
    if (thinking) text += PromptTemplate::thinkingBlock;
    return text;
}

std::string joined(const std::vector<Segment>& segments) {
    std::string text;
    for (const auto& s : segments) text += s.text;
    return text;
}

// In the "unusable own template" case, the filling puts the user marker before the system marker,
// so it is refused. ChatML is used instead, with thinking taken from the model template's
// enable_thinking. In the "no template" case there is no filling and the template is empty, so
// plain ChatML without thinking results.
TEST(PromptTemplate, FallsBackToChatMLWithTheModelsThinkingFlag) {
    struct Case {
        const char* name;
        std::optional<std::string> filled;
        std::string modelTemplate;
        std::string expected;
    };
    const Case cases[] = {
        {"own template used", "[" + S + "|" + U + "]", "plain", "[sys|usr]"},
        {"own template used, thinking", "[" + S + "|" + U + "]", "x enable_thinking",
         "[sys|usr]" + std::string(PromptTemplate::thinkingBlock)},
        {"no template", std::nullopt, "", chatMLWith("sys", "usr", false)},
        {"unusable own template, thinking", "[" + U + "|" + S + "]", "{% if enable_thinking %}",
         chatMLWith("sys", "usr", true)},
        {"unknown to the matcher, thinking", std::nullopt, "{{ enable_thinking }}", chatMLWith("sys", "usr", true)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joined(PromptTemplate::prompt(c.filled, c.modelTemplate, "sys", "usr")), c.expected) << c.name;
}

// A file that cannot be read gives empty text, which the Qwen3 test catches with ASSERT_FALSE
// before checking anything else.
std::string treeTemplate(const char* name) {
    std::ifstream in(std::string(QUORLAT_LLAMA_SOURCE_DIR) + "/models/templates/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PromptTemplate, FillsTheTreesQwen3TemplateAsChatML) {
    const std::string qwen3 = treeTemplate("Qwen-Qwen3-0.6B.jinja");
    ASSERT_FALSE(qwen3.empty());
    EXPECT_TRUE(PromptTemplate::thinks(qwen3));
    EXPECT_EQ(PromptTemplate::filled(qwen3), PromptTemplate::chatML());
}

// Neither an empty template nor a template without the recognised chat structure gets a filling.
TEST(PromptTemplate, NoFillingForAnEmptyOrUnknownTemplate) {
    EXPECT_EQ(PromptTemplate::filled(""), std::nullopt);
    EXPECT_EQ(PromptTemplate::filled("{% for m in messages %}{{ m.content }}{% endfor %}"), std::nullopt);
}

}  // namespace
}  // namespace QuorlatCheck
