// A run's PDFs are laid out page by page once: the folder probe keeps the
// first pages it laid out, and the later read of a cited file's text takes
// them instead of laying them out again, with the same text as a read from
// scratch.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CheckCore/PDFLines/FolderTextProvider.h"
#include "CheckCore/PDFLines/LaidOutPages.h"
#include "CheckCore/PDFLines/PDFKitText.h"
#include "tests/CheckCore/PDFLines/TestPDF.h"

using namespace CheckCore;
namespace fs = std::filesystem;

namespace {

// Layouts seen through the document's page observer, by file and page.
std::mutex layoutLock;
std::map<std::pair<std::string, int>, int> layouts;

void countLayout(const std::string& path, int index) {
    std::lock_guard guard(layoutLock);
    ++layouts[{path, index}];
}

struct CountingLayouts {
    CountingLayouts() {
        layouts.clear();
        PDF::Document::observePages(countLayout);
    }
    ~CountingLayouts() { PDF::Document::observePages(nullptr); }
};

// Pages of twenty lines each, every page's lines its own, with a heading
// that continues a paragraph over the page break on the later pages.
std::string paperPDF(int pages) {
    TestPDF::Document doc;
    for (int p = 0; p < pages; ++p) {
        std::string content = TestPDF::text(72, 740, "Section " + std::to_string(p + 1), 14);
        for (int i = 0; i < 20; ++i)
            content += TestPDF::text(72, 700 - 12 * i,
                                     "Page " + std::to_string(p + 1) + " line " + std::to_string(i) +
                                         " tells how the measured discharge of the river rose");
        doc.pages.push_back(TestPDF::Page{content});
    }
    return TestPDF::write(doc);
}

Reference byKey(std::string key) {
    Reference r;
    r.key = std::move(key);
    return r;
}

void expectSameText(const PaperText& got, const PaperText& expected) {
    EXPECT_EQ(got.source, expected.source);
    EXPECT_EQ(got.pageCount, expected.pageCount);
    EXPECT_EQ(got.unreadable, expected.unreadable);
    EXPECT_EQ(got.paragraphs, expected.paragraphs);
}

}  // namespace

TEST(LaidOutPages, ProbedFolderThenCitedTextsLayOutEveryPageOnce) {
    TestSupport::TempFolder tmp("quorlat-pdf");
    const fs::path folder = tmp / "papers";
    fs::create_directories(folder);
    // One page (fewer than the probe reads), two (all of them), five (the
    // text reads more than the probe kept).
    const std::map<std::string, int> pageCounts{{"one", 1}, {"two", 2}, {"five", 5}, {"uncited", 3}};
    for (const auto& [key, pages] : pageCounts) TestPDF::save(folder / (key + ".pdf"), paperPDF(pages));

    std::map<std::string, PaperText> fromScratch;
    for (const auto& [key, pages] : pageCounts)
        fromScratch[key] =
            PDFKitText::paperText((folder / (key + ".pdf")).string(), FolderTextProvider::maxPages, false);

    std::map<std::string, PaperText> read;
    std::size_t keptAfterProbe = 0;
    {
        CountingLayouts counting;
        auto laidOut = std::make_shared<LaidOutPages>();
        PDFFolderIndex index(folder, [&](const fs::path& pdf) {
            return PDFKitText::probe(pdf.string(), PDF::Document::defaultTimeBudget, laidOut.get());
        });
        keptAfterProbe = laidOut->size();
        FolderTextProvider provider(std::move(index), std::nullopt, std::nullopt, std::nullopt, true, laidOut);
        for (const char* key : {"one", "two", "five"}) {
            std::optional<PaperText> text = provider.text(byKey(key));
            ASSERT_TRUE(text) << key;
            read[key] = std::move(*text);
        }
        // The cited files' pages were handed out; the uncited one's stay.
        EXPECT_EQ(laidOut->size(), 1U);
    }
    EXPECT_EQ(keptAfterProbe, pageCounts.size());

    for (const char* key : {"one", "two", "five"}) {
        SCOPED_TRACE(key);
        ASSERT_FALSE(fromScratch[key].unreadable);
        expectSameText(read[key], fromScratch[key]);
    }
    // Every page of a cited file, and the probed pages of the uncited one,
    // laid out exactly once.
    std::map<std::pair<std::string, int>, int> expected;
    for (const auto& [key, pages] : pageCounts) {
        const int laid = key == "uncited" ? 2 : pages;
        for (int i = 0; i < laid; ++i) expected[{(folder / (key + ".pdf")).string(), i}] = 1;
    }
    EXPECT_EQ(layouts, expected);
}

TEST(LaidOutPages, KeptPagesGiveTheTextOfAFreshRead) {
    // Real documents of varied layout where the machine has them; the
    // generated paper otherwise.
    TestSupport::TempFolder tmp("quorlat-pdf");
    std::vector<fs::path> files{tmp / "made.pdf"};
    TestPDF::save(files.front(), paperPDF(4));
    for (const char* real :
         {"/usr/share/doc/texlive-doc/kpathsea/kpathsea.pdf", "/usr/share/doc/r-base-core/doc/NEWS.pdf"})
        if (fs::exists(real)) files.emplace_back(real);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        LaidOutPages laidOut;
        ASSERT_TRUE(PDFKitText::probe(file.string(), PDF::Document::defaultTimeBudget, &laidOut));
        LaidOutPages::Pages pages = laidOut.take(file);
        EXPECT_FALSE(pages.empty());
        EXPECT_TRUE(laidOut.take(file).empty());  // handed out once
        expectSameText(PDFKitText::paperText(file.string(), 6, pages), PDFKitText::paperText(file.string(), 6, false));
    }
}
