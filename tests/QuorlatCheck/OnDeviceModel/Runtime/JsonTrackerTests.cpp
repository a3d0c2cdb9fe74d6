/*
 * Checks JsonTracker, which reports the byte that closes the first top-level JSON object in a
 * stream. It has to follow nested braces, strings and backslash escapes, and ignore quotes and
 * stray closing braces that come before the first opening brace. One table of cases drives two
 * checks: feeding byte by byte, and feeding in two pieces at every possible cut, so any state kept
 * between feed calls is covered.
 */
#include "QuorlatCheck/OnDeviceModel/Runtime/JsonTracker.h"

#include <gtest/gtest.h>

#include <string>

namespace QuorlatCheck {
namespace {

struct Case {
    const char* name;
    std::string text;
    long closesAt;  // index of the byte that closes the first object; -1: none
};

// For example, in `say "x" {"a":1} more` the closing brace is at index 14. In `"{" {"a":1}}` the
// brace at 1 opens the object, the quote at 7 starts a string that never ends, and so nothing
// closes.
const Case cases[] = {
    {"flat", R"({"a":1})", 6},
    {"nested", R"({"a":{"b":2}} tail)", 12},
    {"brace inside a string", R"({"a":"}"})", 8},
    {"escaped quote inside a string", R"({"a":"\"}"})", 10},
    {"escaped backslash ends before the quote", R"({"a":"\\"})", 9},
    {"quotes before the first brace are ignored", R"(say "x" {"a":1} more)", 14},
    {"stray closing brace before the first object", R"(} {"a":1})", 8},
    {"open brace inside text before a quote starts the object", R"("{" {"a":1}})", -1},
    {"unclosed object", R"({"a":{"b":1})", -1},
    {"no object at all", "plain text }", -1},
};

class JsonTrackerCase : public testing::TestWithParam<Case> {};

TEST_P(JsonTrackerCase, ByteByByte) {
    const Case& c = GetParam();
    JsonTracker tracker;
    long closed = -1;
    // Stops at the first true, so only the first close counts.
    for (std::size_t i = 0; i < c.text.size(); ++i)
        if (tracker.feed(c.text[i])) {
            closed = static_cast<long>(i);
            break;
        }
    EXPECT_EQ(closed, c.closesAt);
}

// The state carries across pieces: every cut into two pieces reports the
// close in the piece that holds the closing byte.
TEST_P(JsonTrackerCase, InTwoPiecesAtEveryCut) {
    const Case& c = GetParam();
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
        JsonTracker tracker;
        int closedIn = -1;
        if (tracker.feed(std::string_view(c.text).substr(0, cut)))
            closedIn = 0;
        else if (tracker.feed(std::string_view(c.text).substr(cut)))
            closedIn = 1;
        // The first piece holds bytes [0, cut), so it reports the close when closesAt < cut. For
        // "flat", a cut at 7 gives 0 and a cut at 6 gives 1.
        const int expected = c.closesAt < 0 ? -1 : (static_cast<std::size_t>(c.closesAt) < cut ? 0 : 1);
        EXPECT_EQ(closedIn, expected) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, JsonTrackerCase, testing::ValuesIn(cases), [](const auto& info) {
    std::string name;
    // gtest accepts only letters, digits and underscores in parameter names, so every other
    // character becomes an underscore.
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

}  // namespace
}  // namespace QuorlatCheck
