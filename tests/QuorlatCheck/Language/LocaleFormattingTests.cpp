#include "QuorlatCheck/Language/LocaleFormatting.h"

#include <gtest/gtest.h>

using namespace QuorlatCheck;

namespace {

// 2024-03-05 14:07:00 UTC.
const auto march5 = std::chrono::system_clock::time_point(std::chrono::seconds(1709647620));

}  // namespace

TEST(LocaleFormatting, NumbersTakeTheLocalesDigitsAndSeparator) {
    struct Case {
        const char* ascii;
        const char* locale;
        const char* expected;
    };
    const Case cases[] = {
        {"1.5", "de", "1,5"}, {"-12.50", "fr", "-12,50"}, {"1.5", "en", "1.5"},         {"1.5", "de-CH", "1.5"},
        {"42", "ar", "٤٢"},   {"3.25", "ar", "٣٫٢٥"},     {"1.5e+03", "de", "1,5e+03"}, {"7", "no-such-locale-xx", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ascii) + " in " + c.locale);
        EXPECT_EQ(LocaleFormatting::number(c.ascii, c.locale), c.expected);
    }
}

TEST(LocaleFormatting, ByteCountsInDecimalUnits) {
    struct Case {
        std::int64_t bytes;
        const char* locale;
        const char* expected;
    };
    const Case cases[] = {
        {2'497'281'120, "en", "2.5 GB"},   {2'497'281'120, "de", "2,5\u00a0GB"},
        {1'234'567, "en", "1.2 MB"},       {123'456, "en", "123 kB"},
        {999, "en", "999 bytes"},          {1, "en", "1 byte"},
        {999'999, "en", "1 MB"},  // rounds up into the next unit
        {1'000'000'000'000, "en", "1 TB"}, {-1'500'000, "en", "-1.5 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " in " + c.locale);
        EXPECT_EQ(LocaleFormatting::byteCount(c.bytes, c.locale, "zero"), c.expected);
    }
    EXPECT_EQ(LocaleFormatting::byteCount(0, "de", "Null Byte"), "Null Byte");
}

TEST(LocaleFormatting, DatesWithTimeInTheLocalesOrderAndClock) {
    struct Case {
        const char* locale;
        const char* expected;
    };
    const Case cases[] = {
        {"en", "Mar 5, 2024, 2:07\u202fPM"},
        {"de", "05.03.2024, 14:07"},
        {"ja", "2024/03/05 14:07"},
        {"ar", "٠٥\u200f/٠٣\u200f/٢٠٢٤، ٢:٠٧ م"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(LocaleFormatting::dateTime(march5, c.locale, "UTC"), c.expected);
    }
    EXPECT_EQ(LocaleFormatting::dateTime(march5, "de", "Europe/Berlin"), "05.03.2024, 15:07");
}
