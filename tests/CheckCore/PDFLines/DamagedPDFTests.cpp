// Damaged and hostile PDF files read with bounded work: link destinations
// inside a broken object stream, a page whose drawing never ends, and page
// trees whose counts say something other than their kids.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "CheckCore/PDFLines/PDFKitText.h"
#include "TestPDF.h"
#include "tests/Support/ProbeRunner.h"

using namespace CheckCore;
using namespace std::chrono_literals;

namespace {

const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

std::string ref(std::size_t number) { return std::to_string(number) + " 0 R"; }

std::string stream(const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string page(std::size_t parent, std::size_t fontObject, std::size_t contents, const std::string& extra = "") {
    return "<< /Type /Page /Parent " + ref(parent) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
           ref(fontObject) + " >> >> /Contents " + ref(contents) + extra + " >>";
}

// A file whose objects numbered in `packed` sit in one object stream (in
// that order) and the others at top level, with a cross-reference stream.
// objects[i] is the body of object i+1 (unused for packed ones).
std::string packedFile(const std::vector<std::string>& objects, const std::vector<std::size_t>& packed,
                       std::size_t root) {
    std::string header, body;
    for (std::size_t n : packed) {
        header += std::to_string(n) + " " + std::to_string(body.size()) + " ";
        body += objects[n - 1] + "\n";
    }
    header += "\n";
    const std::size_t objStm = objects.size() + 1, xrefStm = objects.size() + 2;
    std::vector<std::size_t> offsets(xrefStm + 1, 0), index(xrefStm + 1, 0);
    std::vector<bool> inStream(xrefStm + 1, false);
    for (std::size_t i = 0; i < packed.size(); ++i) inStream[packed[i]] = true, index[packed[i]] = i;

    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    auto put = [&](std::size_t n, const std::string& text) {
        offsets[n] = out.size();
        out += std::to_string(n) + " 0 obj\n" + text + "\nendobj\n";
    };
    for (std::size_t n = 1; n <= objects.size(); ++n)
        if (!inStream[n]) put(n, objects[n - 1]);
    put(objStm, stream("/Type /ObjStm /N " + std::to_string(packed.size()) + " /First " + std::to_string(header.size()),
                       header + body));
    offsets[xrefStm] = out.size();
    // Rows of 1 + 4 + 2 bytes: type, offset or object stream, generation or index.
    std::string rows;
    auto row = [&](int type, std::size_t a, std::size_t b) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((a >> shift) & 0xFF);
        rows += static_cast<char>((b >> 8) & 0xFF);
        rows += static_cast<char>(b & 0xFF);
    };
    row(0, 0, 0xFFFF);
    for (std::size_t n = 1; n <= xrefStm; ++n) {
        if (inStream[n])
            row(2, objStm, index[n]);
        else
            row(1, offsets[n], 0);
    }
    out += std::to_string(xrefStm) + " 0 obj\n" +
           stream("/Type /XRef /Size " + std::to_string(xrefStm + 1) + " /W [1 4 2] /Root " + ref(root), rows) +
           "\nendobj\nstartxref\n" + std::to_string(offsets[xrefStm]) + "\n%%EOF\n";
    return out;
}

std::string pageText(int page, int line) {
    return "Words of page " + std::to_string(page) + " line " + std::to_string(line);
}

// Enough lines of body text to count as a text layer, under `first`.
std::string textPage(const std::string& first) {
    std::string content = TestPDF::text(72, 700, first);
    for (int i = 1; i < 9; ++i) content += TestPDF::text(72, 700 - 12 * i, "plain words of an ordinary body line");
    return content;
}

// 40 pages of ten lines, each page with 100 links to named destinations.
// The destinations and the name tree share one object stream in which one
// early object is broken, so every destination looked up makes the library
// parse the stream again: following the links takes far longer than the
// default time budget, reading the text a fraction of a second.
std::string brokenLinkTargets() {
    const int pages = 40, links = 100;
    std::vector<std::string> objects{"", "", font};
    std::vector<std::size_t> packed;
    std::vector<std::pair<std::string, std::size_t>> names;
    std::string kids;
    auto add = [&](std::string body) {
        objects.push_back(std::move(body));
        return objects.size();
    };
    for (int p = 1; p <= pages; ++p) {
        std::string content;
        for (int i = 0; i < 10; ++i) content += TestPDF::text(72, 700 - 12 * i, pageText(p, i));
        std::size_t contents = add(stream("", content));
        std::string annots;
        for (int l = 0; l < links; ++l) {
            std::string name = "d" + std::to_string(p) + "." + std::to_string(l);
            names.emplace_back(name, 0);
            annots += ref(add("<< /Type /Annot /Subtype /Link /Rect [72 " + std::to_string(700 - 12 * l) + " 200 " +
                              std::to_string(710 - 12 * l) + "] /Dest (" + name + ") >>")) +
                      " ";
        }
        std::size_t pageObject = add(page(2, 3, contents, " /Annots [" + annots + "]"));
        kids += ref(pageObject) + " ";
        for (int l = 0; l < links; ++l) {
            std::size_t dest = add("[" + ref(pageObject) + " /XYZ 0 " + std::to_string(700 - 12 * l) + " 0]");
            names[static_cast<std::size_t>((p - 1) * links + l)].second = dest;
            packed.push_back(dest);
        }
    }
    std::sort(names.begin(), names.end());
    std::string tree;
    for (const auto& [name, dest] : names) tree += "(" + name + ") " + ref(dest) + " ";
    std::size_t dests = add("<< /Names [" + tree + "] >>");
    packed.insert(packed.begin(), dests);
    objects[packed[packed.size() / 10] - 1] = "<< /Broken [ 1 2 >> ]]]";
    objects[0] = "<< /Type /Catalog /Pages 2 0 R /Names << /Dests " + ref(dests) + " >> >>";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return packedFile(objects, packed, 1);
}

TEST(DamagedPDF, BrokenObjectStreamBehindLinksDoesNotSlowReading) {
    TestSupport::TempFolder dir("quorlat-pdf");
    const std::string path = (dir / "links.pdf").string();
    TestPDF::save(path, brokenLinkTargets());

    // Text needs no link targets: the default budget is ample.
    PDFLines v = PDFKitText::lines(path, 150, false);
    ASSERT_FALSE(v.unreadable) << *v.unreadable;
    EXPECT_EQ(v.pageCount, 40);
    ASSERT_EQ(v.pages.size(), 40u);
    for (const PDFLines::Page& p : v.pages) {
        ASSERT_EQ(p.lines.size(), 10u);
        EXPECT_EQ(p.lines[9].text, pageText(static_cast<int>(p.page), 9));
    }
    PaperText t = PDFKitText::paperText(path, 150, false);
    EXPECT_FALSE(t.unreadable);
    EXPECT_FALSE(t.paragraphs.empty());
}

// A page that draws a form which draws the next form twice, forty forms
// deep: 2^40 drawings, which no reader finishes.
std::string endlessDrawing() {
    const int depth = 40;
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "", font};
    auto add = [&](std::string body) {
        objects.push_back(std::move(body));
        return objects.size();
    };
    std::size_t form = add(stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", "0 0 m 1 1 l S"));
    for (int i = 1; i < depth; ++i)
        form = add(stream(
            "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /Y " + ref(form) + " >> >>",
            "/Y Do /Y Do"));
    std::size_t first = add(stream("", TestPDF::text(72, 700, "A page that reads at once")));
    std::size_t drawing = add(stream("", TestPDF::text(72, 700, "A page that never ends") + "/Y Do\n"));
    std::size_t page1 = add(page(2, 3, first));
    std::size_t page2 =
        add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
            "/XObject << /Y " +
            ref(form) + " >> >> /Contents " + ref(drawing) + " >>");
    objects[1] = "<< /Type /Pages /Kids [" + ref(page1) + " " + ref(page2) + "] /Count 2 >>";
    return TestPDF::file(objects, 1);
}

TEST(DamagedPDF, ADocumentOverItsTimeBudgetIsUnreadableAndTheNextOneReads) {
    TestSupport::TempFolder dir("quorlat-pdf");
    TestPDF::save(dir / "endless.pdf", endlessDrawing());
    TestPDF::Document plain;
    plain.pages.push_back(TestPDF::Page{textPage("Plain words on a page")});
    TestPDF::save(dir / "plain.pdf", TestPDF::write(plain));

    struct Case {
        const char* name;
        std::chrono::milliseconds budget;
        std::int64_t pageCount;
    };
    // The endless page is stopped in the middle of its drawing; a budget of
    // nothing is spent before the first page.
    const std::vector<Case> cases{{"endless.pdf", 300ms, 2}, {"plain.pdf", 0ms, 1}};
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        PDFLines v = PDFKitText::lines(path, 150, false, c.budget);
        EXPECT_EQ(v.unreadable, PDFKitText::tookTooLong) << c.name;
        EXPECT_EQ(v.pageCount, c.pageCount) << c.name;
        EXPECT_TRUE(v.pages.empty()) << c.name;
        EXPECT_FALSE(v.probe()) << c.name;
        EXPECT_EQ(PDFLines::fromJSONData(v.jsonData()), v) << c.name;
        PaperText t = PDFKitText::paperText(path, 150, false, c.budget);
        EXPECT_EQ(t.unreadable, PDFKitText::tookTooLong) << c.name;
        EXPECT_EQ(t.pageCount, c.pageCount) << c.name;
        EXPECT_TRUE(t.paragraphs.empty()) << c.name;
        EXPECT_FALSE(PDFKitText::probe(path, c.budget)) << c.name;
    }

    // Each document has its own budget: the pages before the endless one,
    // and a plain file read afterwards, come out whole.
    PDFLines firstPage = PDFKitText::lines((dir / "endless.pdf").string(), 1, false, 10s);
    ASSERT_FALSE(firstPage.unreadable);
    ASSERT_EQ(firstPage.pages.size(), 1u);
    EXPECT_EQ(firstPage.pages[0].lines[0].text, "A page that reads at once");
    PaperText after = PDFKitText::paperText((dir / "plain.pdf").string(), 150, false);
    EXPECT_FALSE(after.unreadable);
    EXPECT_FALSE(after.paragraphs.empty());
}

// A file with pages 1 to `pages` (object 2k+2, its text starting "Text of
// page k", drawn by object 2k+3), the page tree's root as object 2 with the given body, and
// further objects from number 2 * pages + 4 on.
std::string pageTree(int pages, const std::string& root, const std::vector<std::string>& more = {}) {
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", root, font};
    for (int k = 1; k <= pages; ++k) {
        objects.push_back(page(2, 3, static_cast<std::size_t>(2 * k + 3)));
        objects.push_back(stream("", textPage("Text of page " + std::to_string(k))));
    }
    objects.insert(objects.end(), more.begin(), more.end());
    return TestPDF::file(objects, 1);
}

TEST(DamagedPDF, PageTreesAreReadByTheirKidsWhateverTheyCount) {
    struct Case {
        const char* name;
        std::string file;
        std::int64_t pageCount;
        std::vector<std::pair<std::int64_t, int>> pages;  // page number, the page it shows
    };
    const std::vector<Case> cases{
        {"a count beyond 32 bits", pageTree(1, "<< /Type /Pages /Kids [4 0 R] /Count 999999999999 >>"), 1, {{1, 1}}},
        {"a negative count", pageTree(2, "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count -5 >>"), 2, {{1, 1}, {2, 2}}},
        {"a count below the kids",
         pageTree(3, "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 1 >>"),
         3,
         {{1, 1}, {2, 2}, {3, 3}}},
        {"nested nodes with wrong counts",
         pageTree(3, "<< /Type /Pages /Kids [10 0 R 8 0 R] /Count 2 >>",
                  {"<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 6 0 R] /Count 4000000000 >>"}),
         3,
         {{1, 1}, {2, 2}, {3, 3}}},
        {"untyped nodes", pageTree(2, "<< /Kids [8 0 R] >>", {"<< /Kids [4 0 R 6 0 R] >>"}), 2, {{1, 1}, {2, 2}}},
        {"a node that loops back to the root",
         pageTree(2, "<< /Type /Pages /Kids [4 0 R 8 0 R] /Count 3 >>",
                  {"<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 2 0 R 8 0 R] /Count 1 >>"}),
         2,
         {{1, 1}, {2, 2}}},
        // A reference to a missing object holds its page's place; a null is no page.
        {"kids that are no pages",
         pageTree(2, "<< /Type /Pages /Kids [null 4 0 R 42 0 R 6 0 R] /Count 4 >>"),
         3,
         {{1, 1}, {3, 2}}},
    };
    TestSupport::TempFolder dir("quorlat-pdf");
    for (const Case& c : cases) {
        const std::string path = (dir / "tree.pdf").string();
        TestPDF::save(path, c.file);
        PDFLines v = PDFKitText::lines(path, 150, false);
        EXPECT_FALSE(v.unreadable) << c.name;
        EXPECT_EQ(v.pageCount, c.pageCount) << c.name;
        std::vector<std::pair<std::int64_t, int>> got;
        for (const PDFLines::Page& p : v.pages) {
            ASSERT_FALSE(p.lines.empty()) << c.name;
            got.emplace_back(p.page, std::stoi(p.lines[0].text.substr(std::string("Text of page ").size())));
        }
        EXPECT_EQ(got, c.pages) << c.name;
        PaperText t = PDFKitText::paperText(path, 150, false);
        EXPECT_FALSE(t.unreadable) << c.name << ": pages with text have a text layer";
        EXPECT_EQ(t.pageCount, c.pageCount) << c.name;
    }
}

TEST(DamagedPDF, APageLimitBeyondAnAbsurdCountReadsThePagesThatExist) {
    TestSupport::TempFolder dir("quorlat-pdf");
    const std::string path = (dir / "absurd.pdf").string();
    TestPDF::save(path, pageTree(2, "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2147483647 >>"));
    ProbeRunner::Result r =
        ProbeRunner::run(ProbeRunner::probePath() + " pdf-lines '" + path + "' --max-pages 1000000 2>/dev/null");
    ASSERT_EQ(r.status, 0);
    PDFLines v = PDFLines::fromJSONData(r.out);
    EXPECT_EQ(v.pageCount, 2);
    EXPECT_EQ(v.pages.size(), 2u);
}

}  // namespace
