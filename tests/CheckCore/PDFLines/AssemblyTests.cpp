// Kinds of lines, paragraph grouping, joining and table rows.
#include <gtest/gtest.h>

#include "TestPDF.h"

#include "CheckCore/PDFLines/PDFLineText.h"

using namespace CheckCore;
using Kind = Paragraph::Kind;

namespace {

PDFLineText::Line L(std::int64_t page, const std::string& text, double x, double y, double w, double size = 10) {
    return PDFLineText::Line{page, text, PDFLines::Box::of(x, y, w, size), size};
}

std::vector<Paragraph> assemble(const std::vector<PDFLineText::Line>& lines, double body = 10) {
    return PDFLineText::paragraphs(lines, {{1, 792}, {2, 792}}, body);
}

std::vector<std::string> texts(const std::vector<Paragraph>& ps) {
    std::vector<std::string> out;
    for (const Paragraph& p : ps) out.push_back(p.text);
    return out;
}

TEST(LineKind, HeadingsCaptionsFootnotesAndBody) {
    struct Case {
        const char* text;
        double size, y;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"A Larger Title", 11.3, 500, Kind::heading},
        {"The Slightly Larger Line", 11.2, 500, Kind::body},
        {"A Slightly Larger Line", 11.2, 500, Kind::heading},  // "A" then a capital: a section letter
        {"7. REFERENCES", 9.5, 500, Kind::heading},
        {"7. REFERENCES", 9.4, 500, Kind::body},
        {"IV. Results", 10, 500, Kind::heading},
        {"B Proofs", 10, 500, Kind::heading},
        {"3.2. Data sets", 10, 500, Kind::heading},
        {"3 apples were eaten", 10, 500, Kind::body},
        {"REFERENCES", 10, 500, Kind::heading},
        {"  Works Cited\t", 10, 500, Kind::heading},
        {"Acknowledgements", 10, 500, Kind::heading},
        {"AC\u212ANOWLEDGEMENTS", 10, 500, Kind::heading},  // a Kelvin sign lower-cases to k
        {"\uFF32\uFF25\uFF26\uFF25\uFF32\uFF25\uFF2E\uFF23\uFF25\uFF33", 10, 500, Kind::body},  // full width
        {"\u0663. Results", 10, 500, Kind::heading},  // an Arabic-Indic section number
        {"\u00BD Results", 10, 500, Kind::body},      // numeric, but no decimal digit
        {"Results.", 14, 500, Kind::body},
        {"Contents ..", 14, 500, Kind::heading},
        {"one two three four five six seven eight nine ten eleven twelve thirteen", 14, 500, Kind::body},
        {"Figure 3: Results of the first run", 10, 500, Kind::caption},
        {"Fig.12 shows", 10, 500, Kind::caption},
        {"Table S2 lists", 10, 500, Kind::caption},
        {"Figures show", 10, 500, Kind::body},
        {"Small print at the bottom of a page", 8.5, 100, Kind::footnote},
        {"Small print higher up on the page", 8.5, 300, Kind::body},
        {"Nearly body size at the bottom of a page", 8.8, 100, Kind::body},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PDFLineText::kind(L(1, c.text, 72, c.y, 300, c.size), 10, 1000), c.kind) << c.text;
}

TEST(Assembly, EveryHeadingLineIsAParagraphAndNamesTheSection) {
    auto ps = assemble({L(1, "Learning From", 72, 700, 200, 14), L(1, "Examples", 72, 684, 100, 14),
                        L(1, "The body starts here.", 72, 660, 400)});
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_EQ(ps[0].kind, Kind::heading);
    EXPECT_EQ(ps[1].kind, Kind::heading);
    EXPECT_EQ(ps[1].section, "Learning From");
    EXPECT_EQ(ps[2].section, "Examples");
}

TEST(Assembly, CaptionsTakeContinuationLinesOfNearlyTheirSize) {
    auto ps = assemble({L(1, "Figure 3: Results of the first run", 72, 700, 300, 9),
                        L(1, "over all the data", 72, 689, 300, 9.4), L(1, "and a body line", 72, 678, 300, 10.1)});
    EXPECT_EQ(texts(ps),
              (std::vector<std::string>{"Figure 3: Results of the first run over all the data", "and a body line"}));
    EXPECT_EQ(ps[0].kind, Kind::caption);
    EXPECT_EQ(ps[1].kind, Kind::body);
}

TEST(Assembly, BreaksAcrossPagesAndColumnsFollowSentenceEnds) {
    struct Case {
        const char* name;
        std::vector<PDFLineText::Line> lines;
        std::size_t paragraphs;
    };
    const std::vector<Case> cases = {
        {"page break mid-sentence", {L(1, "as shown in", 72, 80, 400), L(2, "the next table", 72, 700, 400)}, 1},
        {"page break after a period", {L(1, "in the table.", 72, 80, 400), L(2, "the next table", 72, 700, 400)}, 2},
        {"page break before a capital", {L(1, "as shown in", 72, 80, 400), L(2, "The next table", 72, 700, 400)}, 2},
        {"page break before a digit", {L(1, "as shown in", 72, 80, 400), L(2, "12 tables", 72, 700, 400)}, 2},
        {"column break mid-sentence", {L(1, "as shown in", 72, 80, 220), L(1, "the next table", 320, 700, 220)}, 1},
        {"column break after a colon", {L(1, "as follows:", 72, 80, 220), L(1, "the next table", 320, 700, 220)}, 2},
        {"blank line", {L(1, "first line", 72, 700, 400), L(1, "second line", 72, 680, 400)}, 2},
        {"ordinary leading", {L(1, "first line", 72, 700, 400), L(1, "second line", 72, 688, 400)}, 1},
        {"indent after a period", {L(1, "ends here.", 72, 700, 400), L(1, "New start", 81, 688, 391)}, 2},
        {"indent without a period", {L(1, "goes on", 72, 700, 400), L(1, "and on", 81, 688, 391)}, 1},
        {"small indent after a period", {L(1, "ends here.", 72, 700, 400), L(1, "New start", 79, 688, 393)}, 1},
        {"size jump", {L(1, "first line", 72, 700, 400), L(1, "second line", 72, 688, 400, 8.4)}, 2},
        {"size wobble", {L(1, "first line", 72, 700, 400), L(1, "second line", 72, 688, 400, 9.6)}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(assemble(c.lines).size(), c.paragraphs) << c.name;
}

TEST(Assembly, ShortLastLinesEndParagraphsAtSentenceEnds) {
    auto ps = assemble({L(1, "A paragraph with a full first line", 72, 700, 400),
                        L(1, "and a short last one.", 72, 688, 200), L(1, "Next paragraph", 72, 676, 400),
                        L(1, "short but open", 72, 664, 200), L(1, "continues", 72, 652, 400)});
    EXPECT_EQ(texts(ps), (std::vector<std::string>{"A paragraph with a full first line and a short last one.",
                                                   "Next paragraph short but open continues"}));
    // A first line that ends a sentence and is clearly shorter than the next.
    EXPECT_EQ(assemble({L(1, "Short.", 72, 700, 100), L(1, "A long line follows", 72, 688, 400)}).size(), 2u);
    // A short open line above a new sentence is a heading set in body size.
    EXPECT_EQ(assemble({L(1, "Short", 72, 700, 100), L(1, "A long line follows", 72, 688, 400)}).size(), 2u);
    EXPECT_EQ(assemble({L(1, "Short", 72, 700, 100), L(1, "and a long line follows", 72, 688, 400)}).size(), 1u);
}

TEST(Assembly, ParagraphsStayWholeAcrossPageBreaksAndDisplaysAndHeadingsStayApart) {
    struct Case {
        const char* name;
        std::vector<PDFLineText::Line> lines;
        std::vector<std::string> paragraphs;
    };
    const std::vector<Case> cases = {
        {"full last line before a page break, next page at the margin",
         {L(1, "A paragraph that fills its lines", 72, 100, 400), L(1, "to the very end of the page.", 72, 88, 400),
          L(2, "The next sentence of it goes on", 72, 700, 400), L(2, "here.", 72, 688, 100)},
         {"A paragraph that fills its lines to the very end of the page. The next sentence of it goes on here."}},
        {"next page indented: a new paragraph",
         {L(1, "A paragraph that fills its lines", 72, 100, 400), L(1, "to the very end of the page.", 72, 88, 400),
          L(2, "A new paragraph begins with", 84, 700, 388), L(2, "an indent.", 72, 688, 100)},
         {"A paragraph that fills its lines to the very end of the page.", "A new paragraph begins with an indent."}},
        {"short last line before a page break: a new paragraph",
         {L(1, "A paragraph that fills its lines", 72, 100, 400), L(1, "and ends.", 72, 88, 100),
          L(2, "Another one begins", 72, 700, 400)},
         {"A paragraph that fills its lines and ends.", "Another one begins"}},
        {"displayed formula inside a sentence",
         {L(1, "The error of the estimate is given by", 72, 700, 400), L(1, "the sum of the parts", 72, 688, 400),
          L(1, "E = a + b", 240, 660, 64), L(1, "where a is the bias and b the", 72, 632, 400),
          L(1, "variance.", 72, 620, 100)},
         {"The error of the estimate is given by the sum of the parts E = a + b where a is the bias and b the "
          "variance."}},
        {"heading in body size above a paragraph",
         {L(1, "Methods", 72, 700, 60), L(1, "We measured the trees of the forest", 72, 688, 400),
          L(1, "over ten years.", 72, 676, 150)},
         {"Methods", "We measured the trees of the forest over ten years."}},
        {"reference items across a page break",
         {L(1, "References", 72, 200, 60), L(1, "Adams, A. 2001. A study of the trees of the north.", 72, 100, 400),
          L(1, "Journal of Trees 3, 1-10, and a line that fills.", 72, 88, 400),
          L(2, "Baker, B. 2002. Another study.", 72, 700, 400)},
         {"References",
          "Adams, A. 2001. A study of the trees of the north. Journal of Trees 3, 1-10, and a line that fills.",
          "Baker, B. 2002. Another study."}},
        {"one word before a displayed formula",
         {L(1, "Set", 72, 700, 20), L(1, "D(t) = K(t) + 1. Then D(t) grows.", 180, 688, 200)},
         {"Set D(t) = K(t) + 1. Then D(t) grows."}},
        {"heading in capitals above a paragraph",
         {L(1, "REFERRING TO CITATIONS, FIGURES, AND EQUATIONS", 72, 700, 300),
          L(1, "Citations are automatically numbered.", 72, 688, 250)},
         {"REFERRING TO CITATIONS, FIGURES, AND EQUATIONS", "Citations are automatically numbered."}},
        {"run-in heading",
         {L(1, "7.2 Final Column Balancing. The option [balance] invokes", 72, 700, 400),
          L(1, "the flushend package [24]. It evens the columns.", 72, 688, 300),
          L(1, "7.3 Line Numbers", 72, 664, 100), L(1, "The option [lineno] numbers the lines.", 72, 652, 300)},
         {"7.2 Final Column Balancing. The option [balance] invokes the flushend package [24]. It evens the columns.",
          "7.3 Line Numbers", "The option [lineno] numbers the lines."}},
        {"bulleted list items",
         {L(1, "• a book, (Adams 2001)", 72, 700, 150), L(1, "• a journal article, (Baker 2002)", 72, 688, 180),
          L(1, "which goes on here.", 84, 676, 100)},
         {"• a book, (Adams 2001)", "• a journal article, (Baker 2002) which goes on here."}},
    };
    for (const auto& c : cases) EXPECT_EQ(texts(assemble(c.lines)), c.paragraphs) << c.name;
}

TEST(Assembly, ASectionAboutReferencesBeforeTheListIsBodyText) {
    auto kinds = [](const std::vector<Paragraph>& ps) {
        std::vector<Kind> out;
        for (const Paragraph& p : ps) out.push_back(p.kind);
        return out;
    };
    // A contents entry and a section named "References" before the list's
    // own heading: what they opened holds no years, so it is body text.
    auto ps = assemble({
        L(1, "References", 72, 700, 60),
        L(1, "2.8. References", 72, 660, 100),
        L(1, "Cite them in order, as in [1-6], and number the list.", 72, 640, 400),
        L(1, "Give the volume and the pages of every article.", 72, 620, 400),
        L(1, "References", 72, 580, 60),
        L(1, "[1] A. Adams. Trees. Journal of Trees 3 (2019) 1-10.", 72, 560, 400),
        L(1, "[2] B. Baker. Forests. Forest Press, 2020.", 72, 540, 400),
    });
    EXPECT_EQ(kinds(ps), (std::vector<Kind>{Kind::heading, Kind::heading, Kind::body, Kind::body, Kind::heading,
                                            Kind::reference, Kind::reference}));
    // Two lists, each with its years, stay lists.
    auto two = assemble({
        L(1, "References", 72, 700, 60),
        L(1, "[1] A. Adams. Trees. Journal of Trees 3 (2019) 1-10.", 72, 680, 400),
        L(1, "Bibliography", 72, 640, 60),
        L(1, "[2] B. Baker. Forests. Forest Press, 2020.", 72, 620, 400),
    });
    EXPECT_EQ(kinds(two), (std::vector<Kind>{Kind::heading, Kind::reference, Kind::heading, Kind::reference}));
}

TEST(Assembly, ReferenceSectionRunsFromItsHeadingToAnAppendix) {
    auto ps = assemble({
        L(1, "Some body text before.", 72, 700, 400),
        L(1, "7. REFERENCES", 72, 680, 100),
        L(1, "[1] First reference.", 72, 660, 400),
        L(1, "Acknowledgments", 72, 640, 100),
        L(1, "[2] Second reference.", 72, 620, 400),
        L(1, "Figure 2: A caption inside", 72, 600, 300),
        L(1, "A. Proofs", 72, 580, 100, 12),
        L(1, "Body again.", 72, 560, 400),
    });
    std::vector<Kind> kinds;
    for (const Paragraph& p : ps) kinds.push_back(p.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::body, Kind::heading, Kind::reference, Kind::heading, Kind::reference,
                                        Kind::caption, Kind::heading, Kind::body}));
    EXPECT_EQ(ps[2].section, "7. REFERENCES");
    EXPECT_EQ(ps[4].section, "Acknowledgments");
    EXPECT_EQ(ps[7].section, "A. Proofs");
}

TEST(Assembly, TableRowsAndFootnotesKeepTheirKinds) {
    auto ps = assemble({
        L(1, "Model 12.1 13.4 0.52 0.61 88", 72, 700, 300),
        L(1, "We ran 12 tests in 3 sets.", 72, 680, 300),
        L(1, "Small print near the bottom.", 72, 100, 300, 8.5),
    });
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_EQ(ps[0].kind, Kind::table);
    EXPECT_EQ(ps[1].kind, Kind::body);
    EXPECT_EQ(ps[2].kind, Kind::footnote);
    EXPECT_TRUE(assemble({}).empty());
}

TEST(JoinedText, UndoesHyphenationOnlyBetweenLetters) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"exam-", "ple"}, "example"},
        {{"Non-", "Linear"}, "Non-Linear"},
        {{"pp. 12-", "15"}, "pp. 12- 15"},
        {{"1990-", "ies"}, "1990- ies"},
        {{"an ex-", "\u00E9l\u00E8ve"}, "an ex\u00E9l\u00E8ve"},
        {{"-", "x"}, "- x"},
        {{"one", "two", "three"}, "one two three"},
        {{}, ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(PDFLineText::joinedText(in), out);
}

TEST(TableRow, SixTokensHalfOfThemNumbers) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"Model 12.1 13.4 0.52 0.61 88", true},
        {"We ran 12 tests in 3 sets", false},
        {"1 2 3 4 5", false},
        {"a b c 12.5 \u00B10.3 n=12", true},
        {"a b c 3a 4 p<0.05x", false},
        {"  1   2   3   4   5   6  ", true},
    };
    for (const auto& [text, row] : cases) EXPECT_EQ(PDFLineText::looksLikeTableRow(text), row) << text;
}

}  // namespace
