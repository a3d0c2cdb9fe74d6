// ISO-8601 date-time texts in UTC with whole seconds.

#include <gtest/gtest.h>

#include "QuorlatSupport/ISO8601.h"

using namespace std::chrono;

TEST(ISO8601, FormatsUTCInWholeSeconds) {
    const auto t = sys_days{2024y / 5 / 1} + 12h + 34min + 56s + 999ms;
    EXPECT_EQ(QuorlatSupport::formatISO8601(t), "2024-05-01T12:34:56Z");
    EXPECT_EQ(QuorlatSupport::formatISO8601(sys_days{1969y / 12 / 31} + 23h + 59min + 59s + 500ms),
              "1969-12-31T23:59:59Z");
}

TEST(ISO8601, Parses) {
    const auto base = sys_days{2024y / 5 / 1} + 12h + 34min + 56s;
    const std::pair<const char*, system_clock::time_point> cases[] = {
        {"2024-05-01T12:34:56Z", base},
        {"2024-05-01T14:34:56+02:00", base},
        {"2024-05-01T10:04:56-0230", base},
        {"2024-05-01T12:34:56.250Z", base + 250ms},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(QuorlatSupport::parseISO8601(text), expected) << text;
}

TEST(ISO8601, RejectsEverythingElse) {
    for (const char* text : {"", "2024-05-01", "2024-05-01T12:34:56", "2024-05-01 12:34:56Z", "2024-13-01T00:00:00Z",
                             "2023-02-29T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T12:34:56Zx",
                             "2024-05-01T12:34:56.Z", "2024-05-01T12:34:56+2:00", "+024-05-01T12:34:56Z"})
        EXPECT_FALSE(QuorlatSupport::parseISO8601(text)) << text;
}

// The system clock counts nanoseconds from 1970 in 64 bits (about 1677 to
// 2262): a date beyond that reads as the clock's first or last instant,
// never wrapped round to another date.
TEST(ISO8601, DatesBeyondTheClockReadAsItsEdge) {
    const auto last = system_clock::time_point::max();
    const auto first = system_clock::time_point::min();
    const std::pair<const char*, system_clock::time_point> cases[] = {
        {"9999-12-31T23:59:59Z", last},
        {"2263-01-01T00:00:00Z", last},
        {"9999-12-31T23:59:59.999-23:59", last},
        {"0001-01-01T00:00:00Z", first},
        {"1677-09-21T00:00:00Z", first},
        {"2262-04-11T00:00:00Z", sys_days{2262y / 4 / 11}},
        {"1677-09-22T00:00:00Z", sys_days{1677y / 9 / 22}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(QuorlatSupport::parseISO8601(text), expected) << text;
    EXPECT_GT(*QuorlatSupport::parseISO8601("9999-12-31T23:59:59Z"),
              *QuorlatSupport::parseISO8601("2262-04-11T00:00:00Z"));
    EXPECT_EQ(QuorlatSupport::formatISO8601(last).substr(0, 4), "2262");
}
