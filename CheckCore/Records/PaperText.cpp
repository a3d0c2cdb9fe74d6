#include "CheckCore/Records/PaperText.h"

#include <functional>

#include "ReferenceHealth/Support/RecordFields.h"

namespace CheckCore {

std::size_t hashValue(Paragraph::Kind kind) noexcept { return std::hash<std::string_view>{}(Support::rawValue(kind)); }

std::size_t hashValue(PaperText::Source source) noexcept {
    return std::hash<std::string_view>{}(Support::rawValue(source));
}

namespace {

constexpr auto paragraphFields =
    Support::recordFields("Paragraph", Support::NestedErrors::atKey, Support::field("index", &Paragraph::index),
                          Support::field("page", &Paragraph::page), Support::field("kind", &Paragraph::kind),
                          Support::field("text", &Paragraph::text), Support::field("section", &Paragraph::section));

constexpr auto paperTextFields = Support::recordFields(
    "PaperText", Support::NestedErrors::atKey, Support::field("source", &PaperText::source),
    Support::field("pageCount", &PaperText::pageCount), Support::field("paragraphs", &PaperText::paragraphs),
    Support::field("unreadable", &PaperText::unreadable));

}  // namespace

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

bool Paragraph::operator==(const Paragraph& o) const { return paragraphFields.equal(*this, o); }
std::size_t Paragraph::hash() const { return paragraphFields.hash(*this); }
Support::Json Paragraph::toJSON() const { return paragraphFields.toJSON(*this); }
Paragraph Paragraph::fromJSON(const Support::Json& json) { return paragraphFields.fromJSON(json); }

// PaperText

std::vector<Paragraph> PaperText::evidenceParagraphs() const { return Paragraph::searchable(paragraphs); }

Support::Json PaperText::toJSON() const { return paperTextFields.toJSON(*this); }
PaperText PaperText::fromJSON(const Support::Json& json) { return paperTextFields.fromJSON(json); }

}  // namespace CheckCore
