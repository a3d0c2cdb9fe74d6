/*
 * Gives Paragraph and PaperText their equality, hashing and JSON forms through one field table
 * each, and narrows a list of paragraphs to the ones worth searching. Each table lists every
 * member once under its JSON key. Equal, hash, toJSON and fromJSON all go through that list, so a
 * member added to a table takes part in all four at once.
 */
#include "CheckCore/Records/PaperText.h"

#include <functional>

#include "CheckCore/Records/JSONForms.h"
#include "QuorlatSupport/RecordFields.h"

namespace CheckCore {

// Hashes the raw string of the kind, so the hash follows the written value rather than the
// enumerator's position.
std::size_t hashValue(Paragraph::Kind kind) noexcept {
    return std::hash<std::string_view>{}(QuorlatSupport::rawValue(kind));
}

std::size_t hashValue(PaperText::Source source) noexcept {
    return std::hash<std::string_view>{}(QuorlatSupport::rawValue(source));
}

namespace {

constexpr auto paragraphFields = QuorlatSupport::recordFields(
    "Paragraph", QuorlatSupport::NestedErrors::atKey, QuorlatSupport::field("index", &Paragraph::index),
    QuorlatSupport::field("page", &Paragraph::page), QuorlatSupport::field("kind", &Paragraph::kind),
    QuorlatSupport::field("text", &Paragraph::text), QuorlatSupport::field("section", &Paragraph::section));

constexpr auto paperTextFields = QuorlatSupport::recordFields(
    "PaperText", QuorlatSupport::NestedErrors::atKey, QuorlatSupport::field("source", &PaperText::source),
    QuorlatSupport::field("pageCount", &PaperText::pageCount),
    QuorlatSupport::field("paragraphs", &PaperText::paragraphs),
    QuorlatSupport::field("unreadable", &PaperText::unreadable));

}  // namespace

// Paragraph

std::vector<Paragraph> Paragraph::searchable(const std::vector<Paragraph>& paragraphs) {
    std::vector<Paragraph> out;
    for (const Paragraph& p : paragraphs) {
        // Keeps input order and copies each kept paragraph. Headings, references and paragraphs
        // with empty text are dropped, so an empty or all-heading list gives an empty result.
        if (p.kind == Kind::heading || p.kind == Kind::reference) continue;
        if (p.text.empty()) continue;
        out.push_back(p);
    }
    return out;
}

// Equality and hash come from the same table, so paragraphs that compare equal also hash alike.
bool Paragraph::operator==(const Paragraph& o) const { return paragraphFields.equal(*this, o); }
std::size_t Paragraph::hash() const { return paragraphFields.hash(*this); }
QuorlatSupport::Json toJSON(const Paragraph& record) { return paragraphFields.toJSON(record); }
Paragraph fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Paragraph>) {
    return paragraphFields.fromJSON(json);
}

// PaperText

std::vector<Paragraph> PaperText::evidenceParagraphs() const { return Paragraph::searchable(paragraphs); }

QuorlatSupport::Json toJSON(const PaperText& record) { return paperTextFields.toJSON(record); }
PaperText fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<PaperText>) {
    return paperTextFields.fromJSON(json);
}

}  // namespace CheckCore
