// Reference items: ranges cut into texts, texts joined from lines, keys,
// and plain-text lists.
#include <gtest/gtest.h>

#include "QuorlatSupport/Json.h"
#include "SplitterFixtures.h"

using namespace ReferenceHealth;
using namespace SplitterFixtures;
using S = ReferenceSplitter;
using Style = ReferenceSplitter::Style;

namespace {

// Fragments one per line down page 1, 12 points apart from y 740, all at
// x 50 (no page sizes, so nothing is taken for a running line).
std::vector<TextFragment> page(const std::vector<std::string>& lines) {
    std::vector<TextFragment> out;
    double y = 740;
    for (const std::string& text : lines) {
        out.push_back(TextFragment{1, text, 50, 400, y, y + 10});
        y -= 12;
    }
    return out;
}

// An author-year reference of two lines; `name` tells references apart.
void twoLineReference(std::vector<std::string>& lines, const std::string& name) {
    lines.push_back("Smith" + name + ", A. (2001). A study of things.");
    lines.push_back("Journal of Studies 3, 1–10.");
}

std::vector<std::string> keys(const std::vector<ReferenceItem>& items) {
    std::vector<std::string> out;
    for (const ReferenceItem& i : items) out.push_back(i.key);
    return out;
}

}  // namespace

TEST(ItemSplitting, NothingWithoutHeadingOrDenseRun) {
    const S::Result r = S::references(page({"Some body text.", "Another line, 2019."}), {});
    EXPECT_EQ(r, (S::Result{{}, false, {}, 0}));
    EXPECT_EQ(QuorlatSupport::dumpJson(toJSON(r)), R"({"headingFound":false,"items":[],"lineCount":0,"styles":[]})");
}

TEST(ItemSplitting, RangesAddUpAndUnlabelledKeysKeepCounting) {
    // 40 lines holding 22 references, then a second list of 10 lines.
    std::vector<std::string> lines = {"Body text.", "References"};
    for (int i = 0; i < 18; ++i) twoLineReference(lines, std::string(1, char('a' + i)));
    for (int i = 0; i < 4; ++i) lines.push_back("Jones" + std::string(1, char('a' + i)) + ", B. (2002). One line.");
    lines.push_back("References");
    for (int i = 0; i < 5; ++i) twoLineReference(lines, "z" + std::string(1, char('a' + i)));

    const S::Result r = S::references(page(lines), {});
    EXPECT_TRUE(r.headingFound);
    EXPECT_EQ(r.styles, (std::vector<Style>{Style::text, Style::text}));
    EXPECT_EQ(r.lineCount, 50);
    ASSERT_EQ(r.items.size(), 27u);
    EXPECT_EQ(r.items[21].key, "ref-22");
    EXPECT_EQ(r.items[22].key, "ref-23");
    EXPECT_EQ(r.items[22].raw, "Smithza, A. (2001). A study of things. Journal of Studies 3, 1–10.");
    EXPECT_FALSE(r.items[22].title);
    EXPECT_TRUE(r.items[22].authors.empty());
}

TEST(ItemSplitting, RepeatedLabelsGetNumberedKeys) {
    std::vector<std::string> lines;
    for (int list = 0; list < 3; ++list) {
        lines.push_back("References");
        for (int n = 1; n <= 3; ++n) lines.push_back("[" + std::to_string(n) + "] Author, A. A title. Journal, 2019.");
    }
    const S::Result r = S::references(page(lines), {});
    EXPECT_EQ(keys(r.items),
              (std::vector<std::string>{"[1]", "[2]", "[3]", "[1]#2", "[2]#2", "[3]#2", "[1]#3", "[2]#3", "[3]#3"}));
    // Keys given in one call are unique among themselves too.
    EXPECT_EQ(keys(S::makeItems({"[4] A. Title, 2019.", "[4] B. Title, 2019.", "No label here"}, 5, {"ref-8"})),
              (std::vector<std::string>{"[4]", "[4]#2", "ref-8#2"}));
}

TEST(ItemSplitting, ItemsCarryKeyDOIAndRawTextOnly) {
    auto items = S::makeItems({"[Smi20] J. Smith. A title. 2020. doi: 10.1000/XYZ.123."}, 0, {});
    ASSERT_EQ(items.size(), 1u);
    ReferenceItem expected;
    expected.key = "[Smi20]";
    expected.doi = "10.1000/xyz.123";
    expected.raw = "[Smi20] J. Smith. A title. 2020. doi: 10.1000/XYZ.123.";
    EXPECT_EQ(items[0], expected);
}

TEST(ItemSplitting, JoinLinesMendsWhatLineBreaksCut) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"a model that con-", "tinues here"}, "a model that continues here"},
        {{"Journal of Physics-", "Chemistry 3"}, "Journal of Physics-Chemistry 3"},
        {{"doi: 10.1000/xyz", "123. Next"}, "doi: 10.1000/xyz123. Next"},
        {{"doi:10.1002/(SICI)1096-", "987X(199803)19:4"}, "doi:10.1002/(SICI)1096-987X(199803)19:4"},
        {{"url: https://example.org/", "path/to/file.pdf"}, "url: https://example.org/path/to/file.pdf"},
        {{"see https://doi.org/10.1000/", "abc"}, "see https://doi.org/10.1000/abc"},
        {{"In: Proceedings", "of the Conference"}, "In: Proceedings of the Conference"},
        {{"  spaced\tout  ", "", "  lines "}, "spaced out lines"},
        {{"line with\u2003inner  blanks"}, "line with inner blanks"},
        {{"pages 12-", "15"}, "pages 12- 15"},  // a hyphen after a digit is no word break
    };
    for (const auto& [lines, expected] : cases) EXPECT_EQ(S::joinLines(lines), expected) << expected;
}

TEST(ItemSplitting, ShortTailsMergeOnlyInUnlabelledStyles) {
    // Gaps: the tail stands after a larger step, so it is a group of its own.
    std::vector<SectionLine> gaps = {
        placed("Smith, J. (2019). A title.", 50, 700), placed("Journal 3,", 50, 688), placed("12–14.", 50, 676),
        placed("Jones, K. (2020). A title.", 50, 656), placed("Journal 4,", 50, 644), placed("15–19.", 50, 632),
        placed("pp. 1–10, Springer.", 50, 612),
    };
    auto split = S::split(gaps);
    EXPECT_EQ(split.style, Style::gaps);
    EXPECT_EQ(split.texts,
              (std::vector<std::string>{"Smith, J. (2019). A title. Journal 3, 12–14.",
                                        "Jones, K. (2020). A title. Journal 4, 15–19. pp. 1–10, Springer."}));
    // Numbered: a short item stays, a label alone goes.
    split = S::split(
        textLines({"[1] Smith, J. A title. 2019.", "[2] Jones, K. A title. 2020.", "[3] Ibid., p. 4.", "[4]"}));
    EXPECT_EQ(split.style, Style::numbered);
    EXPECT_EQ(split.texts, (std::vector<std::string>{"[1] Smith, J. A title. 2019.", "[2] Jones, K. A title. 2020.",
                                                     "[3] Ibid., p. 4."}));
}

TEST(ItemSplitting, OverlongLastItemLosesItsTail) {
    const std::string head = "Smith, J. " + std::string(90, 'a') + " 2019.";
    EXPECT_EQ(S::trimmingTail(head + " " + std::string(293, 'b'), 150), head);
    // Not above 1.8 times the typical length: whole.
    const std::string shorter = head + " " + std::string(143, 'b');
    EXPECT_EQ(S::trimmingTail(shorter, 150), shorter);
    // The only year-and-stop too early or with too little after it.
    const std::string early = "Smith 2019. " + std::string(400, 'c');
    EXPECT_EQ(S::trimmingTail(early, 150), early);

    // In a range: the median length of the items is the typical one.
    std::vector<std::string> lines;
    for (int n = 1; n <= 3; ++n) lines.push_back("[" + std::to_string(n) + "] " + head);
    lines.push_back("[4] " + head + " " + std::string(293, 'b'));
    EXPECT_EQ(S::split(textLines(lines)).texts.back(), "[4] " + head);
}

TEST(ItemSplitting, PlainTextLists) {
    EXPECT_EQ(S::split(std::string_view("1. Smith, J. (2019). Title.\n2. Jones, K. (2020). Title.\n"
                                        "3. Brown, L. (2018). Title.\n")),
              (std::vector<std::string>{"1. Smith, J. (2019). Title.", "2. Jones, K. (2020). Title.",
                                        "3. Brown, L. (2018). Title."}));
    // Blank lines separate paragraphs, joined with blanks.
    EXPECT_EQ(S::split(std::string_view("The Chicago Manual\nof Style, 2003.\n\n  \nCTAN archive\nonline, 2006.")),
              (std::vector<std::string>{"The Chicago Manual of Style, 2003.", "CTAN archive online, 2006."}));
    // Without the blank line the text-only style finds no start: one item.
    EXPECT_EQ(S::split(std::string_view("The Chicago Manual\nof Style, 2003.\nCTAN archive\nonline, 2006.")),
              (std::vector<std::string>{"The Chicago Manual of Style, 2003. CTAN archive online, 2006."}));
    EXPECT_TRUE(S::split(std::string_view("")).empty());
    EXPECT_TRUE(S::split(std::string_view(" \n\t\r\n")).empty());
}

TEST(ItemSplitting, PlainTextLineBreaksOfEveryKindCountOnce) {
    // CR LF, CR and LF are each one line break: the blank line between the
    // two paragraphs is the only one, so each paragraph stays whole.
    for (const std::string br : {"\n", "\r\n", "\r"}) {
        const std::string text = "A first reference, 2019." + br + "still the first." + br + br +
                                 "A second reference, 2020." + br + "still the second." + br;
        EXPECT_EQ(S::split(std::string_view(text)),
                  (std::vector<std::string>{"A first reference, 2019. still the first.",
                                            "A second reference, 2020. still the second."}))
            << (br == "\n"   ? "LF"
                : br == "\r" ? "CR"
                             : "CR LF");
    }
    // A final line break opens no blank line: a list without inner blank
    // lines is still split by its text, not taken as one paragraph.
    for (const std::string end : {"", "\n", "\r\n"}) {
        EXPECT_EQ(S::split(std::string_view("Smith, J. (2019). Title one.\nJones, K. (2020). Title two." + end)),
                  (std::vector<std::string>{"Smith, J. (2019). Title one.", "Jones, K. (2020). Title two."}));
    }
}

TEST(ItemSplitting, ResultJSONReadsBack) {
    S::Result r;
    r.items = S::makeItems({"[1] Smith, J. A title. 2019. doi:10.1000/abc"}, 0, {});
    r.headingFound = true;
    r.styles = {Style::numbered, Style::hangingIndent, Style::gaps, Style::text};
    r.lineCount = 12;
    const QuorlatSupport::Json json = toJSON(r);
    EXPECT_EQ(json["styles"], QuorlatSupport::Json::parse(R"(["numbered","hanging_indent","gaps","text"])"));
    EXPECT_EQ(QuorlatSupport::fromJSON<S::Result>(json), r);

    QuorlatSupport::Json unknown = json;
    unknown["styles"] = QuorlatSupport::Json::parse(R"(["columns"])");
    EXPECT_THROW(QuorlatSupport::fromJSON<S::Result>(unknown), QuorlatSupport::JsonError);
    QuorlatSupport::Json missing = json;
    missing.erase("lineCount");
    EXPECT_THROW(QuorlatSupport::fromJSON<S::Result>(missing), QuorlatSupport::JsonError);
}

TEST(ItemSplitting, AFigurePageInsideTheListNeitherEndsItNorAddsItems) {
    std::vector<TextFragment> fragments;
    auto add = [&](std::int64_t page, std::string text, double minY, double height = 10) {
        fragments.push_back(TextFragment{page, std::move(text), 72, 400, minY, minY + height});
    };
    add(1, "Trees grow in forests, as many have shown before us.", 700);
    add(1, "References", 660, 12);
    for (int n = 1; n <= 3; ++n)
        add(1, "[" + std::to_string(n) + "] A. Author. Title number " + std::to_string(n) + ". Journal of Trees, 2019.",
            640 - 14.0 * n);
    // A full-page table set larger than the list.
    add(2, "Table 1. Results of the runs", 700, 14);
    for (int row = 0; row < 8; ++row) add(2, "run 12.5 13.1 0.52 0.61 88", 680 - 20.0 * row, 14);
    for (int n = 4; n <= 6; ++n)
        add(3, "[" + std::to_string(n) + "] B. Author. Title number " + std::to_string(n) + ". Journal of Trees, 2020.",
            700 - 14.0 * n);
    const std::vector<PageSize> pages = {{1, 612, 792}, {2, 612, 792}, {3, 612, 792}};
    const ReferenceSplitter::Result result = ReferenceSplitter::references(fragments, pages);
    ASSERT_EQ(result.items.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(result.items[i].key, "[" + std::to_string(i + 1) + "]");
        EXPECT_EQ(result.items[i].raw->find("run"), std::string::npos) << *result.items[i].raw;
    }
}

TEST(ItemSplitting, TheListEndsAtTheAffiliationBlock) {
    std::vector<TextFragment> fragments;
    auto add = [&](std::string text, double minY) {
        fragments.push_back(TextFragment{1, std::move(text), 72, 400, minY, minY + 10});
    };
    add("References", 700);
    add("Adams, A. (2019). Trees. Journal of Trees, 3, 1-10.", 680);
    add("Baker, B. (2020). Forests. Journal of Trees, 4, 11-20.", 666);
    add("Cole, C. (2021). Leaves. Journal of Trees, 5, 21-30.", 652);
    add("Affiliation:", 620);
    add("Achim Author", 606);
    add("Universitat Innsbruck", 592);
    add("E-mail: author@example.org", 578);
    const ReferenceSplitter::Result result = ReferenceSplitter::references(fragments, {{1, 612, 792}});
    ASSERT_EQ(result.items.size(), 3u);
    EXPECT_EQ(*result.items.back().raw, "Cole, C. (2021). Leaves. Journal of Trees, 5, 21-30.");
}

TEST(ItemSplitting, AListThatBeginsInTheRightColumnBesideBodyTextIsReadColumnByColumn) {
    // Both columns come line by line across the page, as some producers
    // draw them: the body text of the left column beside the list.
    std::vector<TextFragment> fragments;
    const std::vector<std::string> right = {
        "References",
        "[1] A. Adams. Trees of the north.",
        "Journal of Trees, 3:1-10, 2019.",
        "[2] B. Baker. Forests and more",
        "forests. Forest Press, 2020.",
        "[3] C. Cole. Leaves. Journal of",
        "Leaves, 5:21-30, 2021.",
    };
    for (std::size_t i = 0; i < right.size(); ++i) {
        const double y = 700 - 12.0 * static_cast<double>(i);
        fragments.push_back(TextFragment{1, "body words of the left column " + std::to_string(i), 50, 280, y, y + 10});
        fragments.push_back(
            TextFragment{1, right[i], 300, 300 + 7.0 * static_cast<double>(right[i].size()) / 1.6, y, y + 10});
    }
    const ReferenceSplitter::Result result = ReferenceSplitter::references(fragments, {{1, 600, 792}});
    ASSERT_EQ(result.items.size(), 3u);
    EXPECT_EQ(*result.items[0].raw, "[1] A. Adams. Trees of the north. Journal of Trees, 3:1-10, 2019.");
    EXPECT_EQ(*result.items[1].raw, "[2] B. Baker. Forests and more forests. Forest Press, 2020.");
    EXPECT_EQ(*result.items[2].raw, "[3] C. Cole. Leaves. Journal of Leaves, 5:21-30, 2021.");
}
