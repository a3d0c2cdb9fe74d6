// Reading PDF files made by the tests: positions and sizes, crop boxes,
// metadata, reading order of interleaved columns, furniture, and the files
// that cannot be read (not a PDF, truncated, encrypted, image only).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "CheckCore/PDFLines/PDFKitText.h"
#include "CheckCore/PDFLines/PDFLineText.h"
#include "TestPDF.h"

using namespace CheckCore;
using Kind = Paragraph::Kind;

namespace {

const std::string sentence = "Plain words of ordinary body text fill this line";

// A single-column page of body lines at 10 pt Helvetica, 12 pt apart.
std::string bodyPage(int lines, double top = 700) {
    std::string s;
    for (int i = 0; i < lines; ++i) s += TestPDF::text(72, top - 12 * i, sentence);
    return s;
}

TEST(PDFLinesOfAFile, TextAtKnownPositionsWithSizesAndRuns) {
    TestSupport::TempFolder dir("quorlat-pdf");
    TestPDF::Document doc;
    doc.title = "Known Positions";
    doc.subject = "doi:10.1000/Known";
    doc.pages.push_back({TestPDF::text(100, 700, "Hello World", 12) +
                             "BT /F1 10 Tf 100 650 Td (as shown before ) Tj /F1 6 Tf 3 Rise (12,14) Tj ET\n",
                         612, 792, std::nullopt});
    doc.pages.push_back({TestPDF::text(50, 60, "Second page"), 400, 500, std::string("[30 40 380 480]")});
    TestPDF::save(dir / "known.pdf", TestPDF::write(doc));

    PDFLines v = PDFKitText::lines((dir / "known.pdf").string(), 150, true);
    ASSERT_FALSE(v.unreadable);
    EXPECT_EQ(v.pageCount, 2);
    EXPECT_EQ(v.title, "Known Positions");
    EXPECT_EQ(v.subject, "doi:10.1000/Known");
    ASSERT_EQ(v.pages.size(), 2u);

    const PDFLines::Page& p1 = v.pages[0];
    EXPECT_EQ(p1.width, 612);
    EXPECT_EQ(p1.height, 792);
    EXPECT_FALSE(p1.x);
    EXPECT_FALSE(p1.y);
    ASSERT_EQ(p1.lines.size(), 2u);
    const PDFLines::Line& hello = p1.lines[0];
    EXPECT_EQ(hello.text, "Hello World");
    EXPECT_NEAR(hello.x, 100, 1);
    EXPECT_LT(hello.y, 700);  // descenders reach below the baseline
    EXPECT_GT(hello.y + hello.h, 700 + 12 * 0.6);
    EXPECT_EQ(hello.size, 12);
    ASSERT_TRUE(hello.exact);
    EXPECT_EQ(hello.exact->minX, hello.x);

    const PDFLines::Line& cited = p1.lines[1];
    EXPECT_EQ(cited.text, "as shown before 12,14");
    ASSERT_TRUE(cited.runs);
    ASSERT_EQ(cited.runs->size(), 2u);
    EXPECT_EQ((*cited.runs)[1], (PDFLines::Run{"12,14", 6}));
    EXPECT_EQ(PDFLineText::lineText(*cited.runs), "as shown before \u00B9\u00B2\u2E34\u00B9\u2074");

    const PDFLines::Page& p2 = v.pages[1];
    EXPECT_EQ(p2.width, 350);
    EXPECT_EQ(p2.height, 440);
    EXPECT_EQ(p2.x, 30);
    EXPECT_EQ(p2.y, 40);
    ASSERT_EQ(p2.lines.size(), 1u);
    EXPECT_NEAR(p2.lines[0].x, 50, 1) << "lines stay in page space";
    auto [fragments, sizes] = PDFLineText::fragments(v, 150);
    ASSERT_EQ(fragments.size(), 3u);
    EXPECT_NEAR(fragments[2].minX, 20, 1) << "fragments are relative to the crop box";
    EXPECT_EQ(sizes[1], (PageSize{2, 350, 440}));

    PDFLines noRuns = PDFKitText::lines((dir / "known.pdf").string(), 1, false);
    ASSERT_EQ(noRuns.pages.size(), 1u);
    EXPECT_FALSE(noRuns.pages[0].lines[1].runs);
    EXPECT_EQ(noRuns.pageCount, 2);
    EXPECT_TRUE(PDFKitText::lines((dir / "known.pdf").string(), 0, true).pages.empty());

    auto probe = PDFKitText::probe((dir / "known.pdf").string());
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->dois, std::vector<std::string>{"10.1000/known"});
    EXPECT_EQ(probe->metadataTitle, "Known Positions");
    EXPECT_EQ(probe->leadingText, "Hello World\nas shown before 12,14\nSecond page\n");
}

TEST(PDFLinesOfAFile, SizeOfALineIsThatOfItsMiddleUnlessThatIsASmallCitationNumber) {
    // A run of small citation numbers in the middle of a body line takes
    // the size of most of the line; a line set small for most of its length
    // and a small letter between large delimiters of a formula keep the
    // middle's size.
    TestSupport::TempFolder dir("quorlat-pdf");
    TestPDF::Document doc;
    doc.pages.push_back(
        {"BT /F1 10 Tf 72 700 Td (Lamport) Tj /F1 6 Tf (1,2,3,4) Tj /F1 10 Tf ( Goossens) Tj ET\n"
         "BT /F1 10 Tf 72 650 Td (See) Tj /F1 6 Tf ( the footnote text here) Tj ET\n"
         "BT /F1 10 Tf 72 600 Td (\\() Tj /F1 6 Tf (n) Tj /F1 10 Tf (\\)) Tj ET\n",
         612, 792, std::nullopt});
    TestPDF::save(dir / "sizes.pdf", TestPDF::write(doc));
    PDFLines v = PDFKitText::lines((dir / "sizes.pdf").string(), 150, true);
    ASSERT_EQ(v.pages.size(), 1u);
    ASSERT_EQ(v.pages[0].lines.size(), 3u);
    EXPECT_EQ(v.pages[0].lines[0].text, "Lamport1,2,3,4 Goossens");
    EXPECT_EQ(v.pages[0].lines[0].size, 10);
    EXPECT_EQ(v.pages[0].lines[1].size, 6);
    EXPECT_EQ(v.pages[0].lines[2].text, "(n)");
    EXPECT_EQ(v.pages[0].lines[2].size, 6);
}

TEST(PDFLinesOfAFile, InterleavedColumnsComeOutColumnByColumn) {
    // Both columns drawn line by line in turn (left 1, right 1, left 2, ...),
    // under a full-width title and above a full-width footer.
    std::string content = TestPDF::text(150, 740, "A Title Across Both Columns", 16);
    for (int i = 0; i < 20; ++i) {
        content += TestPDF::text(72, 700 - 12 * i, "left " + std::to_string(i) + " words of the first column");
        content += TestPDF::text(320, 700 - 12 * i, "right " + std::to_string(i) + " words of the second column");
    }
    content += TestPDF::text(72, 400, "A footer line that runs across the whole width of the page below both columns");
    // A margin stamp written upwards along the left edge.
    content += "BT /F1 9 Tf 0 1 -1 0 30 300 Tm (arXiv:2101.01234v1 [cs.CL] 3 Jan 2021) Tj ET\n";
    TestSupport::TempFolder dir("quorlat-pdf");
    TestPDF::save(dir / "columns.pdf",
                  TestPDF::write(TestPDF::Document{{TestPDF::Page{content}}, std::nullopt, std::nullopt}));

    PDFLines v = PDFKitText::lines((dir / "columns.pdf").string(), 150, false);
    ASSERT_EQ(v.pages.size(), 1u);
    std::vector<std::string> got;
    for (const auto& l : v.pages[0].lines) got.push_back(l.text);
    std::vector<std::string> expected = {"arXiv:2101.01234v1 [cs.CL] 3 Jan 2021", "A Title Across Both Columns"};
    for (int i = 0; i < 20; ++i) expected.push_back("left " + std::to_string(i) + " words of the first column");
    for (int i = 0; i < 20; ++i) expected.push_back("right " + std::to_string(i) + " words of the second column");
    expected.push_back("A footer line that runs across the whole width of the page below both columns");
    EXPECT_EQ(got, expected);
}

TEST(PDFLinesOfAFile, SeparateDocumentsReadOnSeparateThreads) {
    TestSupport::TempFolder dir("quorlat-pdf");
    TestPDF::Document doc;
    for (int p = 0; p < 3; ++p) doc.pages.push_back(TestPDF::Page{bodyPage(30)});
    TestPDF::save(dir / "shared.pdf", TestPDF::write(doc));
    const std::string path = (dir / "shared.pdf").string();
    PaperText expected = PDFKitText::paperText(path, 150, false);
    ASSERT_FALSE(expected.unreadable);
    std::vector<PaperText> results(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = PDFKitText::paperText(path, 150, i % 2 == 0); });
    for (auto& t : threads) t.join();
    for (const PaperText& r : results) EXPECT_EQ(r.paragraphs, expected.paragraphs);
}

TEST(PDFLinesOfAFile, SectionNumbersStayOnTheirHeadingLine) {
    std::string content =
        TestPDF::text(72, 700, "2.1", 12, 3) + TestPDF::text(96, 700, "Preparing the Data", 12, 3) + bodyPage(10, 680);
    TestSupport::TempFolder dir("quorlat-pdf");
    TestPDF::save(dir / "heading.pdf",
                  TestPDF::write(TestPDF::Document{{TestPDF::Page{content}}, std::nullopt, std::nullopt}));
    PDFLines v = PDFKitText::lines((dir / "heading.pdf").string(), 150, false);
    ASSERT_FALSE(v.pages.empty());
    ASSERT_FALSE(v.pages[0].lines.empty());
    EXPECT_EQ(v.pages[0].lines[0].text, "2.1 Preparing the Data");
}

TEST(PaperTextOfAFile, TwoColumnPagesWithFurniture) {
    // Three pages, each with a running header, a page number and two
    // columns drawn interleaved; a sentence runs from the left column into
    // the right one and from page 1 onto page 2.
    TestPDF::Document doc;
    for (int p = 1; p <= 3; ++p) {
        std::string content = TestPDF::text(72, 760, "Proceedings of Examples 2024", 9);
        content += TestPDF::text(300, 40, std::to_string(p), 9);
        for (int i = 0; i < 30; ++i) {
            std::string left = "Left " + std::to_string(p) + " text of the column goes on";
            std::string right = "right " + std::to_string(p) + " text of the column goes on";
            if (p == 3 && i == 29) right = "and the paper ends here.";
            content += TestPDF::text(72, 700 - 12 * i, i == 0 && p == 2 ? "continued " + left : left);
            content += TestPDF::text(320, 700 - 12 * i, right);
        }
        doc.pages.push_back({content, 612, 792, std::nullopt});
    }
    TestSupport::TempFolder dir("quorlat-pdf");
    TestPDF::save(dir / "paper.pdf", TestPDF::write(doc));
    PaperText t = PDFKitText::paperText((dir / "paper.pdf").string(), 150, false);
    ASSERT_FALSE(t.unreadable);
    EXPECT_EQ(t.source, PaperText::Source::pdfkit);
    EXPECT_EQ(t.pageCount, 3);
    // A lower-case start carries the sentence into the right column and onto
    // page 2; page 3 starts with a capital, so a new paragraph.
    ASSERT_EQ(t.paragraphs.size(), 2u);
    for (const Paragraph& p : t.paragraphs) {
        EXPECT_EQ(p.text.find("Proceedings"), std::string::npos);
        EXPECT_EQ(p.kind, Kind::body);
    }
    EXPECT_EQ(t.paragraphs[0].text.find("Left 1 text"), 0u);
    EXPECT_NE(t.paragraphs[0].text.find("goes on right 1 text"), std::string::npos);
    EXPECT_NE(t.paragraphs[0].text.find("goes on continued Left 2 text"), std::string::npos);
    EXPECT_EQ(t.paragraphs[1].page, 3);
    EXPECT_EQ(t.paragraphs[1].text.find("Left 3 text"), 0u);
    EXPECT_EQ(t.paragraphs[1].text.substr(t.paragraphs[1].text.size() - 24), "and the paper ends here.");
}

struct Unreadable {
    const char* name;
    std::string (*make)(const TestSupport::TempFolder& dir);
    const char* reason;
    std::int64_t pageCount;
};

std::string textPDF(int pages) {
    TestPDF::Document doc;
    for (int i = 0; i < pages; ++i) doc.pages.push_back({bodyPage(20), 612, 792, std::nullopt});
    return TestPDF::write(doc);
}

TEST(PaperTextOfAFile, FilesWithoutUsableTextGiveTheirReasons) {
    const std::vector<Unreadable> cases = {
        {"text file named .pdf",
         [](const TestSupport::TempFolder& dir) {
             TestPDF::save(dir / "notes.pdf", "These are plain notes, not a PDF at all.\n");
             return (dir / "notes.pdf").string();
         },
         "cannot_open", 0},
        {"missing file", [](const TestSupport::TempFolder& dir) { return (dir / "absent.pdf").string(); },
         "cannot_open", 0},
        {"empty file",
         [](const TestSupport::TempFolder& dir) {
             TestPDF::save(dir / "empty.pdf", "");
             return (dir / "empty.pdf").string();
         },
         "cannot_open", 0},
        {"user password",
         [](const TestSupport::TempFolder& dir) {
             TestPDF::save(dir / "plain.pdf", textPDF(3));
             TestPDF::run("qpdf --encrypt secret owner 256 -- " + (dir / "plain.pdf").string() + " " +
                          (dir / "locked.pdf").string());
             return (dir / "locked.pdf").string();
         },
         "encrypted", 3},
        {"image only",
         [](const TestSupport::TempFolder& dir) {
             const std::string image = TestPDF::imageOnly();
             TestPDF::save(dir / "scan.pdf",
                           TestPDF::write(TestPDF::Document{
                               {TestPDF::Page{image}, TestPDF::Page{image}}, std::nullopt, std::nullopt}));
             return (dir / "scan.pdf").string();
         },
         "no_text_layer", 2},
    };
    for (const auto& c : cases) {
        TestSupport::TempFolder dir("quorlat-pdf");
        std::string path = c.make(dir);
        PaperText t = PDFKitText::paperText(path, 150, false);
        EXPECT_EQ(t.unreadable, c.reason) << c.name;
        EXPECT_EQ(t.pageCount, c.pageCount) << c.name;
        EXPECT_TRUE(t.paragraphs.empty()) << c.name;
        EXPECT_EQ(t.source, PaperText::Source::pdfkit) << c.name;
        PDFLines v = PDFKitText::lines(path, 150, false);
        if (std::string(c.reason) == "no_text_layer") {
            EXPECT_FALSE(v.unreadable) << c.name;
        } else {
            EXPECT_EQ(v.unreadable, c.reason) << c.name;
            EXPECT_EQ(v.pageCount, c.pageCount) << c.name;
            EXPECT_TRUE(v.pages.empty()) << c.name;
            EXPECT_FALSE(PDFKitText::probe(path)) << c.name;
        }
    }
}

TEST(PaperTextOfAFile, OwnerPasswordAloneStillReads) {
    TestSupport::TempFolder dir("quorlat-pdf");
    TestPDF::save(dir / "plain.pdf", textPDF(2));
    ASSERT_TRUE(TestPDF::run("qpdf --encrypt '' owner 256 -- " + (dir / "plain.pdf").string() + " " +
                             (dir / "owner.pdf").string()));
    PaperText t = PDFKitText::paperText((dir / "owner.pdf").string(), 150, false);
    EXPECT_FALSE(t.unreadable);
    EXPECT_FALSE(t.paragraphs.empty());
    EXPECT_TRUE(PDFKitText::probe((dir / "owner.pdf").string()));
}

TEST(PaperTextOfAFile, TruncatedFileGivesWhatIsLeftOrCannotOpen) {
    TestSupport::TempFolder dir("quorlat-pdf");
    std::string whole = textPDF(4);
    for (std::size_t keep : {whole.size() / 2, whole.size() - 40, std::size_t{20}}) {
        TestPDF::save(dir / "cut.pdf", whole.substr(0, keep));
        PaperText t = PDFKitText::paperText((dir / "cut.pdf").string(), 150, false);
        if (t.unreadable) {
            EXPECT_TRUE(*t.unreadable == "cannot_open" || *t.unreadable == "no_text_layer") << *t.unreadable;
        } else {
            EXPECT_FALSE(t.paragraphs.empty());
            EXPECT_LE(t.pageCount, 4);
        }
    }
}

}  // namespace

// An A4 page of body lines from 0.85 of its height down, with an optional
// running line whose middle sits 10 % below the top. The last body line
// breaks off mid-sentence, so the paragraph runs on across pages.
std::string headedPage(const std::optional<std::string>& header, double headerX = 72) {
    std::string s;
    if (header) s += TestPDF::text(headerX, 754, *header, 9);
    for (int i = 0; i < 40; ++i)
        s += TestPDF::text(72, 716 - 14 * i,
                           i == 0    ? "and " + sentence
                           : i == 39 ? "and the sentence goes on"
                                     : sentence);
    return s;
}

std::vector<std::string> paragraphsOf(const TestPDF::Document& doc) {
    TestSupport::TempFolder dir("quorlat-pdf");
    TestPDF::save(dir / "headed.pdf", TestPDF::write(doc));
    PaperText t = PDFKitText::paperText((dir / "headed.pdf").string(), 150, false);
    std::vector<std::string> out;
    for (const Paragraph& p : t.paragraphs) out.push_back(p.text);
    return out;
}

bool mentions(const std::vector<std::string>& paragraphs, const std::string& text) {
    return std::any_of(paragraphs.begin(), paragraphs.end(),
                       [&](const std::string& p) { return p.find(text) != std::string::npos; });
}

TEST(PaperTextOfAFile, RunningHeaderTenPercentBelowTheTopGoesWhenOnThreePages) {
    for (int headed : {3, 2}) {
        TestPDF::Document doc;
        for (int p = 1; p <= 4; ++p) {
            std::optional<std::string> header;
            if (p > 4 - headed) header = "Journal of Examples, Vol. 3, page " + std::to_string(p);
            doc.pages.push_back({headedPage(header), 595, 842, std::nullopt});
        }
        std::vector<std::string> paragraphs = paragraphsOf(doc);
        EXPECT_EQ(mentions(paragraphs, "Journal of Examples"), headed == 2) << headed << " pages";
        if (headed == 3) {
            EXPECT_EQ(paragraphs.size(), 1u) << "one paragraph across the four pages";
        }
    }
}

TEST(PaperTextOfAFile, AlternatingEvenAndOddRunningHeadersGo) {
    TestPDF::Document doc;
    for (int p = 1; p <= 7; ++p) {
        std::optional<std::string> header;
        double x = 72;
        if (p % 2 == 0) header = std::to_string(p + 14) + " Short Title of the Paper";
        if (p % 2 == 1 && p > 1) {
            header = "Author Names " + std::to_string(p + 14);
            x = 440;
        }
        doc.pages.push_back({headedPage(header, x), 595, 842, std::nullopt});
    }
    std::vector<std::string> paragraphs = paragraphsOf(doc);
    EXPECT_FALSE(mentions(paragraphs, "Short Title")) << paragraphs.front().substr(0, 200);
    EXPECT_FALSE(mentions(paragraphs, "Author Names"));
    EXPECT_EQ(paragraphs.size(), 1u);
}

TEST(PaperTextOfAFile, RepeatedFirstLinesOfTheTextBlockStay) {
    // The first line of each page repeats, but the text follows it at line
    // spacing: not a running header.
    TestPDF::Document doc;
    for (int p = 1; p <= 4; ++p) {
        std::string content = TestPDF::text(72, 754, "for each item in the list do", 10);
        for (int i = 0; i < 40; ++i) content += TestPDF::text(72, 740 - 14 * i, sentence);
        doc.pages.push_back({content, 595, 842, std::nullopt});
    }
    std::vector<std::string> paragraphs = paragraphsOf(doc);
    std::size_t kept = 0;
    for (const std::string& p : paragraphs)
        for (std::size_t at = p.find("for each item"); at != std::string::npos; at = p.find("for each item", at + 1))
            ++kept;
    EXPECT_EQ(kept, 4u);
}

TEST(PDFLinesOfAFile, JustifiedLineWithOneWideGapStaysInOrderBesideTwoColumns) {
    // Two columns of body text; in the left one a reference item whose
    // first line is justified with a wide space before its last words (the
    // library reports the line in pieces), followed by a short last line.
    std::string content;
    for (int i = 0; i < 30; ++i) {
        double y = 700 - 12 * i;
        content += TestPDF::text(330, y, "Right column words of ordinary body text fill");
        if (i < 10) content += TestPDF::text(72, y, "Plain words of ordinary body text fill each row");
    }
    // After a blank line, the item (hanging indent) and another after it.
    content += TestPDF::text(72, 568, "Fox, J.") + TestPDF::text(118, 568, "Applied Models.") +
               TestPDF::text(200, 568, "Thousand Oaks:") + TestPDF::text(82, 556, "Sage Publications.");
    content += TestPDF::text(72, 538, "Gelman, A. Data Analysis Using Regression.") +
               TestPDF::text(82, 526, "Cambridge University Press.");
    TestSupport::TempFolder dir("quorlat-pdf");
    TestPDF::save(dir / "justified.pdf",
                  TestPDF::write(TestPDF::Document{{TestPDF::Page{content}}, std::nullopt, std::nullopt}));
    PDFLines v = PDFKitText::lines((dir / "justified.pdf").string(), 150, false);
    ASSERT_EQ(v.pages.size(), 1u);
    std::vector<std::string> got;
    for (const auto& l : v.pages[0].lines) got.push_back(l.text);
    std::vector<std::string> expected(10, "Plain words of ordinary body text fill each row");
    for (const char* line : {"Fox, J. Applied Models. Thousand Oaks:", "Sage Publications.",
                             "Gelman, A. Data Analysis Using Regression.", "Cambridge University Press."})
        expected.push_back(line);
    for (int i = 0; i < 30; ++i) expected.push_back("Right column words of ordinary body text fill");
    EXPECT_EQ(got, expected);
}

TEST(PDFLinesOfAFile, OverfullLineRunningIntoTheGutterStaysInItsColumn) {
    // Two columns of 20 rows, drawn one after the other, the right one's
    // baselines 3 points lower; the left one's sixth row is a long number
    // (43 digits of Helvetica, 239 points) that runs on into the gutter and
    // ends 7 points short of the right column.
    const std::string overfull(43, '7');
    std::string content;
    for (int i = 0; i < 20; ++i)
        content += TestPDF::text(72, 700 - 12 * i,
                                 i == 5 ? overfull : "Left column words of ordinary text " + std::to_string(i));
    for (int i = 0; i < 20; ++i)
        content += TestPDF::text(318, 697 - 12 * i, "Right column words of ordinary text " + std::to_string(i));
    TestSupport::TempFolder dir("quorlat-pdf");
    TestPDF::save(dir / "overfull.pdf",
                  TestPDF::write(TestPDF::Document{{TestPDF::Page{content}}, std::nullopt, std::nullopt}));
    PDFLines v = PDFKitText::lines((dir / "overfull.pdf").string(), 150, false);
    ASSERT_EQ(v.pages.size(), 1u);
    std::vector<std::string> got;
    for (const auto& l : v.pages[0].lines) got.push_back(l.text);
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i)
        expected.push_back(i == 5 ? overfull : "Left column words of ordinary text " + std::to_string(i));
    for (int i = 0; i < 20; ++i) expected.push_back("Right column words of ordinary text " + std::to_string(i));
    EXPECT_EQ(got, expected);
}

TEST(PaperTextOfAFile, BitmapFontLigatureCodesBecomeLetters) {
    // /F4 maps its codes to glyphs named by number, so the library hands the
    // codes 0x1B to 0x1F (T1 ligatures) on as characters.
    std::string content = "BT /F4 10 Tf 72 720 Td (The e\\033ect of \\034ve \\035at o\\036ces and ba\\037es) Tj ET\n";
    content += bodyPage(8, 680);
    TestSupport::TempFolder dir("quorlat-pdf");
    TestPDF::save(dir / "type3.pdf",
                  TestPDF::write(TestPDF::Document{{TestPDF::Page{content}}, std::nullopt, std::nullopt}));
    const std::string path = (dir / "type3.pdf").string();
    PDFLines v = PDFKitText::lines(path, 150, true);
    ASSERT_FALSE(v.pages.empty());
    ASSERT_EQ(v.pages[0].lines.front().text,
              "The e\x1b"
              "ect of \x1cve \x1d"
              "at o\x1e"
              "ces and ba\x1f"
              "es")
        << "the lines record keeps what the file holds";
    for (bool runs : {false, true}) {
        for (const PaperText& t : {PDFKitText::paperText(path, 150, runs),
                                   PDFLineText::paperText(v, PaperText::Source::pdfkit, 150, runs)}) {
            ASSERT_FALSE(t.unreadable);
            ASSERT_FALSE(t.paragraphs.empty());
            EXPECT_EQ(t.paragraphs[0].text, "The effect of five flat offices and baffles") << "runs " << runs;
            for (const Paragraph& p : t.paragraphs)
                for (char c : p.text) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << p.text;
        }
    }
}

namespace {

TEST(PDFLinesOfAFile, MarginLineNumbersOfAReviewLayoutGo) {
    // Body lines numbered 1 to 20 in the left margin, set flush right, then
    // a list whose items are numbered in the same place but two lines apart.
    std::string content;
    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(i + 1);
        content += TestPDF::text(60 - 5.0 * static_cast<double>(n.size()), 700 - 12 * i, n, 8);
        content += TestPDF::text(72, 700 - 12 * i, sentence);
    }
    TestSupport::TempFolder dir("quorlat-pdf");
    TestPDF::save(dir / "numbered.pdf",
                  TestPDF::write(TestPDF::Document{{TestPDF::Page{content}}, std::nullopt, std::nullopt}));
    PDFLines v = PDFKitText::lines((dir / "numbered.pdf").string(), 150, false);
    ASSERT_EQ(v.pages.size(), 1u);
    ASSERT_EQ(v.pages[0].lines.size(), 20u);
    for (const auto& l : v.pages[0].lines) EXPECT_EQ(l.text, sentence);

    std::string list;
    for (int i = 0; i < 10; ++i) {
        list += TestPDF::text(60, 700 - 24 * i, std::to_string(i + 1));
        list += TestPDF::text(72, 700 - 24 * i, "Author, A. A title of a work that is long enough.");
        list += TestPDF::text(72, 688 - 24 * i, "Journal of Things, 2019.");
    }
    TestPDF::save(dir / "list.pdf",
                  TestPDF::write(TestPDF::Document{{TestPDF::Page{list}}, std::nullopt, std::nullopt}));
    PDFLines listed = PDFKitText::lines((dir / "list.pdf").string(), 150, false);
    ASSERT_EQ(listed.pages.size(), 1u);
    EXPECT_EQ(listed.pages[0].lines.front().text.substr(0, 2), "1 ");  // the label stays with its item
}

}  // namespace
