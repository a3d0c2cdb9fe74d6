#include "CheckCore/PDFLines/PDFLines.h"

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

PDFLines::Box PDFLines::Box::of(double x, double y, double w, double h) {
    return Box{x, x + w, y, y + h, y + h * 0.5, w};
}

// Run

bool PDFLines::Run::operator==(const Run& o) const { return runFields.equal(*this, o); }
QuorlatSupport::Json PDFLines::Run::toJSON() const { return runFields.toJSON(*this); }
PDFLines::Run PDFLines::Run::fromJSON(const QuorlatSupport::Json& json) { return runFields.fromJSON(json); }

// Line

bool PDFLines::Line::operator==(const Line& o) const { return lineFields.equal(*this, o) && exact == o.exact; }

QuorlatSupport::Json PDFLines::Line::toJSON() const { return lineFields.toJSON(*this); }
PDFLines::Line PDFLines::Line::fromJSON(const QuorlatSupport::Json& json) { return lineFields.fromJSON(json); }

// Page

bool PDFLines::Page::operator==(const Page& o) const { return pageFields.equal(*this, o); }
QuorlatSupport::Json PDFLines::Page::toJSON() const { return pageFields.toJSON(*this); }
PDFLines::Page PDFLines::Page::fromJSON(const QuorlatSupport::Json& json) { return pageFields.fromJSON(json); }

// PDFLines

bool PDFLines::operator==(const PDFLines& o) const { return pdfLinesFields.equal(*this, o); }
QuorlatSupport::Json PDFLines::toJSON() const { return pdfLinesFields.toJSON(*this); }
PDFLines PDFLines::fromJSON(const QuorlatSupport::Json& json) { return pdfLinesFields.fromJSON(json); }

std::string PDFLines::jsonData() const { return QuorlatSupport::dumpJson(toJSON()); }

PDFLines PDFLines::fromJSONData(std::string_view data) { return fromJSON(QuorlatSupport::parseJson(data)); }

std::optional<PDFFolderIndex::Probe> PDFLines::probe() const {
    if (unreadable && (*unreadable == "cannot_open" || *unreadable == "encrypted" || *unreadable == "took_too_long"))
        return std::nullopt;
    std::string leading;
    for (const Page& p : pages) {
        if (p.page >= 3) continue;
        for (std::size_t i = 0; i < p.lines.size(); ++i) {
            if (i > 0) leading += '\n';
            leading += p.lines[i].text;
        }
        leading += '\n';
    }
    return PDFFolderIndex::Probe(std::move(leading), subject, title);
}

}  // namespace CheckCore
