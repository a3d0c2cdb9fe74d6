#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuorlatSupport/Unicode.h"

TEST(Unicode, CanonicalEquivalence) {
    const std::string composed = "caf\xC3\xA9";     // é as U+00E9
    const std::string decomposed = "cafe\xCC\x81";  // e + U+0301
    EXPECT_TRUE(QuorlatSupport::canonicallyEqual(composed, decomposed));
    EXPECT_EQ(QuorlatSupport::canonicalHash(composed), QuorlatSupport::canonicalHash(decomposed));
    EXPECT_FALSE(QuorlatSupport::canonicallyEqual("Cafe", "cafe"));  // case matters
    // Compatibility forms are not canonical equivalents.
    EXPECT_FALSE(QuorlatSupport::canonicallyEqual("\xEF\xAC\x81", "fi"));
}

TEST(Unicode, GraphemeClusters) {
    EXPECT_EQ(QuorlatSupport::graphemeCount("cafe\xCC\x81"), 4u);
    EXPECT_EQ(QuorlatSupport::graphemeCount("a\r\nb"), 3u);
    EXPECT_EQ(QuorlatSupport::graphemeCount("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"), 1u);  // a flag
    EXPECT_EQ(QuorlatSupport::graphemePrefix("cafe\xCC\x81s", 4), "cafe\xCC\x81");
    EXPECT_EQ(QuorlatSupport::graphemes("ab").size(), 2u);
}

TEST(Unicode, MalformedUTF8IsReplacedNotFatal) {
    EXPECT_FALSE(QuorlatSupport::isValidUTF8("a\xC3"));
    EXPECT_FALSE(QuorlatSupport::isValidUTF8("\xED\xA0\x80"));  // a surrogate
    EXPECT_FALSE(QuorlatSupport::isValidUTF8("\xC0\xAF"));      // overlong
    EXPECT_TRUE(QuorlatSupport::isValidUTF8("caf\xC3\xA9"));
    EXPECT_EQ(QuorlatSupport::sanitizeUTF8("a\xFF"
                                           "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(QuorlatSupport::nfc("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(Unicode, LowercasingIsFullMapping) {
    EXPECT_EQ(QuorlatSupport::lowercased("10.1000/ABC"), "10.1000/abc");
    EXPECT_EQ(QuorlatSupport::lowercased("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");  // ÉTÉ
}

TEST(Unicode, TrimmingSpacesAndTabsKeepsLineBreaks) {
    struct Case {
        std::string text, trimmed;
    };
    const std::vector<Case> cases = {
        {"\t a b \t", "a b"},
        {"\xC2\xA0"
         "x"
         "\xE3\x80\x80",
         "x"},                   // no-break and ideographic spaces
        {"\nx\n", "\nx\n"},      // line breaks stay
        {" \xFF x ", "\xFF x"},  // malformed UTF-8 stops the trimming
        {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(QuorlatSupport::trimmingSpacesAndTabs(c.text), c.trimmed) << c.text;
}
