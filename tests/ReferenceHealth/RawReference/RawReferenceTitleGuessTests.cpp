#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReferenceHealth/RawReference/RawReference.h"

using ReferenceHealth::RawReference;

namespace {

using Texts = std::vector<std::string>;

TEST(TitleGuessPatterns, Compile) {
    for (const QuorlatSupport::Regex* p :
         {&RawReference::labelPattern(), &RawReference::quotedTitlePattern(), &RawReference::parenthesizedYearPattern(),
          &RawReference::punctuatedYearPattern(), &RawReference::authorPrefixPattern(),
          &RawReference::venueTailPattern(), &RawReference::trailingYearPattern()})
        EXPECT_TRUE(p->valid());
    EXPECT_EQ(RawReference::nameListWords().size(), 17u);
    EXPECT_EQ(RawReference::abbreviations().size(), 26u);
    EXPECT_EQ(RawReference::venuePrefixes().size(), 35u);
}

TEST(GuessTitle, FindsTheTitleInCommonStyles) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        // Quoted titles are taken whatever stands around them.
        {"K. He, \u201CDeep residual learning for image recognition,\u201D in Proc. CVPR, 2016.",
         "Deep residual learning for image recognition"},
        {"X. Y. \"A straight-quoted title\" Somewhere 2001", "A straight-quoted title"},
        // Eleven characters inside the quotes are not a quoted title.
        {"Alpha, A. \u201CShort title\u201D. Journal of Tests.", std::nullopt},
        // Year in parentheses after a name list.
        {"Alpha, A., & Beta, B. (2019). Learning to rank references. Journal of Tests, 3(2), 1-10.",
         "Learning to rank references"},
        {"Alpha, A. (2019, March 3). Learning to rank references. Blog.", "Learning to rank references"},
        // Year between punctuation.
        {"Alpha, A., Beta, B., 2019. Learning to rank references. Journal of Tests 3, 1-10.",
         "Learning to rank references"},
        // One segment: author prefix removed, venue tail cut.
        {"A. Alpha and B. Beta, Learning to rank references, Journal of Tests 12 (2019)",
         "Learning to rank references"},
        {"A. Alpha, B. Beta, et al., Learning to rank references, Proc. Natl. Acad. Sci.",
         "Learning to rank references"},
        // Numbered styles: the second segment.
        {"Alpha A, Beta B. Learning to rank references. Journal of Tests. 2019", "Learning to rank references"},
        {"Alpha A, Beta B. Learning to rank references, 2019. Journal of Tests.", "Learning to rank references"},
        // A trailing year and its punctuation go.
        {"Alpha A, Beta B. Ranking of references (2019a). Journal of Tests. Vol 3, pp 1-10, more words here.",
         "Ranking of references"},
        {"Alpha A. In Proceedings of Things. Available online.", std::nullopt},
        // Nothing left after trimming: no guess.
        {"Alpha A. \u201C. . . . . . . . \u201D Venue.", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RawReference::guessTitle(c.text), c.expected) << c.text;
}

TEST(GuessTitle, AYearInTheLastThirdIsNoAnchor) {
    // The parenthesised year starts after two thirds of the text; the
    // segments decide instead.
    EXPECT_EQ(RawReference::titleCandidate("Alpha A, Beta B. Some Title Words Here. Venue (2019) Other Words."),
              "Some Title Words Here");
    EXPECT_EQ(RawReference::titleCandidate(
                  "Alpha A, Beta B. Some Title Words Here. Venue (2019) Other Words in a much longer tail."),
              "Other Words in a much longer tail");
    // A year anchor must follow something that reads as a name list.
    EXPECT_EQ(RawReference::titleCandidate("Alpha, A., Beta, B. (2019) Learning to rank references. Journal."),
              "Learning to rank references");
    EXPECT_EQ(RawReference::titleCandidate("we found that it is so (2019) Learning to rank references. Journal."),
              std::nullopt);
}

TEST(Segments, CutsAtSentenceEndsButNotAtInitialsOrAbbreviations) {
    struct Case {
        std::string text;
        Texts expected;
    };
    const std::vector<Case> cases{
        {"Alpha A, Beta B. Learning to rank references. Journal of Tests. 2019",
         {"Alpha A, Beta B.", "Learning to rank references.", "Journal of Tests.", "2019"}},
        {"Alpha, A., Beta, B. et al. Title words here. Venue.",
         {"Alpha, A., Beta, B. et al.", "Title words here.", "Venue."}},
        {"Alpha, A. et al. studied things. Venue.", {"Alpha, A. et al. studied things.", "Venue."}},
        {"A title. Vol. 3, pp. 10-20 in total.", {"A title.", "Vol. 3, pp. 10-20 in total."}},
        {"Phys. Rev. Lett. 12 (2001).", {"Phys. Rev. Lett. 12 (2001)."}},
        {"A. B. C.", {"A. B. C."}},
        {"Smith J. A. The Title of it. Venue.", {"Smith J. A.", "The Title of it.", "Venue."}},
        {"Smith, J. A. The title of it. Venue.", {"Smith, J. A.", "The title of it.", "Venue."}},
        {"J. Smith. A title. Venue.", {"J. Smith.", "A title.", "Venue."}},
        {"Is it OK? Yes it is.", {"Is it OK? Yes it is."}},  // short capitals do not end a sentence
        {"Title in US. next part.", {"Title in US. next part."}},
        {"Title in USA. Next part.", {"Title in USA.", "Next part."}},
        {"Question? Answer! Done.", {"Question?", "Answer!", "Done."}},
        {"   ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(RawReference::segments(c.text), c.expected) << c.text;
}

TEST(IsTitleLike, RejectsVenuesNumbersAndInitials) {
    const Texts titleLike{"Bioinformatics.", "Learning to rank references.", "Self-Supervised", "A title about words",
                          "Deep learning with 2 layers"};
    const Texts notTitleLike{"IEEE.",
                             "Nature.",
                             "Tiny.",
                             "In Proceedings of Things.",
                             "Available online.",
                             "Process mining in practice",
                             "Volcanic ash",
                             "Doing things right",
                             "12 (2019), 1-10.",
                             "A. B. Smith and C. D. Jones",
                             "",
                             "bioinformatics",
                             "Bio2informatics"};
    for (const auto& t : titleLike) EXPECT_TRUE(RawReference::isTitleLike(t)) << t;
    for (const auto& t : notTitleLike) EXPECT_FALSE(RawReference::isTitleLike(t)) << t;
}

TEST(LooksLikeNames, CountsLowerCaseWordsThatAreNoNameWords) {
    EXPECT_TRUE(RawReference::looksLikeNames("Alpha, A., van der Beta, B., and Gamma, C. et al.,"));
    EXPECT_TRUE(RawReference::looksLikeNames("Two lower words"));
    EXPECT_FALSE(RawReference::looksLikeNames("three lower case words"));
    EXPECT_TRUE(RawReference::looksLikeNames(""));
}

TEST(GuessTitle, FinishesQuicklyOnHostileInput) {
    // Long runs of initials and punctuation must not make the patterns
    // backtrack without end.
    std::string initials;
    for (int k = 0; k < 400; ++k) initials += "A. ";
    std::string names;
    for (int k = 0; k < 200; ++k) names += "A. Alpha, ";
    for (const std::string& text : {initials, names + "x", std::string(5000, '('), std::string(3000, '"')})
        (void)RawReference(text);
    SUCCEED();
}

}  // namespace
