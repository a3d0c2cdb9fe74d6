#include "ReferenceHealth/Model/WorkRecord.h"

#include "ReferenceHealth/Support/Hash.h"

namespace ReferenceHealth {

std::optional<std::string> WorkRecord::link(std::string_view doiBase, std::string_view openAlexBase) const {
    if (doi) return std::string(doiBase) + *doi;
    if (openAlexID) return std::string(openAlexBase) + *openAlexID;
    return std::nullopt;
}

Support::Json WorkRecord::toJSON() const {
    Support::Json j = Support::Json::object();
    j["source"] = Support::rawValueJSON(source);
    Support::putOptional(j, "doi", doi);
    Support::putOptional(j, "openAlexID", openAlexID);
    Support::putOptional(j, "title", title);
    Support::putOptional(j, "subtitle", subtitle);
    j["authors"] = authors;
    Support::putOptional(j, "year", year);
    j["years"] = years;
    Support::putOptional(j, "journal", journal);
    j["journalAbbreviations"] = journalAbbreviations;
    Support::putOptional(j, "type", type);
    Support::putOptional(j, "volume", volume);
    Support::putOptional(j, "pages", pages);
    j["notices"] = Support::jsonArray(notices);
    Support::putOptional(j, "openAlexRetracted", openAlexRetracted);
    Support::putOptional(j, "noticeFor", noticeFor);
    return j;
}

WorkRecord WorkRecord::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "WorkRecord");
    WorkRecord w;
    w.source = Support::rawValueFromJSON<RecordSource>(r.require("source"), r.where("source"));
    w.doi = r.optionalString("doi");
    w.openAlexID = r.optionalString("openAlexID");
    w.title = r.optionalString("title");
    w.subtitle = r.optionalString("subtitle");
    w.authors = r.strings("authors");
    w.year = r.optionalInteger("year");
    w.years = r.integers("years");
    w.journal = r.optionalString("journal");
    w.journalAbbreviations = r.strings("journalAbbreviations");
    w.type = r.optionalString("type");
    w.volume = r.optionalString("volume");
    w.pages = r.optionalString("pages");
    w.notices = r.list<Notice>("notices", [](const Support::Json& e) { return Notice::fromJSON(e); });
    w.openAlexRetracted = r.optionalBoolean("openAlexRetracted");
    w.noticeFor = r.optionalStrings("noticeFor");
    return w;
}

bool WorkRecord::operator==(const WorkRecord& o) const {
    using Support::fieldEqual;
    return source == o.source && fieldEqual(doi, o.doi) && fieldEqual(openAlexID, o.openAlexID) &&
           fieldEqual(title, o.title) && fieldEqual(subtitle, o.subtitle) && fieldEqual(authors, o.authors) &&
           year == o.year && years == o.years && fieldEqual(journal, o.journal) &&
           fieldEqual(journalAbbreviations, o.journalAbbreviations) && fieldEqual(type, o.type) &&
           fieldEqual(volume, o.volume) && fieldEqual(pages, o.pages) && notices == o.notices &&
           openAlexRetracted == o.openAlexRetracted && fieldEqual(noticeFor, o.noticeFor);
}

std::size_t WorkRecord::hash() const {
    Support::Hasher h;
    h.add(static_cast<std::int64_t>(source));
    h.add(doi);
    h.add(openAlexID);
    h.add(title);
    h.add(subtitle);
    h.add(authors);
    h.add(year);
    h.add(years);
    h.add(journal);
    h.add(journalAbbreviations);
    h.add(type);
    h.add(volume);
    h.add(pages);
    h.add(notices);
    h.add(openAlexRetracted);
    h.add(noticeFor);
    return h.value();
}

}  // namespace ReferenceHealth
