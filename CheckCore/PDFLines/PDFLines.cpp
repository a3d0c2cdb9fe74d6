#include "CheckCore/PDFLines/PDFLines.h"

#include "ReferenceHealth/Support/RecordFields.h"

namespace CheckCore {

namespace {

// Numbers that are not finite name only their key in the failure.
using Support::NumberNamedByKey;

constexpr auto runFields =
    Support::recordFields("Run", Support::NestedErrors::asIs, Support::field("text", &PDFLines::Run::text),
                          Support::field("size", &PDFLines::Run::size, NumberNamedByKey{}));

// Listed from the last member to the first: a line has always been read in
// that order, so of several bad members the last one is reported. `exact`
// is measured when a line is read and never encoded; it takes part in
// equality only (see Line::operator==).
constexpr auto lineFields = Support::recordFields(
    "Line", Support::NestedErrors::asIs, Support::field("runs", &PDFLines::Line::runs),
    Support::field("size", &PDFLines::Line::size, NumberNamedByKey{}),
    Support::field("h", &PDFLines::Line::h, NumberNamedByKey{}),
    Support::field("w", &PDFLines::Line::w, NumberNamedByKey{}),
    Support::field("y", &PDFLines::Line::y, NumberNamedByKey{}),
    Support::field("x", &PDFLines::Line::x, NumberNamedByKey{}), Support::field("text", &PDFLines::Line::text));

constexpr auto pageFields = Support::recordFields(
    "Page", Support::NestedErrors::asIs, Support::field("page", &PDFLines::Page::page),
    Support::field("width", &PDFLines::Page::width, NumberNamedByKey{}),
    Support::field("height", &PDFLines::Page::height, NumberNamedByKey{}),
    Support::field("x", &PDFLines::Page::x, NumberNamedByKey{}),
    Support::field("y", &PDFLines::Page::y, NumberNamedByKey{}), Support::field("lines", &PDFLines::Page::lines));

constexpr auto pdfLinesFields = Support::recordFields(
    "PDFLines", Support::NestedErrors::asIs, Support::field("pageCount", &PDFLines::pageCount),
    Support::field("pages", &PDFLines::pages), Support::field("title", &PDFLines::title),
    Support::field("subject", &PDFLines::subject), Support::field("unreadable", &PDFLines::unreadable));

}  // namespace

PDFLines::Box PDFLines::Box::of(double x, double y, double w, double h) {
    return Box{x, x + w, y, y + h, y + h * 0.5, w};
}

// Run

bool PDFLines::Run::operator==(const Run& o) const { return runFields.equal(*this, o); }
Support::Json PDFLines::Run::toJSON() const { return runFields.toJSON(*this); }
PDFLines::Run PDFLines::Run::fromJSON(const Support::Json& json) { return runFields.fromJSON(json); }

// Line

bool PDFLines::Line::operator==(const Line& o) const { return lineFields.equal(*this, o) && exact == o.exact; }

Support::Json PDFLines::Line::toJSON() const { return lineFields.toJSON(*this); }
PDFLines::Line PDFLines::Line::fromJSON(const Support::Json& json) { return lineFields.fromJSON(json); }

// Page

bool PDFLines::Page::operator==(const Page& o) const { return pageFields.equal(*this, o); }
Support::Json PDFLines::Page::toJSON() const { return pageFields.toJSON(*this); }
PDFLines::Page PDFLines::Page::fromJSON(const Support::Json& json) { return pageFields.fromJSON(json); }

// PDFLines

bool PDFLines::operator==(const PDFLines& o) const { return pdfLinesFields.equal(*this, o); }
Support::Json PDFLines::toJSON() const { return pdfLinesFields.toJSON(*this); }
PDFLines PDFLines::fromJSON(const Support::Json& json) { return pdfLinesFields.fromJSON(json); }

std::string PDFLines::jsonData() const { return Support::dumpJson(toJSON()); }

PDFLines PDFLines::fromJSONData(std::string_view data) { return fromJSON(Support::parseJson(data)); }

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
