// Real PDFs shipped with Debian's TeX Live documentation (texlive-base and
// texlive-bibtex-extra, both installed by scripts/install-deps): papers
// with a reference list, one of them set in two columns.
#include <gtest/gtest.h>

#include <filesystem>

#include "CheckCore/PDFLines/PDFKitText.h"
#include "CheckCore/PDFLines/PDFLineText.h"
#include "QuorlatSupport/Unicode.h"
#include "TestPDF.h"

using namespace CheckCore;
using Kind = Paragraph::Kind;

namespace {

// Every test builds its paths under this root and skips when its file is missing.
const std::string docs = "/usr/share/doc/texlive-doc/";

// Only headings count; lowercasing lets 'REFERENCES' match, and the test for a leading blank lets
// numbered titles such as '7. References' through.
bool isReferencesHeading(const Paragraph& p) {
    if (p.kind != Kind::heading) return false;
    std::string t = QuorlatSupport::lowercased(p.text);
    return t == "references" || t.ends_with(" references");
}

// One to four ASCII digits, the shape of a page number left in as a paragraph.
bool isBareNumber(const std::string& text) {
    if (text.empty() || text.size() > 4) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TEST(RealPDF, PapersEndInAReferenceSectionOfReferencesOnly) {
    const std::vector<std::pair<std::string, std::size_t>> papers = {
        {"bibtex/base/btxdoc.pdf", 4},           // BibTeXing, 16 pages
        {"bibtex/economic/ecca-ex.pdf", 10},     // a journal's sample paper
        {"bibtex/zootaxa-bst/example.pdf", 10},  // another journal sample
    };
    for (const auto& [name, minimumReferences] : papers) {
        std::string path = docs + name;
        // GTEST_SKIP returns from the test, so one missing file also skips the papers after it.
        if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
        PaperText t = PDFKitText::paperText(path, 150, false);
        ASSERT_FALSE(t.unreadable) << name;
        EXPECT_EQ(t.source, PaperText::Source::pdfkit);
        std::size_t body = 0;
        for (const Paragraph& p : t.paragraphs) {
            if (p.kind == Kind::body) ++body;
            EXPECT_FALSE(isBareNumber(p.text)) << name << ": page number left as paragraph " << p.index;
        }
        EXPECT_GE(body, 10u) << name;
        // Searching from the end finds the last references heading, so an earlier one in the text
        // does not count.
        auto heading = std::find_if(t.paragraphs.rbegin(), t.paragraphs.rend(), isReferencesHeading);
        ASSERT_NE(heading, t.paragraphs.rend()) << name;
        std::size_t references = 0;
        // base() of a reverse iterator points one past its element, so the walk starts at the
        // paragraph right after the heading.
        for (auto p = heading.base(); p != t.paragraphs.end(); ++p) {
            EXPECT_EQ(p->kind, Kind::reference) << name << ": " << p->text;
            EXPECT_EQ(p->section, heading->text) << name;
            ++references;
        }
        EXPECT_GE(references, minimumReferences) << name;
    }
}

TEST(RealPDF, TwoColumnPaperReadsColumnByColumn) {
    std::string path = docs + "latex/multibibliography/tug-paper.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
    PaperText t = PDFKitText::paperText(path, 150, false);
    ASSERT_FALSE(t.unreadable);
    EXPECT_EQ(t.pageCount, 4);
    // Returns the first paragraph that starts with the given text, or null.
    auto find = [&](const std::string& start) -> const Paragraph* {
        for (const Paragraph& p : t.paragraphs)
            if (p.text.starts_with(start)) return &p;
        return nullptr;
    };
    // Left column of page 1, then the right one, each paragraph whole and
    // dehyphenated ("aca-" + "demic").
    const Paragraph* left = find("One of the aims of the list of references in an academic paper");
    const Paragraph* right = find("Encouraged by the programmability of bibliographic styles");
    ASSERT_TRUE(left);
    ASSERT_TRUE(right);
    // The left column's paragraph must come before the right column's in reading order.
    EXPECT_LT(left->index, right->index);
    EXPECT_TRUE(left->text.ends_with("on which it stands.")) << left->text;
    EXPECT_EQ(left->section, "1 Introduction");
    for (const Paragraph& p : t.paragraphs) {
        EXPECT_EQ(p.text.find("TUGboat, Volume 0"), std::string::npos) << "running header left in " << p.text;
        EXPECT_FALSE(isBareNumber(p.text)) << p.text;
    }
    const Paragraph* heading = find("2 Implementation and Invocation");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->kind, Kind::heading);
}

TEST(RealPDF, LinesRecordOfARealFileRoundTripsThroughJSON) {
    std::string path = docs + "bibtex/base/btxdoc.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
    // Three pages are read, with runs, while the page count still reports all 16.
    PDFLines v = PDFKitText::lines(path, 3, true);
    ASSERT_EQ(v.pages.size(), 3u);
    EXPECT_EQ(v.pageCount, 16);
    PDFLines decoded = PDFLines::fromJSONData(v.jsonData());
    // Encoding and decoding a second time must give back the same record.
    EXPECT_EQ(PDFLines::fromJSONData(decoded.jsonData()), decoded);
    // The paper text of the decoded record equals that of the file's first
    // pages read directly.
    PaperText fromRecord = PDFLineText::paperText(decoded, PaperText::Source::pdfkit, 3, false);
    // Both reads use the page limit 3, so the record and the direct read cover the same pages.
    PaperText direct = PDFKitText::paperText(path, 3, false);
    EXPECT_EQ(fromRecord.paragraphs, direct.paragraphs);
}

}  // namespace
