/*
 * Tests Numbers::mentions, which scans text into NumberMention values: value, percent flag,
 * decimal count, a normalised raw text and a derived yearLike. It also tests Numbers::matches and
 * Numbers::significantFigures, which judge whether a candidate number agrees with a stated one.
 * The cases fix which notations, separators, multipliers and number words count. They also check
 * that raw is normalised ("45 %" becomes "45%", "per cent" becomes "percent"), and that huge or
 * malformed text gives finite values or no mention. The rest covers the JSON form with every key
 * required, equality and hashing, and repeated calls from many threads.
 */
#include "CheckCore/Text/JSONForms.h"
#include "CheckCore/Text/Numbers.h"

#include <cmath>
#include <thread>
#include <unordered_set>

#include <gtest/gtest.h>

using CheckCore::NumberMention;
using CheckCore::Numbers;

namespace {

// Omitted fields mean not a percent and no decimals.
struct Expected {
    double value;
    std::string raw;
    bool percent = false;
    std::int64_t decimals = 0;
};

struct MentionCase {
    std::string text;
    std::vector<Expected> mentions;
};

// Each found mention is compared whole, raw text included, and a mismatch prints the mention's
// JSON.
void expectMentions(const MentionCase& c) {
    auto found = Numbers::mentions(c.text);
    ASSERT_EQ(found.size(), c.mentions.size()) << c.text;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const auto& e = c.mentions[i];
        EXPECT_EQ(found[i], NumberMention(e.value, e.percent, e.decimals, e.raw))
            << c.text << " #" << i << ": got " << QuorlatSupport::dumpJson(toJSON(found[i]));
    }
}

}  // namespace

TEST(Numbers, ExampleTextsGiveTheirMentions) {
    // The decimal count absorbs a negative exponent. "1.5e-3" has 1 written decimal plus 3 from
    // the exponent, giving 4. Signs are never part of a value, so the text with "−5 points" gives
    // 5, and ".5" gives 5. "1,5" is two mentions because a thousands separator needs exactly three
    // digits. "3 × 10⁵" gives raw "3 × 105" because superscripts are folded to plain digits first.
    const std::vector<MentionCase> cases = {
        {"In 2019, 45% of 1,234 patients (n = 12 345) improved by 2.5-fold.",
         {{2019, "2019"}, {45, "45%", true}, {1234, "1,234"}, {12345, "12 345"}, {2.5, "2.5", false, 1}}},
        {"p < 0.05", {{0.05, "0.05", false, 2}}},
        {"1.5e-3", {{0.0015, "1.5e-3", false, 4}}},
        {"3 × 10^5 cells", {{300000, "3 × 10^5"}}},
        {"2.5 × 10^{-3}", {{0.0025, "2.5 × 10^{-3}", false, 4}}},
        {"10⁻⁵", {{0.00001, "10\u22125", false, 5}}},
        {"3 × 10⁵", {{300000, "3 × 105"}}},
        {"3.2 billion", {{3200000000, "3.2 billion", false, 1}}},
        {"5k users / 5 k users", {{5000, "5k"}, {5, "5"}}},
        {"3万 / 3 万", {{30000, "3万"}, {3, "3"}}},
        {"2 thousand", {{2000, "2 thousand"}}},
        {"95 percentile", {{95, "95 percent", true}}},
        {"5 per cent", {{5, "5 percent", true}}},
        {"twenty-five", {{20, "twenty"}, {5, "five"}}},
        {"1,5", {{1, "1"}, {5, "5"}}},
        {"2,019", {{2019, "2,019"}}},
        {"1.2.3", {{1.2, "1.2", false, 1}, {3, "3"}}},
        {".5", {{5, "5"}}},
        {"a change of −5 points", {{5, "5"}}},
        {"45 %", {{45, "45%", true}}},
        {"1e+3", {{1000, "1e+3"}}},
        {"COVID-19, IL-6, H2O, 5th, 10mg", {}},
        {"10 mg", {{10, "10"}}},
    };
    for (const auto& c : cases) expectMentions(c);
}

TEST(Numbers, NotationsSeparatorsAndSuffixes) {
    const std::vector<MentionCase> cases = {
        // Thousands separators need exactly three digits; a space only while
        // the number has at most three digits or already used spaces.
        {"12 345 678 and 2019 200 patients", {{12345678, "12 345 678"}, {2019, "2019"}, {200, "200"}}},
        {"1,2345 and 1,234.5 and 1,234,", {{1, "1"}, {2345, "2345"}, {1234.5, "1,234.5", false, 1}, {1234, "1,234"}}},
        {"0.5 000", {{0.5, "0.5", false, 1}, {0, "000"}}},
        // E notation: sign forms, at most three digits, no letter after.
        // A failed exponent leaves a letter right after the number: no mention.
        {"2.5e3 4E\u22122 7e5x 1e 8e+", {{2500, "2.5e3"}, {0.04, "4e\u22122", false, 2}}},
        {"6e1234", {{6e123, "6e123"}, {4, "4"}}},
        {"2e10x", {}},
        // Times-ten forms; a positive exponent keeps the decimals.
        {"2.5 × 10^3, 4·10−2, 3 x 100, 1.0x10{12}",
         {{2500, "2.5 × 10^3", false, 1},
          {0.04, "4·10\u22122", false, 2},
          {3, "3 x 100"},
          {1e12, "1.0x10{12}", false, 1}}},
        {"2 x 3", {{2, "2x"}, {3, "3"}}},
        {"2x faster", {{2, "2x"}}},
        // Percent words are prefixes; "pct" too.
        {"12pct, 7 Percent, 3 per centum", {{12, "12 percent", true}, {7, "7 percent", true}, {3, "3 percent", true}}},
        // Multipliers: words with or without a space; abbreviations only
        // right after the number and not before a letter or digit.
        {"1.5bn 2b, 3m 4k. 5kg 6 m 7 bn",
         {{1.5e9, "1.5bn", false, 1}, {2e9, "2b"}, {3e6, "3m"}, {4000, "4k"}, {6, "6"}, {7, "7"}}},
        {"2million 1 trillion millionaire: 3 millionaire",
         {{2e6, "2million"}, {1e12, "1 trillion"}, {3e6, "3 million"}}},
        {"5 thousands", {{5000, "5 thousand"}}},
        {"4億 2亿 1萬", {{4e8, "4億"}, {2e8, "2亿"}, {10000, "1萬"}}},
        // A digit after a CJK letter is not attached to it.
        {"第3章", {{3, "3"}}},
        // Number words, in any case, as whole runs of letters only.
        {"One hundred, someone, Twelve", {{1, "one"}, {100, "hundred"}, {12, "twelve"}}},
        // Attached digits and units.
        {"SARS-CoV-2 x-1 a−2 v2.0 CD4+ 3d 4h", {}},
        // The full-width and superscript forms fold first.
        {"\uff15\uff10\uff05", {{50, "50%", true}}},
    };
    for (const auto& c : cases) expectMentions(c);
}

// yearLike holds only for a whole number from 1900 to 2100 inclusive that is neither a percent nor
// written with decimals.
TEST(Numbers, YearLikeIsDerived) {
    struct Case {
        double value;
        bool percent;
        std::int64_t decimals;
        bool yearLike;
    };
    const std::vector<Case> cases = {
        {1900, false, 0, true}, {2100, false, 0, true},  {1899, false, 0, false},   {2101, false, 0, false},
        {2019, true, 0, false}, {2019, false, 1, false}, {2019.5, false, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberMention(c.value, c.percent, c.decimals, "x").yearLike, c.yearLike) << c.value;
    // A number word never is.
    for (const auto& m : Numbers::mentions("twenty 1950s 1950 s")) EXPECT_EQ(m.yearLike, m.raw == "1950") << m.raw;
}

// Agreement is one-way: the candidate must fit the stated number's precision. 2.47 fits a stated
// 2.5, but 2.5 does not fit a stated 2.47. A percent and its fraction agree in both directions,
// but a percent and the bare number do not.
TEST(Numbers, AgreementOfStatedAndCandidateNumbers) {
    struct Case {
        std::string stated, candidate;
        bool agree;
    };
    const std::vector<Case> cases = {
        {"45%", "0.45", true},
        {"0.45", "45%", true},
        {"45%", "45", false},
        {"2.5", "2.47", true},
        {"2.47", "2.5", false},
        {"5", "4.6", true},
        {"5", "5.5", false},
        {"1.2 million", "1,234,567", true},
        {"1,234,567", "1.2 million", false},
        {"1.2 million", "1,250,000", false},
        {"3k", "2,600", true},
        {"1200", "1234", false},
        {"0.1", "0.10000000001", true},
        {"3万", "30,400", true},
        {"3万", "31,000", false},
        {"12%", "12 percent", true},
        {"2019", "2019", true},
        {"1.5e-3", "0.0015", true},
    };
    for (const auto& c : cases) {
        auto a = Numbers::mentions(c.stated), b = Numbers::mentions(c.candidate);
        ASSERT_EQ(a.size(), 1u) << c.stated;
        ASSERT_EQ(b.size(), 1u) << c.candidate;
        EXPECT_EQ(Numbers::matches(a[0], b[0]), c.agree) << c.stated << " vs " << c.candidate;
    }
}

// Decimal counts in the millions and values near the limits of double must still give these
// answers: a huge scaled value must not turn into a match with the largest doubles.
TEST(Numbers, AgreementStaysSoundForExtremeDecimals) {
    NumberMention tiny(0, false, 1000000, "0.000");
    NumberMention rounded(1, false, 0, "1");
    EXPECT_FALSE(Numbers::matches(rounded, tiny));
    EXPECT_FALSE(Numbers::matches(tiny, NumberMention(1e-300, false, 2000000, "x")));
    EXPECT_TRUE(Numbers::matches(NumberMention(0.5, false, 1, "0.5"), NumberMention(0.45, false, 400, "x")));
    EXPECT_FALSE(
        Numbers::matches(NumberMention(1e300, false, 0, "1e300 million"), NumberMention(1.7e308, false, 0, "x")));
    EXPECT_TRUE(Numbers::matches(NumberMention(1.7e308, false, 0, "1.7e308"), NumberMention(1.7e308, false, 0, "x")));
}

// Leading and trailing zeros do not count but inner ones do: "0.050" gives 1 and "1002" gives 4.
// Text without a digit gives 1.
TEST(Numbers, SignificantFigures) {
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"1.2 million", 2}, {"1,200,000", 2}, {"0.050", 1}, {"3k", 1},      {"percent", 1}, {"", 1},
        {"1002", 4},        {"3万", 2},       {"0", 1},     {"12.30 %", 3},
    };
    for (const auto& [raw, figures] : cases) EXPECT_EQ(Numbers::significantFigures(raw), figures) << raw;
}

// Every mention must have a finite value and a non-negative decimal count, and must serialise to
// JSON.
TEST(Numbers, EnormousNumbersNeverGiveNonFiniteValues) {
    std::vector<std::string> texts = {
        "9e999 and 9.9e308 and 1e308 trillion and 2 × 10^999 and 5e-999 and 10\u2212999999",
        "10\u221299999999999999999999999 then 7",
        std::string(1 << 20, '9'),
        "0." + std::string(5000, '0') + "1",
        std::string(1 << 18, '1') + "," + "000 " + std::string(400, '9') + " million",
    };
    std::string commas = "1";
    for (int i = 0; i < 100000; ++i) commas += ",000";
    texts.push_back(commas);
    for (const auto& text : texts) {
        for (const auto& m : Numbers::mentions(text)) {
            EXPECT_TRUE(std::isfinite(m.value)) << m.raw.substr(0, 40);
            EXPECT_GE(m.decimals, 0);
            EXPECT_NO_THROW(QuorlatSupport::dumpJson(toJSON(m)));
        }
    }
    auto small = Numbers::mentions("0." + std::string(5000, '0') + "1");
    ASSERT_EQ(small.size(), 1u);
    // The value underflows to zero, but the decimal count still records all 5001 written places.
    EXPECT_EQ(small[0].value, 0.0);
    EXPECT_EQ(small[0].decimals, 5001);
    // The overflowing ones are left out; the rest of the text still counts.
    auto mixed = Numbers::mentions("9e999 and 7 and 10\u221299999999999999999999999 then 8");
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].value, 7);
    EXPECT_EQ(mixed[1].value, 8);
    // Long digit runs convert exactly as short ones do.
    auto longRun = Numbers::mentions("1" + std::string(299, '0') + "." + std::string(2000, '0'));
    ASSERT_EQ(longRun.size(), 1u);
    EXPECT_EQ(longRun[0].value, 1e299);
    EXPECT_EQ(longRun[0].decimals, 2000);
}

// A digit followed by combining marks is not taken as a digit. Long runs of hyphens and
// hyphen-attached digits yield nothing. Invalid UTF-8 bytes are skipped, and the digits next to
// them are still read.
TEST(Numbers, HostileTextIsScannedWithoutFailure) {
    std::string marks = "5";
    for (int i = 0; i < (1 << 19); ++i) marks += "\u0301";
    EXPECT_TRUE(Numbers::mentions(marks).empty());  // a digit with marks is no digit
    EXPECT_TRUE(Numbers::mentions(std::string(1 << 20, '-')).empty());
    std::string hyphenated;
    for (int i = 0; i < 100000; ++i) hyphenated += "a-1 ";
    EXPECT_TRUE(Numbers::mentions(hyphenated).empty());
    auto bad = Numbers::mentions(
        "\xff"
        "12\xc3 \xe2\x82"
        "3%");
    ASSERT_EQ(bad.size(), 2u);
    EXPECT_EQ(bad[0].value, 12);
    EXPECT_EQ(bad[1], NumberMention(3, true, 0, "3%"));
}

// Keys are written in sorted order. yearLike is read back as stored rather than derived, so 2019
// stays false here.
TEST(Numbers, MentionJSONRoundTripsAndRequiresEveryKey) {
    NumberMention m(1234.5, false, 1, "1,234.5");
    QuorlatSupport::Json j = toJSON(m);
    EXPECT_EQ(QuorlatSupport::dumpJson(j),
              R"({"decimals":1,"percent":false,"raw":"1,234.5","value":1234.5,"yearLike":false})");
    EXPECT_EQ(QuorlatSupport::fromJSON<NumberMention>(j), m);
    // yearLike is read as stored.
    QuorlatSupport::Json stored =
        QuorlatSupport::parseJson(R"({"value":2019,"percent":false,"decimals":0,"raw":"2019","yearLike":false})");
    EXPECT_FALSE(QuorlatSupport::fromJSON<NumberMention>(stored).yearLike);

    // Removing any one key must fail with keyNotFound, and the error message must name that key.
    for (const char* key : {"value", "percent", "decimals", "raw", "yearLike"}) {
        QuorlatSupport::Json missing = j;
        missing.erase(key);
        try {
            QuorlatSupport::fromJSON<NumberMention>(missing);
            ADD_FAILURE() << key;
        } catch (const QuorlatSupport::JsonError& e) {
            EXPECT_EQ(e.failure(), QuorlatSupport::JsonFailure::keyNotFound);
            EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
        }
    }
    // decimals must be a non-negative whole number, and value must be a JSON number, not text.
    QuorlatSupport::Json fraction = j;
    fraction["decimals"] = 1.5;
    EXPECT_THROW(QuorlatSupport::fromJSON<NumberMention>(fraction), QuorlatSupport::JsonError);
    QuorlatSupport::Json negative = j;
    negative["decimals"] = -1;
    EXPECT_THROW(QuorlatSupport::fromJSON<NumberMention>(negative), QuorlatSupport::JsonError);
    QuorlatSupport::Json text = j;
    text["value"] = "1234.5";
    EXPECT_THROW(QuorlatSupport::fromJSON<NumberMention>(text), QuorlatSupport::JsonError);
}

// Equality covers every field, yearLike included. Raw texts compare under canonical equivalence.
// 0.0 and -0.0 hash alike, so the set keeps one entry for a and its duplicate and one for composed
// and decomposed, 2 in all.
TEST(Numbers, EqualityAndHashTakeEveryField) {
    NumberMention a(5, false, 0, "5");
    EXPECT_EQ(a, NumberMention(5.0, false, 0, "5"));
    EXPECT_NE(a, NumberMention(5, true, 0, "5"));
    EXPECT_NE(a, NumberMention(5, false, 1, "5"));
    EXPECT_NE(a, NumberMention(5, false, 0, "5%"));
    NumberMention b = a;
    b.yearLike = true;
    EXPECT_NE(a, b);
    // Canonically equivalent raw texts are equal and hash alike.
    NumberMention composed(1, false, 0, "1 \u00e9"), decomposed(1, false, 0, "1 e\u0301");
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(composed.hash(), decomposed.hash());
    EXPECT_EQ(NumberMention(0.0, false, 0, "0").hash(), NumberMention(-0.0, false, 0, "0").hash());
    std::unordered_set<NumberMention> set{a, NumberMention(5, false, 0, "5"), composed, decomposed};
    EXPECT_EQ(set.size(), 2u);
}

// Eight threads each scan the same text 200 times. Every result must equal the one computed before
// the threads start.
TEST(Numbers, ManyThreadsGetTheSameMentions) {
    const std::string text =
        "In 2019, 45% of 1,234 patients (n = 12 345) improved by 2.5-fold; 3.2 billion, twenty-five, 5k.";
    const auto expected = Numbers::mentions(text);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (Numbers::mentions(text) != expected) ++mismatches;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}
