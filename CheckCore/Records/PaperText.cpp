#include "CheckCore/Records/PaperText.h"

#include <functional>

#include "CheckCore/Records/NestedDecoding.h"
#include "ReferenceHealth/Support/Hash.h"

namespace CheckCore {

using Support::fieldEqual;

std::size_t hashValue(Paragraph::Kind kind) noexcept {
    return std::hash<std::string_view>{}(Support::rawValue(kind));
}

std::size_t hashValue(PaperText::Source source) noexcept {
    return std::hash<std::string_view>{}(Support::rawValue(source));
}

// Paragraph

std::vector<Paragraph> Paragraph::searchable(const std::vector<Paragraph>& paragraphs) {
    std::vector<Paragraph> out;
    for (const Paragraph& p : paragraphs) {
        if (p.kind == Kind::heading || p.kind == Kind::reference) continue;
        if (p.text.empty()) continue;
        out.push_back(p);
    }
    return out;
}

bool Paragraph::operator==(const Paragraph& o) const {
    return fieldEqual(index, o.index) && fieldEqual(page, o.page) && kind == o.kind && fieldEqual(text, o.text) &&
           fieldEqual(section, o.section);
}

std::size_t Paragraph::hash() const {
    Support::Hasher h;
    h.add(index);
    h.add(page);
    h.combine(hashValue(kind));
    h.add(text);
    h.add(section);
    return h.value();
}

Support::Json Paragraph::toJSON() const {
    Support::Json j = Support::Json::object();
    j["index"] = index;
    j["page"] = page;
    j["kind"] = Support::rawValueJSON(kind);
    j["text"] = text;
    Support::putOptional(j, "section", section);
    return j;
}

Paragraph Paragraph::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "Paragraph");
    Paragraph p;
    p.index = r.integer("index");
    p.page = r.integer("page");
    p.kind = Support::rawValueFromJSON<Kind>(r.require("kind"), r.where("kind"));
    p.text = r.string("text");
    p.section = r.optionalString("section");
    return p;
}

// PaperText

std::vector<Paragraph> PaperText::evidenceParagraphs() const { return Paragraph::searchable(paragraphs); }

Support::Json PaperText::toJSON() const {
    Support::Json j = Support::Json::object();
    j["source"] = Support::rawValueJSON(source);
    j["pageCount"] = pageCount;
    j["paragraphs"] = Support::jsonArray(paragraphs);
    Support::putOptional(j, "unreadable", unreadable);
    return j;
}

PaperText PaperText::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "PaperText");
    PaperText t;
    t.source = Support::rawValueFromJSON<Source>(r.require("source"), r.where("source"));
    t.pageCount = r.integer("pageCount");
    t.paragraphs = r.list<Paragraph>("paragraphs", nestedAt(r, "paragraphs", Paragraph::fromJSON));
    t.unreadable = r.optionalString("unreadable");
    return t;
}

}  // namespace CheckCore
