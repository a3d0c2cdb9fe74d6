// Reference lists of real PDFs cut into items: the biblatex examples that
// Debian's texlive-bibtex-extra ships, one bibliography set in the numeric,
// alphabetic and author-year styles (scripts/install-deps --test installs
// the package; the tests skip without it).
#include <gtest/gtest.h>

#include <filesystem>

#include "CheckCore/PDFLines/PDFKitText.h"
#include "CheckCore/PDFLines/PDFLineText.h"
#include "ReferenceHealth/ReferenceSplitter/ReferenceSplitter.h"

using namespace CheckCore;
using ReferenceHealth::ReferenceItem;
using ReferenceHealth::ReferenceSplitter;
using Style = ReferenceSplitter::Style;

namespace {

const std::string examples = "/usr/share/doc/texlive-doc/latex/biblatex/examples/";

std::optional<ReferenceSplitter::Result> split(const std::string& name) {
    const std::string path = examples + name;
    if (!std::filesystem::exists(path)) return std::nullopt;
    const PDFLines lines = PDFKitText::lines(path, 150, false);
    EXPECT_FALSE(lines.unreadable) << name;
    const auto [fragments, pages] = PDFLineText::fragments(lines, 150);
    return ReferenceSplitter::references(fragments, pages);
}

const ReferenceItem* find(const ReferenceSplitter::Result& r, const std::string& key) {
    for (const ReferenceItem& item : r.items)
        if (item.key == key) return &item;
    return nullptr;
}

bool endsInPageNumber(const std::string& raw) {
    const std::size_t blank = raw.rfind(' ');
    const std::string last = raw.substr(blank == std::string::npos ? 0 : blank + 1);
    return !last.empty() && last.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

TEST(RealReferenceLists, NumericStyle) {
    auto r = split("30-style-numeric-biber.pdf");
    if (!r) GTEST_SKIP() << examples << " is not installed (texlive-bibtex-extra)";
    EXPECT_TRUE(r->headingFound);
    EXPECT_EQ(r->styles, (std::vector<Style>{Style::numbered}));
    std::vector<std::string> keys;
    for (const ReferenceItem& item : r->items) keys.push_back(item.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]", "[8]", "[9]"}));
    // Words hyphenated at line ends come back whole.
    EXPECT_NE(find(*r, "[2]")->raw->find("Gromov invariants for holomorphic maps"), std::string::npos);
    EXPECT_NE(find(*r, "[4]")->raw->find("(Aspenäsgarden, Lerum"), std::string::npos);
    EXPECT_TRUE(find(*r, "[9]")->raw->ends_with("Berlin: Spinger, 2004.")) << *find(*r, "[9]")->raw;
}

TEST(RealReferenceLists, AlphabeticStyle) {
    auto r = split("40-style-alphabetic-biber.pdf");
    if (!r) GTEST_SKIP() << examples << " is not installed (texlive-bibtex-extra)";
    EXPECT_EQ(r->styles, (std::vector<Style>{Style::numbered}));
    // 86 entries; the two whose labels are shorthands without a year ([KpV],
    // [KU]) are not recognised as labels and stay inside their neighbours.
    EXPECT_EQ(r->items.size(), 84u);
    for (const std::string key : {"[11]", "[Alm+98]", "[BL04a]", "[BL04b]", "[Knu86d]", "[vGen09a]", "[WS10]"})
        EXPECT_TRUE(find(*r, key)) << key;
    // A DOI broken after a hyphen is rejoined.
    const ReferenceItem* sr98 = find(*r, "[SR98]");
    ASSERT_TRUE(sr98);
    EXPECT_EQ(sr98->doi, "10.1002/(sici)1096-987x(199803)19:4<377::aid-jcc1>3.0.co;2-p");
    EXPECT_NE(sr98->raw->find("doi: 10.1002/(SICI)1096-987X(199803)"), std::string::npos);
}

TEST(RealReferenceLists, AuthorYearStyle) {
    auto r = split("50-style-authoryear-biber.pdf");
    if (!r) GTEST_SKIP() << examples << " is not installed (texlive-bibtex-extra)";
    EXPECT_TRUE(r->headingFound);
    EXPECT_EQ(r->styles, (std::vector<Style>{Style::hangingIndent}));
    ASSERT_EQ(r->items.size(), 86u);
    EXPECT_EQ(r->items.front().key, "ref-1");
    EXPECT_EQ(r->items.back().key, "ref-86");
    EXPECT_TRUE(r->items.front().raw->starts_with("Almendro, José L. et al. (1998)."));
    EXPECT_EQ(*r->items[3].raw, "— (1907). De Anima. Ed. by Robert Drew Hicks. Cambridge: Cambridge University Press.");
    // The page numbers below the list (LaTeX sets them just above the
    // bottom tenth of an A4 page) stay out of the items.
    for (const ReferenceItem& item : r->items) EXPECT_FALSE(endsInPageNumber(*item.raw)) << *item.raw;
    int dois = 0;
    for (const ReferenceItem& item : r->items) {
        if (item.raw->starts_with("Kastenholz")) {
            EXPECT_EQ(item.doi, "10.1063/1.2172593");
            ++dois;
        }
        if (item.raw->starts_with("Sigfridsson")) {
            EXPECT_EQ(item.doi, "10.1002/(sici)1096-987x(199803)19:4<377::aid-jcc1>3.0.co;2-p");
            ++dois;
        }
    }
    EXPECT_EQ(dois, 2);
}

TEST(RealReferenceLists, SeveralListsInOneDocument) {
    // One reference list per section, each numbered from 1.
    auto r = split("10-references-per-section-biber.pdf");
    if (!r) GTEST_SKIP() << examples << " is not installed (texlive-bibtex-extra)";
    EXPECT_EQ(r->styles, (std::vector<Style>{Style::numbered, Style::numbered, Style::numbered}));
    std::vector<std::string> keys;
    for (const ReferenceItem& item : r->items) keys.push_back(item.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"[1]", "[2]", "[3]", "[4]", "[1]#2", "[2]#2", "[3]#2", "[4]#2", "[1]#3",
                                              "[2]#3", "[3]#3", "[4]#3"}));
}
