#include "CheckCore/PDFLines/PDFLines.h"

#include "ReferenceHealth/Support/Hash.h"

namespace CheckCore {

using Support::fieldEqual;
using Support::finiteNumber;

PDFLines::Box PDFLines::Box::of(double x, double y, double w, double h) {
    return Box{x, x + w, y, y + h, y + h * 0.5, w};
}

// Run

bool PDFLines::Run::operator==(const Run& o) const { return fieldEqual(text, o.text) && size == o.size; }

Support::Json PDFLines::Run::toJSON() const {
    Support::Json j = Support::Json::object();
    j["text"] = text;
    j["size"] = finiteNumber(size, "size");
    return j;
}

PDFLines::Run PDFLines::Run::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "Run");
    return Run{r.string("text"), r.number("size")};
}

// Line

bool PDFLines::Line::operator==(const Line& o) const {
    return fieldEqual(text, o.text) && x == o.x && y == o.y && w == o.w && h == o.h && size == o.size &&
           fieldEqual(runs, o.runs) && exact == o.exact;
}

Support::Json PDFLines::Line::toJSON() const {
    Support::Json j = Support::Json::object();
    j["text"] = text;
    j["x"] = finiteNumber(x, "x");
    j["y"] = finiteNumber(y, "y");
    j["w"] = finiteNumber(w, "w");
    j["h"] = finiteNumber(h, "h");
    j["size"] = finiteNumber(size, "size");
    if (runs) {
        j["runs"] = Support::jsonArray(*runs);
    }
    return j;
}

PDFLines::Line PDFLines::Line::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "Line");
    return Line(r.string("text"), r.number("x"), r.number("y"), r.number("w"), r.number("h"), r.number("size"),
                r.optionalList<Run>("runs", Run::fromJSON));
}

// Page

bool PDFLines::Page::operator==(const Page& o) const {
    return page == o.page && width == o.width && height == o.height && x == o.x && y == o.y && lines == o.lines;
}

Support::Json PDFLines::Page::toJSON() const {
    Support::Json j = Support::Json::object();
    j["page"] = page;
    j["width"] = finiteNumber(width, "width");
    j["height"] = finiteNumber(height, "height");
    if (x) j["x"] = finiteNumber(*x, "x");
    if (y) j["y"] = finiteNumber(*y, "y");
    j["lines"] = Support::jsonArray(lines);
    return j;
}

PDFLines::Page PDFLines::Page::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "Page");
    Page p;
    p.page = r.integer("page");
    p.width = r.number("width");
    p.height = r.number("height");
    p.x = r.optionalNumber("x");
    p.y = r.optionalNumber("y");
    p.lines = r.list<Line>("lines", Line::fromJSON);
    return p;
}

// PDFLines

bool PDFLines::operator==(const PDFLines& o) const {
    return pageCount == o.pageCount && pages == o.pages && fieldEqual(title, o.title) &&
           fieldEqual(subject, o.subject) && fieldEqual(unreadable, o.unreadable);
}

Support::Json PDFLines::toJSON() const {
    Support::Json j = Support::Json::object();
    j["pageCount"] = pageCount;
    j["pages"] = Support::jsonArray(pages);
    Support::putOptional(j, "title", title);
    Support::putOptional(j, "subject", subject);
    Support::putOptional(j, "unreadable", unreadable);
    return j;
}

PDFLines PDFLines::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "PDFLines");
    PDFLines v;
    v.pageCount = r.integer("pageCount");
    v.pages = r.list<Page>("pages", Page::fromJSON);
    v.title = r.optionalString("title");
    v.subject = r.optionalString("subject");
    v.unreadable = r.optionalString("unreadable");
    return v;
}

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
