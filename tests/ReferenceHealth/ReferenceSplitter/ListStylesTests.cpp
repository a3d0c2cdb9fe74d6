// Which lines of a reference range begin a reference: labels, hanging
// indent, vertical gaps, author names.
#include <gtest/gtest.h>

#include "SplitterFixtures.h"

using namespace ReferenceHealth;
using namespace SplitterFixtures;
using S = ReferenceSplitter;
using Starts = ReferenceSplitter::StartSet;

namespace {

// One line per label number, each followed by `continuations` unlabelled lines.
std::vector<SectionLine> numbered(const std::vector<int>& labels, int continuations = 0) {
    std::vector<std::string> texts;
    for (int v : labels) {
        texts.push_back("[" + std::to_string(v) + "] Author, A. A title of the work. Journal 12, 2019.");
        for (int i = 0; i < continuations; ++i) texts.push_back("continued on the next line");
    }
    return textLines(texts);
}

}  // namespace

TEST(ListStyles, LabelNumbers) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"2019. Smith, J. Title.", std::nullopt},  // a year, not a label
        {"12. Smith", 12},
        {"[12a] Smith", 12},
        {"(12) Smith", 12},
        {"12 Smith", 12},
        {"12 smith", std::nullopt},
        {"  [7] Smith", 7},
        {"[Smi20] Smith", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(S::labelNumber(text), expected) << text;
}

TEST(ListStyles, NumberedListsNeedThreeStartsInOrder) {
    struct Case {
        std::vector<int> labels;
        int continuations;
        std::optional<Starts> starts;
    };
    const std::vector<Case> cases = {
        {{1, 2, 3}, 0, Starts{0, 1, 2}},
        {{1, 2}, 0, std::nullopt},
        {{1, 2, 4, 5}, 0, Starts{0, 1, 2, 3}},                                // one number missing
        {{1, 2, 6}, 0, std::nullopt},                                         // 6 is too far ahead: two starts remain
        {{1, 2, 3, 4, 5, 1, 2, 3, 4}, 0, Starts{0, 1, 2, 3, 4, 5, 6, 7, 8}},  // a second list
        {{1, 2, 3, 1}, 0, Starts{0, 1, 2}},                                   // no restart after only 3 starts
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 8, std::nullopt},                   // 9 lines per start
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 7, Starts{0, 8, 16, 24, 32, 40, 48, 56, 64, 72}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S::numberedStarts(numbered(c.labels, c.continuations)), c.starts) << c.labels.size();
}

TEST(ListStyles, HangingIndentStartsAtTheMargin) {
    // Five references at x 50 with two continuation lines each at x 62.
    std::vector<SectionLine> lines;
    double y = 700;
    for (int r = 0; r < 5; ++r) {
        lines.push_back(placed("Author" + std::string(1, char('a' + r)) + ", A. (2019). A title.", 50, y -= 12));
        lines.push_back(placed("continued", 62, y -= 12));
        lines.push_back(placed("continued", 62, y -= 12));
    }
    EXPECT_EQ(S::hangingIndentStarts(lines), (Starts{0, 3, 6, 9, 12}));

    // Every line at the margin: no continuation lines, no hanging indent.
    for (SectionLine& l : lines) l.minX = 50;
    EXPECT_FALSE(S::hangingIndentStarts(lines));

    // Without geometry the detector declines.
    EXPECT_FALSE(S::hangingIndentStarts(textLines({"a", "b", "c"})));
}

TEST(ListStyles, HangingIndentMeasuresEachColumnOnItsOwn) {
    std::vector<SectionLine> lines;
    for (int column = 0; column < 2; ++column) {
        const double x = column == 0 ? 50 : 320;
        for (int r = 0; r < 3; ++r) {
            lines.push_back(placed("Author, A. (2019). A title.", x, 700 - 30 * r, 10, 1, column));
            lines.push_back(placed("continued", x + 12, 688 - 30 * r, 10, 1, column));
        }
    }
    const Starts expected{0, 2, 4, 6, 8, 10};
    EXPECT_EQ(S::hangingIndentStarts(lines), expected);
    // Columns not detected: the two columns still form separate clusters.
    for (SectionLine& l : lines) l.column = 0;
    EXPECT_EQ(S::hangingIndentStarts(lines), expected);
}

TEST(ListStyles, IndentClustersChainNeighbours) {
    std::vector<SectionLine> lines;
    for (double x : {100.0, 50.0, 90.0, 300.0, 70.0}) lines.push_back(placed("text", x, 500));
    EXPECT_EQ(S::indentClusters({0, 1, 2, 3, 4}, lines, 25),
              (std::vector<std::vector<std::size_t>>{{0, 1, 2, 4}, {3}}));
    // The margin ignores lines shorter than four characters.
    std::vector<SectionLine> margin = {placed("7", 20, 500), placed("Author", 50, 500)};
    EXPECT_EQ(S::leftMargin(margin), 50.0);
    EXPECT_EQ(S::leftMargin({placed("7", 20, 500)}), 20.0);
    EXPECT_EQ(S::leftMargin(textLines({"no geometry"})), 0.0);
}

TEST(ListStyles, LargerStepsSeparateReferences) {
    // Steps of 12 inside references and 20 between them (median 12,
    // threshold 16.2), then a new page where the author test decides.
    std::vector<SectionLine> lines = {
        placed("Smith, J. (2019). A title.", 50, 700),        placed("Journal 3.", 50, 688),
        placed("Jones, K. (2020). A title.", 50, 668),        placed("Journal 4.", 50, 656),
        placed("Brown, L. (2018). A title.", 50, 636),        placed("Journal 5.", 50, 624),
        placed("Green, M. (2017). A title.", 50, 700, 10, 2), placed("Journal 6.", 50, 688, 10, 2),
    };
    EXPECT_EQ(S::gapStarts(lines), (Starts{2, 4, 6}));
    // Equal steps everywhere: no gap starts.
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = placed(lines[i].text, 50, 700 - 12.0 * i);
    EXPECT_FALSE(S::gapStarts(lines));
    EXPECT_FALSE(S::gapStarts(textLines({"a", "b", "c"})));
}

TEST(ListStyles, AuthorEntriesFollowTheEndOfAReference) {
    struct Case {
        std::string previous;
        std::string line;
        bool starts;
    };
    const std::vector<Case> cases = {
        {"Journal of Things 12, 2019.", "Smith, J., and Lee, K.", true},
        {"Journal of Things 12, 1–10", "Smith, J. (2020).", true},
        {"Brown, A. and Smith, J.", "Lee, K. (2020).", false},  // ends with initials
        {"A title, by Lee et al.", "Smith, J. (2020).", false},
        {"A title of the paper,", "Smith, J. (2020).", false},
        {"", "Smith, J. (2020).", false},
        {"Journal 12, 2019.", "J. R. Smith and K. Lee.", true},
        {"Journal 12, 2019.", "John Smith, Karl Lee.", true},
        {"Journal 12, 2019.", "Smith JR, Lee K.", true},
        {"Journal 12, 2019.", "Smith et al. (2020).", true},
        {"Journal 12, 2019.", "the rest of the title", false},
    };
    for (const Case& c : cases) EXPECT_EQ(S::startsAuthorEntry(c.line, c.previous), c.starts) << c.line;
}

TEST(ListStyles, TextStartsNeedAYearBefore) {
    EXPECT_EQ(S::textStarts(textLines({"Smith, J. (2019). Title one.", "Jones, K. (2020). Title two.",
                                       "continued text.", "Brown, L. (2018). Title three."})),
              (Starts{1, 3}));
    // No year yet: an author name does not start a new reference.
    EXPECT_EQ(S::textStarts(textLines({"Smith, J. Title one.", "Jones, K. Title two."})), Starts{});
}

TEST(ListStyles, StyleChoiceInOrder) {
    using Style = ReferenceSplitter::Style;
    EXPECT_EQ(S::split(numbered({1, 2, 3})).style, Style::numbered);
    EXPECT_EQ(S::split(textLines({"[Smi20] Smith. A title, 2020.", "[Jon19] Jones. A title, 2019.",
                                  "[BH99a] Brown and Hall. A title, 1999."}))
                  .style,
              Style::numbered);
    std::vector<SectionLine> hanging = {placed("Smith, J. (2019). A title.", 50, 700), placed("cont.", 62, 688),
                                        placed("Jones, K. (2020). A title.", 50, 676), placed("cont.", 62, 664)};
    EXPECT_EQ(S::split(hanging).style, Style::hangingIndent);
    EXPECT_EQ(S::split(textLines({"Smith, J. (2019). A title."})).style, Style::text);
    EXPECT_EQ(S::split(std::vector<SectionLine>{}).style, Style::text);
}
