// Section lines from positioned fragments: labels, joiners, columns,
// running lines, page tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "QuorlatSupport/Json.h"
#include "SplitterFixtures.h"

using namespace ReferenceHealth;
using namespace SplitterFixtures;
using S = ReferenceSplitter;

namespace {

std::string fragment(int page, const std::string& text, double minX, double maxX, double minY, double maxY) {
    return QuorlatSupport::dumpJson(toJSON(TextFragment{page, text, minX, maxX, minY, maxY}));
}

// One fragment per line at the given heights, all at x 50 to 300.
std::string column(int page, const std::vector<std::pair<std::string, double>>& lines) {
    std::string out;
    for (const auto& [text, y] : lines) out += (out.empty() ? "" : ",") + fragment(page, text, 50, 300, y, y + 10);
    return out;
}

}  // namespace

TEST(SectionLines, NoFragmentsGiveNoLines) {
    EXPECT_TRUE(S::lines({}, {}).empty());
    EXPECT_TRUE(S::lines({}, pages(R"([{"page":1,"width":600,"height":800}])")).empty());
    // Blank texts count as no fragments.
    EXPECT_TRUE(S::lines(fragments(R"([{"page":1,"text":" \n\t","minX":1,"maxX":2,"minY":3,"maxY":4}])"), {}).empty());
}

TEST(SectionLines, LabelJoinsTheTextBesideIt) {
    auto lines = S::lines(fragments(R"([
        {"page":1,"text":"[3]","minX":50,"maxX":62,"minY":700,"maxY":710},
        {"page":1,"text":"Smith, J. (2020) Title.","minX":66,"maxX":300,"minY":700,"maxY":710}])"),
                          {});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (SectionLine{"[3] Smith, J. (2020) Title.", 1, 50.0, 300.0, 700.0, 10.0, 0}));
}

TEST(SectionLines, LabelIsNotRepeatedOnTextThatAlreadyCarriesIt) {
    // The text comes first, so the label, left alone, starts a line of its own.
    auto lines = S::lines(fragments(R"([
        {"page":1,"text":"[3] Smith, J. (2020) Title.","minX":66,"maxX":300,"minY":700,"maxY":710},
        {"page":1,"text":"[3]","minX":50,"maxX":62,"minY":700,"maxY":710}])"),
                          {});
    EXPECT_EQ(texts(lines), (std::vector<std::string>{"[3] Smith, J. (2020) Title.", "[3]"}));
}

TEST(SectionLines, LabelGoesToTheEarlierOfTwoEqualCandidates) {
    auto lines = S::lines(fragments(R"([
        {"page":1,"text":"[BH99a]","minX":20,"maxX":62,"minY":700,"maxY":710},
        {"page":1,"text":"Alpha text","minX":66,"maxX":200,"minY":700,"maxY":710},
        {"page":1,"text":"Beta text","minX":66,"maxX":200,"minY":701,"maxY":711}])"),
                          {});
    EXPECT_EQ(texts(lines), (std::vector<std::string>{"[BH99a] Alpha text", "Beta text"}));
    EXPECT_EQ(lines[0].minX, 20.0);
}

TEST(SectionLines, FragmentsJoinTheLineByTheirDistanceFromItsEnd) {
    // Line "Alpha" ends at x 100 and is 10 points high.
    const std::vector<std::pair<double, std::vector<std::string>>> cases = {
        {30, {"Alpha", "Beta"}},  // 3 heights away: a new line
        {20, {"Alpha Beta"}},     // 2 heights: joined with a blank
        {1, {"AlphaBeta"}},       // 0.1 of its height: joined without one
    };
    for (const auto& [gap, expected] : cases) {
        auto lines = S::lines(fragments("[" + fragment(1, "Alpha", 50, 100, 700, 710) + "," +
                                        fragment(1, "Beta", 100 + gap, 160 + gap, 700, 710) + "]"),
                              {});
        EXPECT_EQ(texts(lines), expected) << "gap " << gap;
    }
}

TEST(SectionLines, TwoColumnPagesNeedThreeLinesOnEachSide) {
    auto page = [](int right) {
        std::string json = "[" + column(1, {{"left one", 500}, {"left two", 480}, {"left three", 460}});
        for (int i = 0; i < right; ++i)
            json += "," + fragment(1, "right " + std::to_string(i), 320, 560, 500 - 20 * i, 510 - 20 * i);
        return S::lines(fragments(json + "]"), pages(R"([{"page":1,"width":600,"height":800}])"));
    };
    auto two = page(3);
    ASSERT_EQ(two.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(two[i].column, i < 3 ? 0 : 1) << two[i].text;
    for (const SectionLine& l : page(2)) EXPECT_EQ(l.column, 0) << l.text;
}

TEST(SectionLines, RunningHeaderGoesWhenItRepeatsOnThreePages) {
    auto run = [](int pageCount) {
        std::string json = "[";
        std::string sizes = "[";
        for (int p = 1; p <= pageCount; ++p) {
            // In the top 8% of an 800-point page; only its numbers change.
            json += fragment(p,
                             "Journal of Tests 1" + std::to_string(p) + " (2020) " + std::to_string(100 + 20 * p) +
                                 "–" + std::to_string(119 + 20 * p),
                             50, 500, 760, 770) +
                    "," + fragment(p, "Body text of page " + std::to_string(p), 50, 500, 400, 410) +
                    (p < pageCount ? "," : "");
            sizes += R"({"page":)" + std::to_string(p) + R"(,"width":600,"height":800})" + (p < pageCount ? "," : "");
        }
        return texts(S::lines(fragments(json + "]"), pages(sizes + "]")));
    };
    EXPECT_EQ(run(3), (std::vector<std::string>{"Body text of page 1", "Body text of page 2", "Body text of page 3"}));
    EXPECT_EQ(run(2).size(), 4u);
}

TEST(SectionLines, RunningTitleJustInsideTheMarginBandGoesWhenItRepeatsOnThreePages) {
    // Set at 0.9 of an 800-point page, as journal styles do, between
    // reference lines.
    auto run = [](int pageCount, double middle, int firstNumber = 27) {
        std::string json = "[";
        std::string sizes = "[";
        for (int p = 1; p <= pageCount; ++p) {
            json += fragment(p, "Achim Author, Gabor Author " + std::to_string(firstNumber + p - 1), 50, 500,
                             middle - 5, middle + 5) +
                    "," + fragment(p, "Author A (2019). A reference of page " + std::to_string(p), 50, 500, 600, 610) +
                    (p < pageCount ? "," : "");
            sizes += R"({"page":)" + std::to_string(p) + R"(,"width":600,"height":800})" + (p < pageCount ? "," : "");
        }
        return S::lines(fragments(json + "]"), pages(sizes + "]")).size();
    };
    EXPECT_EQ(run(3, 720), 3u);     // in the running band on 3 pages: gone
    EXPECT_EQ(run(2, 720), 4u);     // on 2 pages it stays
    EXPECT_EQ(run(3, 690), 6u);     // below the running band it stays
    EXPECT_EQ(run(3, 720, 9), 3u);  // its page number grows a digit (9, 10, 11): gone all the same
}

TEST(SectionLines, PageNumbersInTheMarginBandGo) {
    const auto sizes = pages(R"([{"page":1,"width":600,"height":800}])");
    struct Case {
        std::string text;
        double y;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"7", 30, false},           // bottom band
        {"7", 400, true},           // middle of the page
        {"iv", 30, false},          // Roman number
        {"3 of 12", 770, false},    // top band, n of m
        {"Page 3 of 9", 30, true},  // a word first: only a repeat would remove it
    };
    for (const Case& c : cases) {
        auto lines = S::lines(fragments("[" + column(1, {{"First line of the page", 700}, {"Second line", 300}}) + "," +
                                        fragment(1, c.text, 280, 300, c.y, c.y + 10) + "]"),
                              sizes);
        EXPECT_EQ(lines.size(), c.kept ? 3u : 2u) << c.text << " at " << c.y;
    }
}

TEST(SectionLines, PageNumberJustAboveTheMarginBandGoesAtThePageEdge) {
    // A4 with the number centred 93 points up (LaTeX's place for it), just
    // above the 10% band: dropped as the page's lowest line in the outer
    // fifth, kept anywhere else and when the text block reaches below it.
    const auto a4 = pages(R"([{"page":1,"width":595,"height":842}])");
    auto run = [&](double numberY, double lastTextY) {
        return texts(
            S::lines(fragments("[" + column(1, {{"Smith, J. (2019). Title.", 700}, {"Press, 2019.", lastTextY}}) + "," +
                               fragment(1, "6", 294, 299, numberY, numberY + 12.5) + "]"),
                     a4));
    };
    EXPECT_EQ(run(87, 129), (std::vector<std::string>{"Smith, J. (2019). Title.", "Press, 2019."}));
    EXPECT_EQ(run(137, 160).size(), 2u);  // 17% up, as some classes set it
    EXPECT_EQ(run(300, 129).size(), 3u);  // not at the edge
    EXPECT_EQ(run(87, 60).size(), 3u);    // not the lowest line
}

TEST(SectionLines, WithoutPageSizesNothingIsRemovedAndWidthsAreEstimated) {
    // Estimated width: largest right edge (560) plus smallest left edge (50).
    std::string json = "[" + column(1, {{"left one", 500}, {"left two", 480}, {"left three", 460}});
    for (int i = 0; i < 3; ++i) json += "," + fragment(1, "right", 320, 560, 500 - 20 * i, 510 - 20 * i);
    json += "," + fragment(1, "7", 300, 305, 20, 30) + "]";
    auto lines = S::lines(fragments(json), {});
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[3].column, 1);
    EXPECT_EQ(lines[6].text, "7");
}

TEST(SectionLines, FirstSizeOfAPageWins) {
    // Centre 380: in the top band of a 400-point page, mid-page on 800.
    const std::string json = "[" + column(2, {{"Some text", 100}}) + "," + fragment(2, "7", 50, 60, 375, 385) + "]";
    EXPECT_EQ(S::lines(fragments(json), pages(R"([{"page":2,"width":600,"height":800},
                                                  {"page":2,"width":600,"height":400}])"))
                  .size(),
              2u);
    EXPECT_EQ(S::lines(fragments(json), pages(R"([{"page":2,"width":600,"height":400},
                                                  {"page":2,"width":600,"height":800}])"))
                  .size(),
              1u);
}

TEST(SectionLines, PagesComeInTheOrderTheyFirstOccur) {
    auto lines = S::lines(fragments("[" + column(3, {{"third", 500}}) + "," + column(1, {{"first", 500}}) + "," +
                                    column(2, {{"second", 500}}) + "," + column(3, {{"third again", 400}}) + "]"),
                          {});
    EXPECT_EQ(texts(lines), (std::vector<std::string>{"third", "third again", "first", "second"}));
    EXPECT_EQ(lines[0].page, 3);
}

TEST(SectionLines, UnusableBoxesAndPageSizesAreIgnored) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<TextFragment> input = {
        {1, "[3]", 50, 62, 700, 710},
        {1, "Inverted", 66, 10, 700, 710},  // right edge left of its left edge
        {1, "Ghost", nan, 300, 700, 710},
        {1, "Tall", 64, 300, 700, inf},
        {1, "Smith, J. (2020) Title.", 70, 300, 700, 710},
        {1, "7", 300, 305, 20, 30},
    };
    // A page size that is not finite and positive is no size: the page
    // keeps its page number and its width is estimated.
    for (const PageSize& size : {PageSize{1, 600, nan}, PageSize{1, 600, 0}, PageSize{1, -600, 800}}) {
        auto lines = S::lines(input, {size});
        EXPECT_EQ(texts(lines), (std::vector<std::string>{"[3] Smith, J. (2020) Title.", "7"}));
    }
}

TEST(SectionLines, RepeatSignatureHidesNumbers) {
    EXPECT_EQ(S::repeatSignature("Page 12 of 30"), "page ## of ##");
    EXPECT_EQ(S::repeatSignature("  page   13\tof 30 "), "page ## of ##");
    EXPECT_EQ(S::repeatSignature("Chapter Ⅳ ½"), "chapter # #");  // Roman numeral sign, fraction
    // Plain ASCII and the same text with a non-ASCII letter agree.
    EXPECT_EQ(S::repeatSignature("Journal of Tests 12 (2020) 140\u2013159"), "journal of tests ## (####) ###\u2013###");
    EXPECT_EQ(S::repeatSignature("Journal of Tests 12 (2020) 140-159"), "journal of tests ## (####) ###-###");
    EXPECT_EQ(S::repeatSignature("\t"), "");
}

TEST(SectionLines, SectionLineJSONLeavesOutAbsentFields) {
    SectionLine full{"[1] A. Author.", 2, 50.5, 300.0, 700.0, 10.0, 1};
    EXPECT_EQ(QuorlatSupport::fromJSON<SectionLine>(toJSON(full)), full);
    SectionLine bare{"text only", {}, {}, {}, {}, {}, {}};
    EXPECT_EQ(QuorlatSupport::dumpJson(toJSON(bare)), R"({"text":"text only"})");
    EXPECT_EQ(QuorlatSupport::fromJSON<SectionLine>(QuorlatSupport::parseJson(R"({"text":"text only","minY":null})")),
              bare);
    EXPECT_THROW(QuorlatSupport::fromJSON<SectionLine>(QuorlatSupport::parseJson(R"({"page":1})")),
                 QuorlatSupport::JsonError);
    SectionLine broken = full;
    broken.minX = std::nan("");
    EXPECT_THROW(toJSON(broken), QuorlatSupport::JsonError);
}
