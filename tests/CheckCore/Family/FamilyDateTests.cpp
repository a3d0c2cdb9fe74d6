/*
 * Checks FamilyDate, which reads and writes timestamps shaped YYYY-MM-DDTHH:MM:SS followed by Z or
 * a ±HH:MM offset, and its JSON decoder. The reading table pins that shape down to the character
 * and shows offsets being converted to UTC. Writing always emits Z with whole seconds and a
 * four-digit year, and truncated() gives what a write-then-read round trip returns.
 */
#include <gtest/gtest.h>

#include "CheckCore/Family/FamilyDate.h"
#include "CheckCore/Family/JSONForms.h"

using namespace CheckCore;
using namespace std::chrono;

namespace {

// Builds a UTC time point from calendar fields plus hours, minutes and seconds, so expected values
// are written as plain dates.
FamilyDate::Date utc(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return FamilyDate::Date(sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(mi) + seconds(s));
}

// The offset is subtracted to reach UTC: 02:00+02:00 becomes midnight, midnight at +18:00 becomes
// 06:00 the day before, and 20:30-03:30 becomes midnight the next day. Impossible dates, hour 24,
// second 60, offsets past 18:00 or with minute 60, colonless offsets, fractions, lower-case t or
// z, a space separator, an unpadded month and empty text are all refused.
TEST(FamilyDate, ReadsTheWrittenFormAndOffsetsOfAtMostEighteenHours) {
    struct Case {
        const char* text;
        std::optional<FamilyDate::Date> date;
    };
    const Case cases[] = {
        {"2024-02-29T23:59:59Z", utc(2024, 2, 29, 23, 59, 59)},
        {"2024-01-01T02:00:00+02:00", utc(2024, 1, 1)},
        {"2024-01-01T00:00:00+18:00", utc(2023, 12, 31, 6)},
        {"2023-12-31T20:30:00-03:30", utc(2024, 1, 1)},
        {"0999-01-01T00:00:00Z", utc(999, 1, 1)},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-01-01T24:00:00Z", std::nullopt},
        {"2024-01-01T00:00:60Z", std::nullopt},
        {"2024-01-01T00:00:00+18:01", std::nullopt},
        {"2024-01-01T00:00:00+05:60", std::nullopt},
        {"2024-01-01T00:00:00+0500", std::nullopt},
        {"2024-01-01T00:00:00.5Z", std::nullopt},
        {"2024-01-01t00:00:00Z", std::nullopt},
        {"2024-01-01T00:00:00z", std::nullopt},
        {"2024-01-01 00:00:00Z", std::nullopt},
        {"2024-1-01T00:00:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FamilyDate::date(c.text), c.date) << c.text;
}

// The extra 1900 ms make the written second :01, not :02, so writing truncates rather than rounds.
// Reading that text back equals truncated(date).
TEST(FamilyDate, WritesWholeSecondsWithFourDigitYears) {
    EXPECT_EQ(FamilyDate::string(utc(2024, 5, 1) + milliseconds(1900)), "2024-05-01T00:00:01Z");
    EXPECT_EQ(FamilyDate::string(utc(999, 1, 1)), "0999-01-01T00:00:00Z");
    const auto date = utc(2024, 5, 1, 12, 0, 12) + milliseconds(700);
    EXPECT_EQ(FamilyDate::date(FamilyDate::string(date)), FamilyDate::truncated(date));
    EXPECT_EQ(FamilyDate::truncated(date), utc(2024, 5, 1, 12, 0, 12));
}

// A string that is no date throws dataCorrupted with a message naming the text. A number throws
// JsonError as well.
TEST(FamilyDate, DecodingNamesTheTextThatIsNoDate) {
    try {
        familyDateFromJSON(QuorlatSupport::Json("yesterday"));
        FAIL();
    } catch (const QuorlatSupport::JsonError& e) {
        EXPECT_EQ(e.failure(), QuorlatSupport::JsonFailure::dataCorrupted);
        EXPECT_STREQ(e.what(), "Not a family date: yesterday");
    }
    EXPECT_THROW(familyDateFromJSON(QuorlatSupport::Json(3)), QuorlatSupport::JsonError);
}

}  // namespace
