#include "ReferenceHealth/Model/WorkRecord.h"

#include "ReferenceHealth/Support/RecordFields.h"

namespace ReferenceHealth {

std::optional<std::string> WorkRecord::link(std::string_view doiBase, std::string_view openAlexBase) const {
    if (doi) return std::string(doiBase) + *doi;
    if (openAlexID) return std::string(openAlexBase) + *openAlexID;
    return std::nullopt;
}

namespace {

// Also the persisted form: the health answer cache stores records this way.
constexpr auto workRecordFields = Support::recordFields(
    "WorkRecord", Support::NestedErrors::asIs, Support::field("source", &WorkRecord::source),
    Support::field("doi", &WorkRecord::doi), Support::field("openAlexID", &WorkRecord::openAlexID),
    Support::field("title", &WorkRecord::title), Support::field("subtitle", &WorkRecord::subtitle),
    Support::field("authors", &WorkRecord::authors), Support::field("year", &WorkRecord::year),
    Support::field("years", &WorkRecord::years), Support::field("journal", &WorkRecord::journal),
    Support::field("journalAbbreviations", &WorkRecord::journalAbbreviations),
    Support::field("type", &WorkRecord::type), Support::field("volume", &WorkRecord::volume),
    Support::field("pages", &WorkRecord::pages), Support::field("notices", &WorkRecord::notices),
    Support::field("openAlexRetracted", &WorkRecord::openAlexRetracted),
    Support::field("noticeFor", &WorkRecord::noticeFor));

}  // namespace

Support::Json WorkRecord::toJSON() const { return workRecordFields.toJSON(*this); }
WorkRecord WorkRecord::fromJSON(const Support::Json& json) { return workRecordFields.fromJSON(json); }
bool WorkRecord::operator==(const WorkRecord& o) const { return workRecordFields.equal(*this, o); }
std::size_t WorkRecord::hash() const { return workRecordFields.hash(*this); }

}  // namespace ReferenceHealth
