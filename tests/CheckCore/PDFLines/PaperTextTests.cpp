// From a lines record to a paper text: text-layer test, page limits,
// duplicates, page furniture, body size, fragments, and a small paper given
// as a lines fixture.
#include <gtest/gtest.h>

#include "TestPDF.h"

#include <fstream>
#include <sstream>

#include "CheckCore/PDFLines/PDFLineText.h"

using namespace CheckCore;
using Kind = Paragraph::Kind;

namespace {

// Builds a raw lines-record line whose box height equals its font size, 10 by default, and leaves
// runs and the exact box at their defaults.
PDFLines::Line line(const std::string& text, double x, double y, double w, double size = 10) {
    return PDFLines::Line{.text = text, .x = x, .y = y, .w = w, .h = size, .size = size};
}

// Builds the pipeline form of a line, with its page number first and a box from Box::of whose
// height is again the font size; the furniture and body-size functions take this form.
PDFLineText::Line pipelineLine(std::int64_t page, const std::string& text, double x, double y, double w,
                               double size = 10) {
    return PDFLineText::Line{page, text, PDFLines::Box::of(x, y, w, size), size};
}

// `pages` pages; the first gets `characters` characters of text in lines
// of at most 50.
PDFLines textOf(std::int64_t characters, std::int64_t pages) {
    // Every page record is 612 by 792 with no crop origin, and only page 1 gets lines: 120
    // characters, for example, become lines of 50, 50 and 20 at y 700, 688 and 676.
    PDFLines v;
    v.pageCount = pages;
    for (std::int64_t p = 1; p <= pages; ++p) v.pages.push_back({p, 612, 792, std::nullopt, std::nullopt, {}});
    double y = 700;
    while (characters > 0) {
        std::int64_t n = std::min<std::int64_t>(characters, 50);
        v.pages[0].lines.push_back(line(std::string(static_cast<std::size_t>(n), 'a'), 72, y, 400));
        characters -= n;
        y -= 12;
    }
    return v;
}

TEST(TextLayer, NeedsTwoHundredCharactersAndFortyAPage) {
    struct Case {
        std::int64_t characters, pages;
        bool readable;
    };
    // The limit is 200 characters overall and 40 a page on average: 199 on one page fails, 200
    // over 5 pages is exactly 40 and passes, and 200 over 6 pages is about 33 a page and fails.
    for (Case c : {Case{199, 1, false}, Case{200, 5, true}, Case{200, 6, false}, Case{5000, 1, true}}) {
        // The third argument is the page limit and the last one turns runs on, as the tests below
        // show.
        PaperText t = PDFLineText::paperText(textOf(c.characters, c.pages), PaperText::Source::pdfkit, 150, false);
        // The page count comes from the record itself, so it is reported for unreadable results
        // too.
        EXPECT_EQ(t.pageCount, c.pages);
        if (c.readable) {
            EXPECT_FALSE(t.unreadable) << c.characters << " on " << c.pages;
            EXPECT_FALSE(t.paragraphs.empty());
        } else {
            EXPECT_EQ(t.unreadable, "no_text_layer") << c.characters << " on " << c.pages;
            EXPECT_TRUE(t.paragraphs.empty());
        }
    }
    // A page limit of 0 reads no page, so even 5000 characters count as no text layer.
    EXPECT_EQ(PDFLineText::paperText(textOf(5000, 1), PaperText::Source::pdfkit, 0, false).unreadable, "no_text_layer");
}

TEST(TextLayer, UnreadableValuesPassTheirReasonAndSourceThrough) {
    // A record marked unreadable has no pages here; its reason and page count, and the source
    // given by the caller, are all copied into the result.
    PDFLines v;
    v.pageCount = 7;
    v.unreadable = "encrypted";
    PaperText t = PDFLineText::paperText(v, PaperText::Source::pdfium, 150, false);
    EXPECT_EQ(t.source, PaperText::Source::pdfium);
    EXPECT_EQ(t.pageCount, 7);
    EXPECT_EQ(t.unreadable, "encrypted");
}

TEST(TextLayer, ReadsOnlyPagesOneToTheLimit) {
    PDFLines v;
    v.pageCount = 10;
    // Eleven page records, numbered 0 to 10, each hold one sentence long enough for three of them
    // to pass the text-layer test; with a limit of 3 only pages 1, 2 and 3 give paragraphs, so
    // page 0 is skipped as well as the pages past the limit.
    for (std::int64_t p = 0; p <= 10; ++p) {
        std::string text =
            "Page " + std::to_string(p) +
            " holds a sentence of ordinary body text, long enough for the text layer test, that ends here.";
        v.pages.push_back({p, 612, 792, std::nullopt, std::nullopt, {line(text, 72, 400, 400)}});
    }
    PaperText t = PDFLineText::paperText(v, PaperText::Source::pdfkit, 3, false);
    ASSERT_FALSE(t.unreadable);
    std::vector<std::int64_t> pages;
    for (const Paragraph& p : t.paragraphs) pages.push_back(p.page);
    EXPECT_EQ(pages, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(t.pageCount, 10);
}

TEST(TextLayer, DrawnTwiceIsReadOnce) {
    const std::string sentence = "A bold sentence drawn twice for effect, then some more words to pass the limits.";
    PDFLines v;
    v.pageCount = 2;
    // The second line sits one point right of and above the first and is read as a second drawing
    // of it, while the third, 20 points lower, stays a line of its own; the copy on page 2 is
    // kept, so three paragraphs remain.
    v.pages.push_back({1,
                       612,
                       792,
                       std::nullopt,
                       std::nullopt,
                       {line(sentence, 72, 400, 400), line(sentence, 73, 401, 400), line(sentence, 72, 380, 400)}});
    v.pages.push_back({2, 612, 792, std::nullopt, std::nullopt, {line(sentence, 72, 400, 400)}});
    PaperText t = PDFLineText::paperText(v, PaperText::Source::pdfkit, 150, false);
    ASSERT_EQ(t.paragraphs.size(), 3u);
    EXPECT_EQ(t.paragraphs[0].text, sentence);
    EXPECT_EQ(t.paragraphs[1].text, sentence) << "2 points apart is a second line";
    EXPECT_EQ(t.paragraphs[2].page, 2);
}

TEST(TextLayer, RunsAreUsedOnlyWhenAsked) {
    PDFLines v = textOf(400, 1);
    // The runs line goes in first and sits at 720, above the 700 line, so it opens the first
    // paragraph.
    v.pages[0].lines.insert(v.pages[0].lines.begin(),
                            PDFLines::Line{.text = "as shown before 12",
                                           .x = 72,
                                           .y = 720,
                                           .w = 400,
                                           .h = 10,
                                           .size = 10,
                                           .runs = std::vector<PDFLines::Run>{{"as shown before ", 10}, {"12", 6}}});
    // With runs on, the 6-point run '12' is rewritten as two characters of two bytes each in
    // UTF-8, so the 16 bytes of 'as shown before ' plus 4 give the 20 compared; with runs off the
    // line text is used as is, 18 bytes.
    EXPECT_EQ(PDFLineText::paperText(v, PaperText::Source::pdfkit, 150, true).paragraphs[0].text.substr(0, 20),
              "as shown before \u00B9\u00B2");
    EXPECT_EQ(PDFLineText::paperText(v, PaperText::Source::pdfkit, 150, false).paragraphs[0].text.substr(0, 18),
              "as shown before 12");
}

// Both spellings of a page footer share one key: letters are lowercased, numbers are folded, tabs
// and runs of blanks become one space and outer blanks are dropped.
TEST(Furniture, KeyFoldsNumbersCaseAndBlanks) {
    EXPECT_EQ(PDFLineText::furnitureKey("Page 12 of 20"), "page ## of ##");
    EXPECT_EQ(PDFLineText::furnitureKey("  page 13\tof   20 "), "page ## of ##");
}

// Runs the furniture filter over lines on pages 1 to 4, all 792 high, and returns the texts it
// keeps, in order.
std::vector<std::string> keptTexts(const std::vector<PDFLineText::Line>& lines) {
    PDFLineText::PageHeights heights{{1, 792}, {2, 792}, {3, 792}, {4, 792}};
    std::vector<std::string> out;
    for (const auto& l : PDFLineText::withoutPageFurniture(lines, heights)) out.push_back(l.text);
    return out;
}

TEST(Furniture, RunningHeadersRepeatedOnThreePagesGo) {
    std::vector<PDFLineText::Line> lines;
    // The same header on pages 2, 3 and 4 is dropped; once page 2's lines are erased, its two
    // remaining copies are kept.
    for (std::int64_t p : {2, 3, 4}) {
        lines.push_back(pipelineLine(p, "Journal of Examples, Vol. 3", 72, 750, 150));
        lines.push_back(pipelineLine(p, "Body " + std::to_string(p), 72, 400, 400));
    }
    EXPECT_EQ(keptTexts(lines), (std::vector<std::string>{"Body 2", "Body 3", "Body 4"}));
    lines.erase(lines.begin(), lines.begin() + 2);  // now on two pages only
    EXPECT_EQ(keptTexts(lines), (std::vector<std::string>{"Journal of Examples, Vol. 3", "Body 3",
                                                          "Journal of Examples, Vol. 3", "Body 4"}));

    // The page number in the header grows a digit from one page to the next.
    std::vector<PDFLineText::Line> growing;
    // The header numbers are 9, 10 and 11, so the last two are a digit longer than the first, yet
    // all three are still matched and dropped.
    for (std::int64_t p : {2, 3, 4}) {
        growing.push_back(pipelineLine(p, "A Sample Paper " + std::to_string(p + 7), 72, 750, 150));
        growing.push_back(pipelineLine(p, "Body " + std::to_string(p), 72, 400, 400));
    }
    EXPECT_EQ(keptTexts(growing), (std::vector<std::string>{"Body 2", "Body 3", "Body 4"}));
}

TEST(Furniture, PageNumbersStampsAndNumberLinesGo) {
    struct Case {
        const char* name;
        PDFLineText::Line probe;
        bool kept;
    };
    // Body lines sit at y 500 and 300, so a lone number at 200 or 600 is the page's lowest or
    // highest line and goes, while one at 400 lies between them and stays. Number shapes and the
    // arXiv stamp go only in the band near the top or bottom of the 792-high page, as the 760 and
    // 30 cases against the 400 one show; plain words in the band stay.
    const std::vector<Case> cases = {
        {"lowest lone number", pipelineLine(1, "7", 300, 200, 5), false},
        {"highest lone number", pipelineLine(1, "7", 300, 600, 5), false},
        {"number between lines", pipelineLine(1, "7", 300, 400, 5), true},
        {"five digits at the bottom", pipelineLine(1, "12345", 300, 200, 30), true},
        {"dashed number in the band", pipelineLine(1, "\u2013 12 \u2013", 300, 760, 20), false},
        {"number range in the band", pipelineLine(1, "3-4", 300, 30, 20), false},
        {"arXiv stamp in the band", pipelineLine(1, "arXiv:2101.01234v1 [cs.CL] 3 Jan 2021", 20, 760, 300), false},
        {"arXiv text in the body", pipelineLine(1, "arXiv:2101.01234v1 [cs.CL] 3 Jan 2021", 20, 400, 300), true},
        {"words in the band", pipelineLine(1, "Preprint under review", 300, 30, 100), true},
    };
    for (const auto& c : cases) {
        std::vector<PDFLineText::Line> lines = {pipelineLine(1, "Top body line", 72, 500, 400), c.probe,
                                                pipelineLine(1, "Bottom body line", 72, 300, 400)};
        std::vector<std::string> kept = keptTexts(lines);
        bool found = std::find(kept.begin(), kept.end(), c.probe.text) != kept.end();
        EXPECT_EQ(found, c.kept) << c.name;
        // The count also checks that neither body line was removed along with the probe.
        EXPECT_EQ(kept.size(), c.kept ? 3u : 2u) << c.name;
    }
}

TEST(Furniture, PageNumbersAreAtMostFourNumericCharactersAtAPageEdge) {
    // Lowest and highest line middles of pages 1 and 2.
    const std::map<std::int64_t, double> lowest{{1, 100}, {2, 50}}, highest{{1, 700}, {2, 750}};
    struct Case {
        const char* text;
        double midY;
        bool number;
    };
    // All lines are on page 1, whose lowest and highest middles are 100 and 700; 50 is page 2's
    // lowest, so a number there is on no edge of its own page. Four numeric characters pass,
    // counted as characters, not bytes: two Arabic-Indic digits pass and five fail, and combining
    // marks ride on the digit before them, so 1, six marks and 2 count as two. Outer blanks and
    // tabs are trimmed, but any other character, an empty or blank text, a leading mark or
    // malformed UTF-8 fails.
    const std::vector<Case> cases = {
        {"12", 100, true},
        {"12", 700, true},
        {"12", 400, false},  // not at an edge of its page
        {"12", 50, false},   // another page's edge
        {"1234", 100, true},
        {"12345", 100, false},
        {" \t7\t ", 100, true},
        {"", 100, false},
        {"  ", 100, false},
        {"iv", 100, false},
        {"a1", 100, false},
        {"1a", 100, false},
        {"1.", 100, false},
        {"\u2013 3 \u2013", 100, false},
        {"\u0663\u0664", 100, true},                            // Arabic-Indic digits
        {"\u0661\u0662\u0663\u0664\u0665", 100, false},         // five of them
        {"\u2166", 100, true},                                  // Roman numeral seven
        {"\u00BD", 100, true},                                  // vulgar fraction one half
        {"1\u0301\u0301\u0301\u0301\u0301\u03012", 100, true},  // combining marks join their digit
        {"\u03011", 100, false},                                // a mark with no base first
        {"12\u00A03", 100, false},                              // no-break space between
        {"1\r\n2", 100, false},
        {"\xFF"
         "1",
         100, false},  // malformed UTF-8
    };
    for (const auto& c : cases) {
        // Box::of takes the lower y and the height, so a lower y of midY minus 5 with height 10
        // puts the middle at midY, which the next line asserts before the check.
        PDFLineText::Line l{1, c.text, PDFLines::Box::of(300, c.midY - 5, 10, 10), 10};
        ASSERT_EQ(l.box.midY, c.midY);
        EXPECT_EQ(PDFLineText::isPageNumber(l, lowest, highest), c.number) << c.text;
    }
}

TEST(BodySize, MostCharactersInHalfPointBuckets) {
    // With no lines at all the body size falls back to 10.
    EXPECT_EQ(PDFLineText::bodySize({}), 10);
    // Counting characters, 10.2 and 9.9 share the half-point bucket of 10 with 36 plus 14, 50 in
    // all, against 27 at 8 and 7 at 12, and the result is the bucket's value 10, not either
    // measured size.
    std::vector<PDFLineText::Line> lines = {
        pipelineLine(1, "Heading", 72, 700, 100, 12),
        pipelineLine(1, "Body text that is long enough to win", 72, 680, 400, 10.2),
        pipelineLine(1, "More body text", 72, 668, 400, 9.9),
        pipelineLine(1, "Small print, but less of it", 72, 50, 400, 8),
    };
    EXPECT_EQ(PDFLineText::bodySize(lines), 10);
}

TEST(Fragments, ShiftedByTheCropOriginAndUnfiltered) {
    PDFLines v;
    v.pageCount = 3;
    PDFLines::Line exact("  measured  ", 0, 0, 1, 1, 10);
    // The line's own box is a dummy 0, 0, 1, 1; the exact box replaces it, and its values 100,
    // 200, 300 and 310 are shifted by the crop origin, 30 on x and 40 on y, to 70, 170, 260 and
    // 270.
    exact.exact = PDFLines::Box{100, 200, 300, 310, 305, 100};
    v.pages = {
        {1, 500, 700, 30.0, 40.0, {line(" 1 ", 130, 140, 10), line("  ", 0, 0, 1), exact}},
        {2, 500, 700, std::nullopt, std::nullopt, {}},
        {3, 500, 700, std::nullopt, std::nullopt, {line("late", 1, 1, 1)}},
    };
    // Page 1 has crop origin 30, 40, so ' 1 ' at 130, 140 becomes '1' spanning 100 to 110 on both
    // axes, and the blank line gives no fragment. With a limit of 2 page 3 is not read, but the
    // empty page 2 is still listed among the page sizes.
    auto [fragments, pages] = PDFLineText::fragments(v, 2);
    EXPECT_EQ(pages, (std::vector<PageSize>{{1, 500, 700}, {2, 500, 700}}));
    // The lone '1' stays, since fragments are not passed through the furniture filter.
    EXPECT_EQ(fragments, (std::vector<TextFragment>{{1, "1", 100, 110, 100, 110}, {1, "measured", 70, 170, 260, 270}}));
}

TEST(Fragments, RaisedListLabelIsSetApartFromTheFirstWord) {
    struct Case {
        const char* name;
        std::vector<PDFLines::Run> runs;
        const char* expected;
    };
    // A space goes in after a short run of digits set smaller than the run that follows, and only
    // when that next run starts with neither a blank nor a digit; a blank run before the label is
    // allowed. Labels in body size, five digits, letters, or a label followed by a digit stay
    // glued.
    const std::vector<Case> cases = {
        {"small label glued to the name",
         {{"1", 6}, {"Tufte, E. R., The Visual Display", 10}},
         "1 Tufte, E. R., The Visual Display"},
        {"after a blank run", {{" ", 10}, {"12", 7}, {"Tufte, E.", 10}}, " 12 Tufte, E."},
        {"label in body size", {{"1", 10}, {"Tufte, E.", 10}}, "1Tufte, E."},
        {"blank after the label", {{"1 ", 6}, {"Tufte, E.", 10}}, "1 Tufte, E."},
        {"five digits", {{"12345", 6}, {"Tufte", 10}}, "12345Tufte"},
        {"not digits", {{"a", 6}, {"Tufte", 10}}, "aTufte"},
        {"followed by a digit", {{"1", 6}, {"2019 was", 10}}, "12019 was"},
        {"one run", {{"1Tufte", 10}}, "1Tufte"},
    };
    for (const auto& c : cases) {
        // The text starts empty and is rebuilt from the runs, so text and runs agree.
        PDFLines::Line l = line("", 72, 700, 300);
        for (const auto& r : c.runs) l.text += r.text;
        l.runs = c.runs;
        EXPECT_EQ(PDFLineText::fragmentText(l), c.expected) << c.name;
    }
    PDFLines v;
    v.pageCount = 1;
    // The same spacing reaches the fragments built from a lines record.
    PDFLines::Line raised = line("1Tufte, E. R.", 72, 700, 300);
    raised.runs = std::vector<PDFLines::Run>{{"1", 6}, {"Tufte, E. R.", 10}};
    v.pages = {{1, 612, 792, std::nullopt, std::nullopt, {raised}}};
    ASSERT_EQ(PDFLineText::fragments(v, 1).first.size(), 1u);
    EXPECT_EQ(PDFLineText::fragments(v, 1).first[0].text, "1 Tufte, E. R.");
}

// Reads the fixture whole, in binary mode; a file that cannot be opened gives an empty string.
std::string readFixture(const std::string& name) {
    std::ifstream f(std::string(QUORLAT_SOURCE_DIR) + "/tests/fixtures/pdf/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(SmallPaper, LinesFixtureBecomesTypedParagraphs) {
    PDFLines lines = PDFLines::fromJSONData(readFixture("mini-paper.lines.json"));
    PaperText t = PDFLineText::paperText(lines, PaperText::Source::pdfkit, 150, false);
    ASSERT_FALSE(t.unreadable);
    using S = std::optional<std::string>;
    // Fields are index, page, kind, text and section. A heading's section is the heading before
    // it, so 'Abstract' lies under the title. The caption, table and footnote on page 2 stay under
    // '1 Introduction', and items after '7. REFERENCES' are references until 'Appendix A' starts a
    // section of its own.
    const std::vector<Paragraph> expected = {
        {0, 1, Kind::heading, "A Study of Examples", S()},
        {1, 1, Kind::heading, "Abstract", S("A Study of Examples")},
        {2, 1, Kind::body,
         "We study examples in detail and report what we found in the tests that we ran over many years.",
         S("Abstract")},
        {3, 1, Kind::heading, "1 Introduction", S("Abstract")},
        {4, 1, Kind::body,
         "Examples matter because they show what general rules mean in practice, as shown in the next table, which "
         "lists every case we considered in the study and the results.",
         S("1 Introduction")},
        {5, 2, Kind::caption, "Table 1: Results of the first run", S("1 Introduction")},
        {6, 2, Kind::table, "Model 12.1 13.4 0.52 0.61 88", S("1 Introduction")},
        {7, 2, Kind::footnote, "2 Data from the archive.", S("1 Introduction")},
        {8, 3, Kind::heading, "7. REFERENCES", S("1 Introduction")},
        {9, 3, Kind::reference, "[1] A. Author. A paper on examples. Journal of Examples, 3:1\u201310, 2020.",
         S("7. REFERENCES")},
        {10, 3, Kind::reference, "[2] B. Author. Another paper. 2021.", S("7. REFERENCES")},
        {11, 3, Kind::heading, "Appendix A", S("7. REFERENCES")},
        {12, 3, Kind::body, "Proofs follow here in full detail.", S("Appendix A")},
    };
    ASSERT_EQ(t.paragraphs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(t.paragraphs[i], expected[i]) << i;
}

}  // namespace

namespace {

TEST(ControlCharacters, LigatureCodesBecomeLettersTabsSpacesOthersGo) {
    struct Case {
        std::string in, out;
    };
    // The expected text shows the ligature codes: e, 0x1B, ect gives effect, so 0x1B stands for
    // ff, and 0x1C to 0x1F in turn for fi, fl, ffi and ffl. The second input is built with an
    // explicit length of 6 so that its NUL survives to be removed.
    const std::vector<Case> cases = {
        {"e\x1b"
         "ect \x1c"
         "ve \x1d"
         "at o\x1e"
         "ce ba\x1f"
         "e",
         "effect five flat office baffle"},
        {std::string("a\x01"
                     "b\x00"
                     "c\x7f",
                     6),
         "abc\x7f"},  // DEL is no C0 control
        {"col\tumn\nrow\rend\x0b\x0c", "col umn row end  "},
        {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9D\x9B\xBC", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9D\x9B\xBC"},  // UTF-8 untouched
    };
    // Tab, line feed, carriage return, vertical tab and form feed each become one space with no
    // folding, so the last two give two trailing spaces.
    for (const Case& c : cases) EXPECT_EQ(PDFLineText::withoutControlCharacters(c.in), c.out) << c.in;
}

TEST(ControlCharacters, NeverReachAParagraphFromALinesRecord) {
    PDFLines v = textOf(400, 1);
    v.pages[0].lines.insert(v.pages[0].lines.begin(), line("\x01\x02\x03", 72, 740, 30));  // nothing left: dropped
    v.pages[0].lines.insert(v.pages[0].lines.begin(), line("the e\x1b"
                                                           "ect\tof \x10 it",
                                                           72, 760, 400));
    PaperText t = PDFLineText::paperText(v, PaperText::Source::pdfkit, 150, false);
    ASSERT_FALSE(t.paragraphs.empty());
    // The ligature code becomes ff, the tab becomes a space and the 0x10 goes, which leaves two
    // spaces in 'of  it'.
    EXPECT_EQ(t.paragraphs[0].text, "the effect of  it");
    // No byte of any paragraph may be below 0x20, which also rules out tabs and line breaks.
    for (const Paragraph& p : t.paragraphs)
        for (char c : p.text) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
}

}  // namespace
