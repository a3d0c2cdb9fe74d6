#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReferenceHealth/ReferenceText/ReferenceText.h"
#include "ReferenceHealth/ReferenceText/Similarity.h"

namespace RT = ReferenceHealth::ReferenceText;
namespace Sim = ReferenceHealth::Similarity;

namespace {

using Words = std::vector<std::string>;

TEST(LevenshteinRatio, ComparesCharacters) {
    struct Case {
        std::string a, b;
        double expected;
    };
    const std::vector<Case> cases{
        {"", "", 1.0},
        {"", "a", 0.0},
        {"a", "", 0.0},
        {"flaw", "lawn", 0.5},
        {"kitten", "sitting", 1.0 - 3.0 / 7.0},
        {"same text", "same text", 1.0},
        {"\u00E9t\u00E9", "e\u0301te\u0301", 1.0},  // canonically equivalent characters
        {"\u00E9", "e", 0.0},
        {"\u6DF1\u5EA6", "\u6DF1", 0.5},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Sim::levenshteinRatio(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(MainTitle, CutsAtTheFirstSeparatorThatLeavesTwoWords) {
    struct Case {
        std::string title, expected;
    };
    const std::vector<Case> cases{
        {"Deep learning: a review", "deep learning"},
        {"Editorial: Deep learning", "editorial deep learning"},
        {"RETRACTED: Deep learning: a review", "deep learning"},
        {"What is X? A study", "what is x"},
        {"Deep nets. Part one: the start", "deep nets part one"},  // ": " is tried before ". "
        {"Graph neural networks \u2014 a survey", "graph neural networks"},
        {"A title without separators", "a title without separators"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Sim::mainTitle(c.title), c.expected) << c.title;
}

TEST(PrefixScore, RewardsLongTruncatedTitles) {
    EXPECT_DOUBLE_EQ(Sim::prefixScore("protein structure prediction with deep learning",
                                      "protein structure prediction with deep learning methods"),
                     0.92);
    EXPECT_DOUBLE_EQ(Sim::prefixScore("protein structure prediction with deep learning methods",
                                      "protein structure prediction with deep learning"),
                     0.92);
    EXPECT_DOUBLE_EQ(Sim::prefixScore("deep learning methods", "deep learning methods today"), 0.0);
    EXPECT_DOUBLE_EQ(Sim::prefixScore("a b c d", "a b c d and a much longer rest of the title"), 0.0);
    EXPECT_DOUBLE_EQ(Sim::prefixScore("one two three four", "one two three fours"), 0.92);
    EXPECT_DOUBLE_EQ(Sim::prefixScore("one two three four", "one two three five"), 0.0);
}

TEST(TitleSimilarity, TakesTheBestVariant) {
    struct Case {
        std::string reference, candidate;
        std::optional<std::string> subtitle;
        double expected;
    };
    const std::vector<Case> cases{
        {"Deep learning", "Deep learning", std::nullopt, 1.0},
        {"Deep learning: a review", "Deep learning", std::nullopt, 1.0},
        {"Deep learning", "Deep learning: a review", std::nullopt, 1.0},
        {"Deep learning a review", "Deep learning", std::string("A review"), 1.0},
        {"X marks the spot", "RETRACTED: X marks the spot", std::nullopt, 1.0},
        {"Deep learning", "", std::nullopt, 0.0},
        {"Deep learning", "", std::string(""), 0.0},
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> subtitle;
        if (c.subtitle) subtitle = *c.subtitle;
        EXPECT_DOUBLE_EQ(Sim::title(c.reference, c.candidate, subtitle), c.expected)
            << c.reference << " / " << c.candidate;
    }
    double unrelated = Sim::title("Deep learning for proteins", "Bayesian inference of phylogeny");
    EXPECT_LT(unrelated, 0.5);
}

TEST(Coverage, MeasuresContainmentAndPosition) {
    struct Case {
        Words of, in;
        Sim::Coverage expected;
    };
    const std::vector<Case> cases{
        {{"deep", "neural", "networks"}, {"a", "study", "of", "deep", "neural", "networks"}, {1.0, 3}},
        {{"graph", "neural", "nets"}, {"graph", "neural", "networks", "survey"}, {2.0 / 3.0, 0}},
        // Joined text under twelve characters: no shortcut, word matching.
        {{"ab", "cd"}, {"abcd"}, {0.0, std::nullopt}},
        // The joined text may start inside a word of the second list.
        {{"neuralnetwor", "ks"}, {"deep", "neural", "networks"}, {1.0, 1}},
        // Two matches four words apart: span 5 is within 2m + 3 = 7.
        {{"alpha", "omega"}, {"alpha", "x", "x", "x", "omega"}, {1.0, 0}},
        // Ten words apart: span 11, scaled by 7/11.
        {{"alpha", "omega"}, {"alpha", "x", "x", "x", "x", "x", "x", "x", "x", "x", "omega"}, {7.0 / 11.0, 0}},
        {{"none"}, {"shared", "here"}, {0.0, std::nullopt}},
        {{}, {"a"}, {0.0, std::nullopt}},
        {{"a"}, {}, {0.0, std::nullopt}},
    };
    for (const auto& c : cases) {
        Sim::Coverage got = Sim::coverage(c.of, c.in);
        EXPECT_DOUBLE_EQ(got.score, c.expected.score);
        EXPECT_EQ(got.start, c.expected.start);
    }
}

TEST(AbbreviatesWord, MatchesCharactersInOrder) {
    struct Case {
        std::string a, b;
        bool expected;
    };
    const std::vector<Case> cases{
        {"rev", "review", true}, {"lett", "letters", true},  {"jpn", "japan", true}, {"rvw", "review", true},
        {"x", "x", true},        {"physics", "phys", false}, {"2", "20", false},     {"abc", "acb", false},
        {"", "abc", false},      {"ev", "review", false},    {"rev", "", false},     {"\u00E9c", "\u00E9cole", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Sim::abbreviatesWord(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(JournalWords, DropsStopWordsAndReadsAmpersands) {
    EXPECT_EQ(RT::journalWords("Science & Engineering"), (Words{"science", "engineering"}));
    EXPECT_EQ(RT::journalWords("The Journal of the American Chemical Society"),
              (Words{"journal", "american", "chemical", "society"}));
    EXPECT_EQ(RT::journalWords("Zeitschrift f\u00FCr Physik"), (Words{"zeitschrift", "physik"}));
    EXPECT_EQ(RT::journalWords(""), Words{});
}

TEST(SameJournal, AllowsAbbreviationsAndInitialisms) {
    struct Case {
        std::string a, b;
        bool expected;
    };
    const std::vector<Case> cases{
        {"Phys. Rev. Lett.", "Physical Review Letters", true},
        {"Physical Review Letters", "Phys. Rev. Lett.", true},
        {"J. Am. Chem. Soc.", "Journal of the American Chemical Society", true},
        {"PNAS", "Proceedings of the National Academy of Sciences", true},
        {"The Lancet", "Lancet", true},
        {"Nature", "Science", false},
        {"Nature", "Nature Communications", true},
        {"Cell", "Cell Reports Medicine", false},
        {"Cell Reports Medicine", "Cell", false},
        {"Phys. Rev. B", "Physical Review A", false},
        {"", "Anything at all", true},
        {"The", "Nature", true},  // no words after stop words
    };
    for (const auto& c : cases) EXPECT_EQ(RT::sameJournal(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(Abbreviates, PlacesEveryShortWordInOrderWithinTheAllowance) {
    EXPECT_TRUE(RT::abbreviates({"nature"}, {"nature", "communications"}));
    EXPECT_FALSE(RT::abbreviates({"cell"}, {"cell", "reports", "medicine"}));
    EXPECT_TRUE(
        RT::abbreviates({"ieee", "tpami"}, {"ieee", "transactions", "pattern", "analysis", "machine", "intelligence"}));
    EXPECT_FALSE(RT::abbreviates({"lett", "rev"}, {"review", "letters"}));  // order matters
    EXPECT_TRUE(RT::abbreviates({}, {"a"}));
    EXPECT_FALSE(RT::abbreviates({"a"}, {}));
}

TEST(Abbreviates, GivesTheBacktrackingAnswerOnLongNames) {
    // Many near-matches force the plain backtracking search through a vast
    // number of placements before it fails; the memoised search must give
    // the same answer.
    Words shortWords(12, "a");
    shortWords.push_back("zz");
    Words fullWords(28, "aa");
    EXPECT_FALSE(RT::abbreviates(shortWords, fullWords));
    EXPECT_TRUE(RT::abbreviates(Words(12, "a"), Words(14, "aa")));
    EXPECT_TRUE(RT::abbreviates(Words(12, "a"), Words(12, "ab")));
}

}  // namespace
