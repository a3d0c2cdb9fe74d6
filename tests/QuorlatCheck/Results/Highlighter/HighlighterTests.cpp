// The highlighter marks what a cited sentence and its passage share, in
// characters of the text as shown.

#include "QuorlatCheck/Results/Highlighter/Highlighter.h"

#include <gtest/gtest.h>

using namespace QuorlatCheck;
using Range = Highlighter::Range;
using Ranges = std::vector<Range>;

namespace {

// Tests Highlighter's static functions. sentence marks a cited sentence against its passage, and
// passage does the reverse. Both return term, number and missing-number ranges as character
// offsets of the text as shown, and show renders them as "[lower,upper)" so that a failing case
// prints readable ranges. tokens, isCJK, merged, utf16Bounds and toJSON are checked on their own.
std::string show(const Ranges& ranges) {
    std::string out;
    for (const Range& r : ranges) out += "[" + std::to_string(r.lower) + "," + std::to_string(r.upper) + ")";
    return out;
}

// In "between 12 and 15", 12 at [8,10) is in the passage and 15 at [15,17) is missing. A
// sentence's 3.5 matches the passage's 3.52, but 3.52 does not match 3.5. In "the 19th century",
// 19 is the number [4,6), "th" is never marked, and "century" is the term [9,16). CJK text matches
// by character pairs, so 研究 and 究所 together cover [0,3). In the emoji case, "café" with its
// combining mark is [0,4), the thumb with its tone is one character at 5, and "findings" is
// [7,15).
TEST(Highlighter, MarksTheSentenceAgainstThePassage) {
    struct Case {
        const char* what;
        const char* sentence;
        const char* passage;
        Ranges terms, numbers, missing;
    };
    const Case cases[] = {
        {"a percentage in both", "3.5%", "Sales rose by 3.5% overall.", {}, {{0, 4}}, {}},
        {"one of two numbers found", "between 12 and 15", "We saw 12 cases.", {}, {{8, 10}}, {{15, 17}}},
        {"fewer decimals agree", "3.5", "It was 3.52 in total.", {}, {{0, 3}}, {}},
        {"more decimals do not", "3.52", "It was 3.5 in total.", {}, {}, {{0, 4}}},
        {"an ordinal beside the same ordinal", "the 19th century", "In the 19th century", {{9, 16}}, {{4, 6}}, {}},
        {"an ordinal the passage lacks", "the 19th century", "In the century", {{9, 16}}, {}, {{4, 6}}},
        {"a formula is a word", "H2O levels", "H2O was measured", {{0, 3}}, {}, {}},
        {"CJK pairs AB and BC merge", "研究所", "研究 和 究所", {{0, 3}}, {}, {}},
        {"CJK pair BC alone", "研究所", "究所", {{1, 3}}, {}, {}},
        {"a lone CJK character beside a lone one", "研", "研 究", {{0, 1}}, {}, {}},
        {"a lone CJK character inside a run", "研", "研究", {}, {}, {}},
        {"CJK then Latin letters", "研究abc", "abc 研究", {{0, 2}, {2, 5}}, {}, {}},
        {"stop words and single letters never", "the a of x", "the a of x", {}, {}, {}},
        {"stemming", "increases", "the increase", {{0, 9}}, {}, {}},
        {"full-width letters", "\uFF24\uFF21\uFF34\uFF21 set", "data", {{0, 4}}, {}, {}},
        {"combining mark and emoji", "cafe\u0301 \U0001F44D\U0001F3FD findings", "the finding of a cafe",
         {{0, 4}, {7, 15}}, {}, {}},
        {"empty sentence", "", "anything 12", {}, {}, {}},
        {"blanks and punctuation", " .,; - !", "anything", {}, {}, {}},
        {"empty passage", "12 apples rose", "", {}, {}, {{0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Highlighter::Marks marks = Highlighter::sentence(c.sentence, c.passage);
        EXPECT_EQ(show(marks.terms), show(c.terms));
        EXPECT_EQ(show(marks.numbers), show(c.numbers));
        EXPECT_EQ(show(marks.missingNumbers), show(c.missing));
    }
}

// On the passage side there are never missing numbers, and a passage number is marked only if it
// agrees with a number in the sentence, so 12 in the first case is left unmarked.
TEST(Highlighter, MarksThePassageAgainstTheSentenceWithoutMissingNumbers) {
    struct Case {
        const char* what;
        const char* passage;
        const char* sentence;
        Ranges terms, numbers;
    };
    const Case cases[] = {
        {"only agreeing numbers", "Rates rose 3.5% and 12", "rates rose 3.5%", {{0, 5}, {6, 10}}, {{11, 15}}},
        // The sentence's number is the one stated: 3.5 in the sentence
        // agrees with 3.52 in the passage, not the reverse.
        {"rounded to the sentence", "3.52 overall", "3.5", {}, {{0, 4}}},
        {"not rounded the other way", "3.5 overall", "3.52", {}, {}},
        {"nothing to compare", "12 and 15", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Highlighter::Marks marks = Highlighter::passage(c.passage, c.sentence);
        EXPECT_EQ(show(marks.terms), show(c.terms));
        EXPECT_EQ(show(marks.numbers), show(c.numbers));
        EXPECT_TRUE(marks.missingNumbers.empty());
    }
}

// Each expected token is a range plus two flags: the first is set on number tokens and the second
// on CJK runs. "1,234.5" is one number [0,7); "3.5%" keeps its percent [12,16); in "5 %" only 5 is
// a token; "12." loses its period [27,29); "H2O" is a word; "19th" splits into 19 [35,37) and "th"
// [37,39); and the CJK run [40,42) is cut from "abc" [42,45).
TEST(Highlighter, CutsNumbersWordsAndCJKRuns) {
    using Token = Highlighter::Token;
    const std::vector<Token> tokens = Highlighter::tokens("1,234.5 and 3.5% in 5 % of 12. H2O 19th 研究abc");
    const std::vector<Token> expected{
        {{0, 7}, true, false},   {{8, 11}, false, false},  {{12, 16}, true, false}, {{17, 19}, false, false},
        {{20, 21}, true, false}, {{24, 26}, false, false}, {{27, 29}, true, false}, {{31, 34}, false, false},
        {{35, 37}, true, false}, {{37, 39}, false, false}, {{40, 42}, false, true}, {{42, 45}, false, false},
    };
    EXPECT_EQ(tokens, expected);
    EXPECT_TRUE(Highlighter::isCJK("研"));
    EXPECT_TRUE(Highlighter::isCJK("\uAC00"));
    EXPECT_FALSE(Highlighter::isCJK("\u3001"));      // CJK punctuation
    EXPECT_FALSE(Highlighter::isCJK("\uFF21"));      // full-width letter
    EXPECT_FALSE(Highlighter::isCJK("\U00020000"));  // beyond the Basic Multilingual Plane
}

// The input is sorted first. [0,2) and [1,3) overlap, and [3,4) touches both [1,3) and [4,6), so
// the first four ranges give [0,6). [8,9) is separated by a gap and stays on its own.
TEST(Highlighter, MergesSortedTouchingAndOverlappingRanges) {
    EXPECT_EQ(show(Highlighter::merged({{4, 6}, {0, 2}, {1, 3}, {3, 4}, {8, 9}})), "[0,6)[8,9)");
    EXPECT_TRUE(Highlighter::merged({}).empty());
}

// The bounds are the UTF-16 offset where each character starts, plus the end. "a" starts at 0, the
// toned thumb at 1 (four units), and the accented "e" at 5 (two units), so the end is 7. An empty
// string gives only its end, 0.
TEST(Highlighter, GivesUTF16BoundsOfCharacters) {
    // "a", a thumb with a skin tone (four UTF-16 units), "e" with a combining acute.
    EXPECT_EQ(Highlighter::utf16Bounds("a\U0001F44D\U0001F3FDe\u0301"), (std::vector<std::size_t>{0, 1, 5, 7}));
    EXPECT_EQ(Highlighter::utf16Bounds(""), (std::vector<std::size_t>{0}));
}

TEST(Highlighter, PrintsMarksAsJSON) {
    const auto marks = Highlighter::sentence("between 12 and 15", "12");
    // The expected string lists missingNumbers, numbers and terms in that order, each range as a
    // two-number array; an empty terms list still appears.
    EXPECT_EQ(marks.toJSON().dump(), R"({"missingNumbers":[[15,17]],"numbers":[[8,10]],"terms":[]})");
}

}  // namespace
