/*
 * Gives a work record a link and, through one field table, its JSON form, its equality and its
 * hash. link prefers the DOI: with doiBase "B/" and doi "d" it returns "B/d". Without a DOI it
 * falls back to the OpenAlex identifier on openAlexBase, and without either it gives nothing.
 */
#include "ReferenceHealth/Model/WorkRecord.h"

#include "QuorlatSupport/RecordFields.h"
#include "ReferenceHealth/Model/JSONForms.h"

namespace ReferenceHealth {

std::optional<std::string> WorkRecord::link(std::string_view doiBase, std::string_view openAlexBase) const {
    if (doi) return std::string(doiBase) + *doi;
    if (openAlexID) return std::string(openAlexBase) + *openAlexID;
    return std::nullopt;
}

namespace {

// Also the persisted form: the health answer cache stores records this way.
constexpr auto workRecordFields = QuorlatSupport::recordFields(
    "WorkRecord", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("source", &WorkRecord::source),
    QuorlatSupport::field("doi", &WorkRecord::doi), QuorlatSupport::field("openAlexID", &WorkRecord::openAlexID),
    QuorlatSupport::field("title", &WorkRecord::title), QuorlatSupport::field("subtitle", &WorkRecord::subtitle),
    QuorlatSupport::field("authors", &WorkRecord::authors), QuorlatSupport::field("year", &WorkRecord::year),
    QuorlatSupport::field("years", &WorkRecord::years), QuorlatSupport::field("journal", &WorkRecord::journal),
    QuorlatSupport::field("journalAbbreviations", &WorkRecord::journalAbbreviations),
    QuorlatSupport::field("type", &WorkRecord::type), QuorlatSupport::field("volume", &WorkRecord::volume),
    QuorlatSupport::field("pages", &WorkRecord::pages), QuorlatSupport::field("notices", &WorkRecord::notices),
    QuorlatSupport::field("openAlexRetracted", &WorkRecord::openAlexRetracted),
    QuorlatSupport::field("noticeFor", &WorkRecord::noticeFor));

}  // namespace

// toJSON, fromJSON, operator== and hash all run through workRecordFields. A member left out of
// that table is therefore neither stored, read back, compared nor hashed, and renaming a key there
// changes the stored form that fromJSON reads.
QuorlatSupport::Json toJSON(const WorkRecord& record) { return workRecordFields.toJSON(record); }
WorkRecord fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<WorkRecord>) {
    return workRecordFields.fromJSON(json);
}
bool WorkRecord::operator==(const WorkRecord& o) const { return workRecordFields.equal(*this, o); }
std::size_t WorkRecord::hash() const { return workRecordFields.hash(*this); }

}  // namespace ReferenceHealth
