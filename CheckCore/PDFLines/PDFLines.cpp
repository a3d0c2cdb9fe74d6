/*
 * Converts a PDF's extracted text (pages, lines and runs with their geometry) to and from JSON,
 * compares such records, and derives a folder-index probe from it. Each record type has a field
 * table that pairs its JSON keys with its members; every toJSON, fromJSON and operator== below
 * only delegates to its type's table. Line equality also compares `exact`, which its table leaves
 * out. jsonData and fromJSONData wrap the PDFLines table in dumping and parsing JSON text.
 */
#include "CheckCore/PDFLines/PDFLines.h"

#include "CheckCore/PDFLines/JSONForms.h"
#include "QuorlatSupport/RecordFields.h"

namespace CheckCore {

namespace {

// Numbers that are not finite name only their key in the failure.
using QuorlatSupport::NumberNamedByKey;

constexpr auto runFields = QuorlatSupport::recordFields(
    "Run", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("text", &PDFLines::Run::text),
    QuorlatSupport::field("size", &PDFLines::Run::size, NumberNamedByKey{}));

// Listed from the last member to the first: a line has always been read in
// that order, so of several bad members the last one is reported. `exact`
// is measured when a line is read and never encoded; it takes part in
// equality only (see Line::operator==).
constexpr auto lineFields = QuorlatSupport::recordFields(
    "Line", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("runs", &PDFLines::Line::runs),
    QuorlatSupport::field("size", &PDFLines::Line::size, NumberNamedByKey{}),
    QuorlatSupport::field("h", &PDFLines::Line::h, NumberNamedByKey{}),
    QuorlatSupport::field("w", &PDFLines::Line::w, NumberNamedByKey{}),
    QuorlatSupport::field("y", &PDFLines::Line::y, NumberNamedByKey{}),
    QuorlatSupport::field("x", &PDFLines::Line::x, NumberNamedByKey{}),
    QuorlatSupport::field("text", &PDFLines::Line::text));

constexpr auto pageFields = QuorlatSupport::recordFields(
    "Page", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("page", &PDFLines::Page::page),
    QuorlatSupport::field("width", &PDFLines::Page::width, NumberNamedByKey{}),
    QuorlatSupport::field("height", &PDFLines::Page::height, NumberNamedByKey{}),
    QuorlatSupport::field("x", &PDFLines::Page::x, NumberNamedByKey{}),
    QuorlatSupport::field("y", &PDFLines::Page::y, NumberNamedByKey{}),
    QuorlatSupport::field("lines", &PDFLines::Page::lines));

constexpr auto pdfLinesFields = QuorlatSupport::recordFields(
    "PDFLines", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("pageCount", &PDFLines::pageCount),
    QuorlatSupport::field("pages", &PDFLines::pages), QuorlatSupport::field("title", &PDFLines::title),
    QuorlatSupport::field("subject", &PDFLines::subject), QuorlatSupport::field("unreadable", &PDFLines::unreadable));

}  // namespace

// Turns an origin and a size into edges. For example, of(10, 20, 30, 8) gives {10, 40, 20, 28, 24,
// 30}: the fifth value is the vertical middle, y plus half the height.
PDFLines::Box PDFLines::Box::of(double x, double y, double w, double h) {
    return Box{x, x + w, y, y + h, y + h * 0.5, w};
}

// Run

bool PDFLines::Run::operator==(const Run& o) const { return runFields.equal(*this, o); }
QuorlatSupport::Json toJSON(const PDFLines::Run& record) { return runFields.toJSON(record); }
PDFLines::Run fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<PDFLines::Run>) {
    return runFields.fromJSON(json);
}

// Line

bool PDFLines::Line::operator==(const Line& o) const { return lineFields.equal(*this, o) && exact == o.exact; }

QuorlatSupport::Json toJSON(const PDFLines::Line& record) { return lineFields.toJSON(record); }
PDFLines::Line fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<PDFLines::Line>) {
    return lineFields.fromJSON(json);
}

// Page

bool PDFLines::Page::operator==(const Page& o) const { return pageFields.equal(*this, o); }
QuorlatSupport::Json toJSON(const PDFLines::Page& record) { return pageFields.toJSON(record); }
PDFLines::Page fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<PDFLines::Page>) {
    return pageFields.fromJSON(json);
}

// PDFLines

bool PDFLines::operator==(const PDFLines& o) const { return pdfLinesFields.equal(*this, o); }
QuorlatSupport::Json toJSON(const PDFLines& record) { return pdfLinesFields.toJSON(record); }
PDFLines fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<PDFLines>) {
    return pdfLinesFields.fromJSON(json);
}

// Its output can be read back by fromJSONData, which parses the text and then decodes it through
// the same table.
std::string PDFLines::jsonData() const { return QuorlatSupport::dumpJson(toJSON(*this)); }

PDFLines PDFLines::fromJSONData(std::string_view data) {
    return QuorlatSupport::fromJSON<PDFLines>(QuorlatSupport::parseJson(data));
}

// Returns no probe only for these three `unreadable` reasons. Any other reason, or none, still
// yields a probe, even if it is built from few or no lines.
std::optional<PDFFolderIndex::Probe> PDFLines::probe() const {
    if (unreadable && (*unreadable == "cannot_open" || *unreadable == "encrypted" || *unreadable == "took_too_long"))
        return std::nullopt;
    std::string leading;
    for (const Page& p : pages) {
        // Only pages numbered below 3 contribute, whatever order `pages` holds them in.
        if (p.page >= 3) continue;
        for (std::size_t i = 0; i < p.lines.size(); ++i) {
            // Lines of one page are separated by newlines, and each page ends with one. For
            // example, pages with lines "a", "b" and then "c" give "a\nb\nc\n". A page without
            // lines adds a lone "\n".
            if (i > 0) leading += '\n';
            leading += p.lines[i].text;
        }
        leading += '\n';
    }
    // Subject and title are passed as stored and may be empty optionals.
    return PDFFolderIndex::Probe(std::move(leading), subject, title);
}

}  // namespace CheckCore
