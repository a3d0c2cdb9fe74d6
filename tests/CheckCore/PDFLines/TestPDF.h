#pragma once
// Writes small PDF files for tests: pages with content streams drawn in the
// standard fonts (/F1 Helvetica, /F2 Times-Roman, /F3 Times-Bold) or in /F4,
// a Type 3 font of box glyphs named by their codes (/a27 ... /a122) as TeX
// writes its bitmap fonts, an optional crop box per page and Title/Subject
// metadata. Objects are laid out
// with a correct cross-reference table so readers need no repair.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace TestPDF {

struct Page {
    Page(std::string content = {}, double width = 612, double height = 792,
         std::optional<std::string> cropBox = std::nullopt)
        : content(std::move(content)), width(width), height(height), cropBox(std::move(cropBox)) {}
    std::string content;  // content stream operators
    double width = 612;
    double height = 792;
    std::optional<std::string> cropBox;  // "[x0 y0 x1 y1]"
};

struct Document {
    std::vector<Page> pages;
    std::optional<std::string> title;  // written as a literal string
    std::optional<std::string> subject;
};

// A text-showing operator sequence: one string at (x, y) in font /Fn at size.
inline std::string text(double x, double y, const std::string& s, double size = 10, int font = 1) {
    std::ostringstream o;
    o << "BT /F" << font << " " << size << " Tf " << x << " " << y << " Td (" << s << ") Tj ET\n";
    return o.str();
}

// A content stream that draws only a small grey image: a page without text.
inline std::string imageOnly() {
    return "q 200 0 0 200 100 400 cm BI /W 4 /H 4 /CS /G /BPC 8 ID " + std::string(16, '\x80') + " EI Q\n";
}

// A PDF file of the given object bodies (object i+1 is objects[i]) with a
// correct cross-reference table; `root` names the catalog's object number.
inline std::string file(const std::vector<std::string>& objects, std::size_t root,
                        std::optional<std::size_t> info = std::nullopt) {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " + std::to_string(root) + " 0 R";
    if (info) out += " /Info " + std::to_string(*info) + " 0 R";
    out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

inline std::string write(const Document& doc) {
    std::vector<std::string> objects;  // bodies, object i+1
    auto add = [&](std::string body) {
        objects.push_back(std::move(body));
        return objects.size();
    };
    std::size_t catalog = add("");  // filled below
    std::size_t pagesObj = add("");
    std::size_t f1 = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::size_t f2 = add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
    std::size_t f3 = add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>");
    std::size_t glyph = add("<< /Length 25 >>\nstream\n500 0 d0 0 0 400 600 re f\nendstream");
    std::string names, widths, procs;
    for (int code = 27; code <= 122; ++code) {
        names += " /a" + std::to_string(code);
        widths += " 500";
        procs += " /a" + std::to_string(code) + " " + std::to_string(glyph) + " 0 R";
    }
    std::size_t f4 = add(
        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 500 600]"
        " /Resources << >> /FirstChar 27 /LastChar 122 /Widths [" +
        widths + "] /Encoding << /Type /Encoding /Differences [27" + names + "] >> /CharProcs <<" + procs + " >> >>");
    std::vector<std::size_t> kids;
    for (const Page& p : doc.pages) {
        std::size_t stream =
            add("<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" + p.content + "\nendstream");
        std::ostringstream page;
        page << "<< /Type /Page /Parent " << pagesObj << " 0 R /MediaBox [0 0 " << p.width << " " << p.height << "]";
        if (p.cropBox) page << " /CropBox " << *p.cropBox;
        page << " /Resources << /Font << /F1 " << f1 << " 0 R /F2 " << f2 << " 0 R /F3 " << f3 << " 0 R /F4 " << f4
             << " 0 R >> >>";
        page << " /Contents " << stream << " 0 R >>";
        kids.push_back(add(page.str()));
    }
    objects[catalog - 1] = "<< /Type /Catalog /Pages " + std::to_string(pagesObj) + " 0 R >>";
    std::string k;
    for (std::size_t id : kids) k += std::to_string(id) + " 0 R ";
    objects[pagesObj - 1] = "<< /Type /Pages /Kids [" + k + "] /Count " + std::to_string(kids.size()) + " >>";
    std::optional<std::size_t> info;
    if (doc.title || doc.subject) {
        std::string body = "<<";
        if (doc.title) body += " /Title (" + *doc.title + ")";
        if (doc.subject) body += " /Subject (" + *doc.subject + ")";
        info = add(body + " >>");
    }
    return file(objects, catalog, info);
}

inline void save(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Runs a shell command; true on exit status 0.
inline bool run(const std::string& command) { return ProbeRunner::run(command + " >/dev/null 2>&1").status == 0; }

}  // namespace TestPDF

#include "CheckCore/Records/PaperText.h"

namespace CheckCore {
// Readable kinds in test failure messages.
inline void PrintTo(Paragraph::Kind kind, std::ostream* os) { *os << QuorlatSupport::rawValue(kind); }
inline void PrintTo(const Paragraph& p, std::ostream* os) {
    *os << "{" << p.index << ", page " << p.page << ", " << QuorlatSupport::rawValue(p.kind) << ", \"" << p.text
        << "\", " << (p.section ? "\"" + *p.section + "\"" : std::string("no section")) << "}";
}
}  // namespace CheckCore
