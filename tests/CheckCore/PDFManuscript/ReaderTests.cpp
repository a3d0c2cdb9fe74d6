// Reading PDF manuscripts: the three failures, the entry over extracted
// lines, and the example documents of the biblatex package.
#include <filesystem>

#include <gtest/gtest.h>

#include "CheckCore/PDFManuscript/PDFManuscript.h"
#include "tests/CheckCore/PDFLines/TestPDF.h"
#include "tests/Support/TempFolder.h"

using CheckCore::PDFManuscript;
using CheckCore::PDFManuscriptLines;
using CheckCore::PDFManuscriptReader;
using Failure = PDFManuscriptLines::Failure;

namespace {

std::string textPage() {
    std::string content;
    for (int i = 0; i < 30; ++i)
        content +=
            TestPDF::text(72, 700 - 14 * i, "Line of ordinary running text number " + std::to_string(i) + " here.");
    return content;
}

std::optional<Failure> failureOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const QuorlatSupport::Error<Failure>& e) {
        return e.failure();
    }
    return std::nullopt;
}

TEST(PDFManuscriptReading, TheThreeFailures) {
    TestSupport::TempFolder dir("quorlat-pdf-manuscript");
    TestPDF::save(dir / "notes.pdf", "These are plain notes, not a PDF at all.\n");
    TestPDF::save(dir / "plain.pdf", TestPDF::write(TestPDF::Document{{TestPDF::Page{textPage()}}, {}, {}}));
    ASSERT_TRUE(TestPDF::run("qpdf --encrypt secret owner 256 -- " + (dir / "plain.pdf").string() + " " +
                             (dir / "locked.pdf").string()));
    const std::string image = TestPDF::imageOnly();
    TestPDF::save(dir / "scan.pdf", TestPDF::write(TestPDF::Document{{TestPDF::Page{image}}, {}, {}}));

    struct Case {
        std::string file;
        Failure failure;
    } cases[] = {{"notes.pdf", Failure::cannotOpen},
                 {"absent.pdf", Failure::cannotOpen},
                 {"locked.pdf", Failure::encrypted},
                 {"scan.pdf", Failure::noTextLayer}};
    for (const Case& c : cases)
        EXPECT_EQ(failureOf([&] { PDFManuscriptReader::read((dir / c.file).string(), 150); }), c.failure) << c.file;

    // A readable manuscript without a reference list is no failure.
    auto plain = PDFManuscriptReader::read((dir / "plain.pdf").string(), 150);
    EXPECT_EQ(plain.manuscript.warnings, std::vector<std::string>{"no_reference_list"});
    EXPECT_EQ(plain.manuscript.mainFile, "plain.pdf");
}

TEST(PDFManuscriptReading, ExtractedLinesWithAnUnreadableReason) {
    struct Case {
        std::string reason;
        Failure failure;
    } cases[] = {{"cannot_open", Failure::cannotOpen},
                 {"encrypted", Failure::encrypted},
                 {"no_text_layer", Failure::noTextLayer},
                 {"took_too_long", Failure::cannotOpen}};
    for (const Case& c : cases) {
        CheckCore::PDFLines lines;
        lines.unreadable = c.reason;
        EXPECT_EQ(
            failureOf([&] { PDFManuscriptLines::read(lines, "m.pdf", 150, CheckCore::PaperText::Source::given); }),
            c.failure)
            << c.reason;
    }
}

// The biblatex package's example documents are manuscripts in the three
// citation styles, each with its printed reference list.
const std::filesystem::path examples = "/usr/share/doc/texlive-doc/latex/biblatex/examples";

struct Example {
    std::string file;
    PDFManuscript::Style style;
};

TEST(PDFManuscriptReading, BiblatexExamplesGiveTheirStyleAndResolveTheirMarkers) {
    const Example cases[] = {{"30-style-numeric-bibtex.pdf", PDFManuscript::Style::numeric},
                             {"32-style-numeric-verb-bibtex.pdf", PDFManuscript::Style::numeric},
                             {"40-style-alphabetic-bibtex.pdf", PDFManuscript::Style::numeric},
                             {"41-style-alphabetic-verb-bibtex.pdf", PDFManuscript::Style::numeric}};
    for (const Example& c : cases) {
        if (!std::filesystem::exists(examples / c.file)) GTEST_SKIP() << "biblatex examples are not installed";
        auto result = PDFManuscriptReader::read((examples / c.file).string(), 150);
        EXPECT_FALSE(result.references.empty()) << c.file;
        EXPECT_EQ(result.style, c.style) << c.file;
        // At least four markers in five resolve completely.
        std::size_t resolved = 0;
        for (const auto& m : result.markers)
            if (!m.keys.empty() && m.unresolved.empty()) ++resolved;
        ASSERT_FALSE(result.markers.empty()) << c.file;
        EXPECT_GE(resolved * 5, result.markers.size() * 4)
            << c.file << ": " << resolved << " of " << result.markers.size();
    }
}

TEST(PDFManuscriptReading, BiblatexAuthorYearExampleResolvesItsCitations) {
    const auto file = examples / "50-style-authoryear-bibtex.pdf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "biblatex examples are not installed";
    auto result = PDFManuscriptReader::read(file.string(), 150);
    EXPECT_EQ(result.style, PDFManuscript::Style::authorYear);
    // Its citations all name one book (parenthetical, with locators, and
    // narrative); the unresolved author-year markers are the sample
    // bibliography lines the document prints in its text, by an author
    // its reference list does not hold.
    std::size_t cited = 0, located = 0;
    for (const auto& m : result.markers) {
        if (m.keys.empty()) continue;
        EXPECT_EQ(m.keys.size(), 1u);
        ++cited;
        if (m.text.find("p. 59") != std::string::npos) ++located;
    }
    EXPECT_GE(cited, 7u);
    EXPECT_GE(located, 2u);
    EXPECT_FALSE(result.manuscript.claims.empty());
}

TEST(PDFManuscriptReading, PageLimitBeforeTheReferenceList) {
    const auto file = examples / "30-style-numeric-bibtex.pdf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "biblatex examples are not installed";
    auto cut = PDFManuscriptReader::read(file.string(), 1);
    EXPECT_EQ(cut.manuscript.warnings, std::vector<std::string>{"no_reference_list"});
    EXPECT_TRUE(cut.references.empty());
    EXPECT_TRUE(cut.manuscript.claims.empty());
    for (const auto& m : cut.markers) EXPECT_EQ(m.style, PDFManuscript::Style::authorYear);
}

}  // namespace
