#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace RT = ReferenceHealth::ReferenceText;

namespace {

TEST(DOIPatterns, Compile) {
    EXPECT_TRUE(RT::bareDOIPattern().valid());
    EXPECT_TRUE(RT::markedDOIPattern().valid());
    EXPECT_TRUE(RT::yearPattern().valid());
    EXPECT_EQ(RT::doiPrefixes().size(), 8u);
    EXPECT_EQ(RT::doiPrefixes().front(), "https://doi.org/");
    EXPECT_EQ(RT::doiPrefixes().back(), "doi ");
}

TEST(NormalizeDOI, GivesTheCanonicalForm) {
    struct Case {
        std::string input;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"  https://doi.org/10.1038/NPHYS1170.  ", "10.1038/nphys1170"},
        {"doi: 10.1000/xyz", "10.1000/xyz"},
        {"DOI 10.1000/xyz", "10.1000/xyz"},
        {"https://doi.org/doi:10.1000/x", "10.1000/x"},
        {"doi:https://doi.org/10.1000/x", "10.1000/x"},
        {"doi:doi:10.1000/x", "10.1000/x"},
        {"http://dx.doi.org/10.1000/x", "10.1000/x"},
        {"dx.doi.org/10.1000/x", "10.1000/x"},
        {"doi.org/10.1000/x", "10.1000/x"},
        {"10.1000/abc)", "10.1000/abc"},
        {"10.1002/(SICI)x)", "10.1002/(sici)x"},
        {"10.1002/(SICI)", "10.1002/(sici)"},
        {"10.1000/x\"", "10.1000/x"},
        {"10.1000/x'", "10.1000/x"},
        {"10.1000/x.;,]}>", "10.1000/x"},
        {"10.1000/a%2Fb", "10.1000/a/b"},
        {"https%3A%2F%2Fdoi.org%2F10.1000%2Fx", "10.1000/x"},
        {"10.1000/a%zz", "10.1000/a%zz"},  // invalid escape: kept undecoded
        {"10.123/x", "10.123/x"},
        {"10.1000/\u00C4BC", "10.1000/\u00E4bc"},
        // Not DOIs.
        {"10.12/x", std::nullopt},
        {"10.1/x", std::nullopt},
        {"10.1000/", std::nullopt},
        {"10.1000/x y", std::nullopt},
        {"(10.1000/x)", std::nullopt},
        {"11.1000/x", std::nullopt},
        {"10.1000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        // White space and control characters never belong to a DOI, also
        // when they arrive percent-encoded.
        {"10.1000/x%0A", std::nullopt},
        {"10.1000/x%0Ay", std::nullopt},
        {"10.1000/x%20y", std::nullopt},
        {"10.1000/x%09", std::nullopt},
        {"10.1000/a\tb", std::nullopt},
        {"10.1000/a\nb", std::nullopt},
        {"10.1000/a\u00A0b", std::nullopt},
        {"10.1000/a%00b", std::nullopt},
        {"10.1000/a\x7f"
         "b",
         std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RT::normalizeDOI(c.input), c.expected) << "[" << c.input << "]";
}

TEST(NormalizeDOI, TrimsTheEndKeepingBalancedParentheses) {
    EXPECT_EQ(RT::trimmingDOIEnd("10.1000/x)."), "10.1000/x");
    EXPECT_EQ(RT::trimmingDOIEnd("10.1000/(a))."), "10.1000/(a)");
    EXPECT_EQ(RT::trimmingDOIEnd("10.1000/(a)"), "10.1000/(a)");
    EXPECT_EQ(RT::trimmingDOIEnd("..."), "");
}

TEST(FindDOIs, FindsMarkedRepairedAndBareDOIs) {
    struct Case {
        std::string input;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"doi: 10.1038/s41586- 020-2649-2 Nature", {"10.1038/s41586-020-2649-2", "10.1038/s41586-"}},
        {"doi : 10 . 1000/x", {"10.1000/x"}},
        {"https://doi . org/10.1000/abc", {"10.1000/abc"}},
        {"HTTPS : // DX . DOI . ORG / 10.1000/abc", {"10.1000/abc"}},
        {"doi:10.1000/x and again 10.1000/X.", {"10.1000/x"}},
        {"see 10.1000/a, then 10.2000/b.", {"10.1000/a", "10.2000/b"}},
        {"doi: 10.1000/x [PubMed]", {"10.1000/x"}},
        {"doi: 10.1000/x https://example.org", {"10.1000/x"}},
        {"doi: 10.1000/x \u2013 more", {"10.1000/x"}},
        {"doi: 10.1000/x Journal of Tests", {"10.1000/x"}},
        {"doi: 10.1000/ab. CDE", {"10.1000/ab"}},
        {"doi: 10.1109/TPAMI. 2016.2577031", {"10.1109/tpami.2016.2577031", "10.1109/tpami"}},
        // After a five-character code fragment a capitalised piece of up to
        // five characters still joins.
        {"doi: 10.1109/ ABCDE Fghij", {"10.1109/abcdefghij"}},
        {"doi: 10.1109/ ABCDE Fghijk", {"10.1109/abcde"}},
        {"no identifiers here", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(RT::findDOIs(c.input), c.expected) << c.input;
}

TEST(RepairedDOI, StopsAtPiecesThatCannotContinueADOI) {
    struct Case {
        std::string tail;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"10.1000/x [1] next", "10.1000/x"},
        {"10.1000/x HTTP://a", "10.1000/x"},
        {"10.1000/x- a\u2014b", "10.1000/x-"},
        {"10.1000/x- Journal", "10.1000/x-"},  // capitalised word after "-"
        {"10.1000/x. JAMA", "10.1000/x"},      // capitals after a full stop
        {"10.1000/x- 1234", "10.1000/x-1234"},
        {"10.1000/x .5", "10.1000/x.5"},
        {"10 . 1000/x", "10.1000/x"},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RT::repairedDOI(c.tail), c.expected) << c.tail;
}

TEST(Years, FindsStandaloneYears) {
    struct Case {
        std::string input;
        std::vector<int> expected;
    };
    const std::vector<Case> cases{
        {"Smith (2019a) Title. J 12:1501\u20131510", {2019}},
        {"2019\u20132020", {}},
        {"2019-2020", {}},
        {"1999/2000", {1999}},
        {"1499, 2100 and 12345", {}},
        {"doi:10.1000/2019.123 in 2018", {2018}},
        {"https://example.org/2017/paper (2016)", {2016}},
        {"arXiv:2003.12345 (2020)", {2020}},
        {"arXiv : 2003.12345", {}},
        {"2020, 2020", {2020}},
        {"Vol. 5, 1998; reprinted 2004.", {1998, 2004}},
        {"DOI 10.1000/ABC2015 2014", {2014}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(RT::years(c.input), c.expected) << c.input;
}

}  // namespace
