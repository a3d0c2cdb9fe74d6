#include "CheckCore/Trail/TrailHealth.h"

#include <unordered_map>

#include "ReferenceHealth/ReferenceText/ReferenceText.h"
#include "ReferenceHealth/Support/Hash.h"
#include "ReferenceHealth/Support/RawValue.h"

namespace CheckCore {

using Support::fieldEqual;
using Support::Json;
using Support::JsonReader;

using Support::putOptional;

namespace {

const char* severityText(ReferenceHealth::Severity severity) {
    switch (severity) {
        case ReferenceHealth::Severity::info: return "info";
        case ReferenceHealth::Severity::low: return "low";
        case ReferenceHealth::Severity::medium: return "medium";
        case ReferenceHealth::Severity::high: return "high";
    }
    return "info";
}

}  // namespace

// Record

bool TrailHealth::Record::operator==(const Record& o) const {
    return fieldEqual(source, o.source) && fieldEqual(doi, o.doi) && fieldEqual(title, o.title) && year == o.year &&
           fieldEqual(journal, o.journal);
}

Json TrailHealth::Record::toJSON() const {
    Json j = Json::object();
    j["source"] = source;
    putOptional(j, "doi", doi);
    putOptional(j, "title", title);
    putOptional(j, "year", year);
    putOptional(j, "journal", journal);
    return j;
}

TrailHealth::Record TrailHealth::Record::fromJSON(const Json& json) {
    JsonReader r(json, "health record");
    return Record{r.string("source"), r.optionalString("doi"), r.optionalString("title"), r.optionalInteger("year"),
                  r.optionalString("journal")};
}

// NoticeInfo

bool TrailHealth::NoticeInfo::operator==(const NoticeInfo& o) const {
    return fieldEqual(kind, o.kind) && fieldEqual(date, o.date) && fieldEqual(doi, o.doi) &&
           fieldEqual(sources, o.sources);
}

Json TrailHealth::NoticeInfo::toJSON() const {
    Json j = Json::object();
    j["kind"] = kind;
    putOptional(j, "date", date);
    putOptional(j, "doi", doi);
    j["sources"] = Json(sources);
    return j;
}

TrailHealth::NoticeInfo TrailHealth::NoticeInfo::fromJSON(const Json& json) {
    JsonReader r(json, "health notice");
    return NoticeInfo{r.string("kind"), r.optionalString("date"), r.optionalString("doi"), r.strings("sources")};
}

// Difference

bool TrailHealth::Difference::operator==(const Difference& o) const {
    return fieldEqual(field, o.field) && fieldEqual(ours, o.ours) && fieldEqual(theirs, o.theirs);
}

Json TrailHealth::Difference::toJSON() const {
    return Json{{"field", field}, {"ours", ours}, {"theirs", theirs}};
}

TrailHealth::Difference TrailHealth::Difference::fromJSON(const Json& json) {
    JsonReader r(json, "health difference");
    return Difference{r.string("field"), r.string("ours"), r.string("theirs")};
}

// Finding

TrailHealth::Finding TrailHealth::Finding::fromReport(const ReferenceHealth::Finding& f) {
    Finding out{.kind = std::string(Support::rawValue(f.kind)),
                .severity = severityText(f.severity),
                .detail = f.detail,
                .suggestedDOI = f.suggestedDOI};
    if (f.notice) {
        out.notice = NoticeInfo{std::string(Support::rawValue(f.notice->kind)), f.notice->date, f.notice->noticeDOI,
                                f.notice->sources};
    }
    if (!f.differences.empty()) {
        out.differences.emplace();
        for (const auto& d : f.differences)
            out.differences->push_back(Difference{std::string(Support::rawValue(d.field)), d.ours, d.theirs});
    }
    if (!f.keys.empty()) out.keys = f.keys;
    return out;
}

bool TrailHealth::Finding::operator==(const Finding& o) const {
    return fieldEqual(kind, o.kind) && fieldEqual(severity, o.severity) && fieldEqual(detail, o.detail) &&
           fieldEqual(suggestedDOI, o.suggestedDOI) && fieldEqual(notice, o.notice) &&
           fieldEqual(differences, o.differences) && fieldEqual(keys, o.keys);
}

Json TrailHealth::Finding::toJSON() const {
    Json j = Json::object();
    j["kind"] = kind;
    j["severity"] = severity;
    putOptional(j, "detail", detail);
    putOptional(j, "suggested_doi", suggestedDOI);
    if (notice) j["notice"] = notice->toJSON();
    if (differences) {
        j["differences"] = Support::jsonArray(*differences);
    }
    putOptional(j, "keys", keys);
    return j;
}

TrailHealth::Finding TrailHealth::Finding::fromJSON(const Json& json) {
    JsonReader r(json, "health finding");
    return Finding{r.string("kind"),
                   r.string("severity"),
                   r.optionalString("detail"),
                   r.optionalString("suggested_doi"),
                   r.optionalObject<NoticeInfo>("notice", NoticeInfo::fromJSON),
                   r.optionalList<Difference>("differences", Difference::fromJSON),
                   r.optionalStrings("keys")};
}

// Item

namespace {

// The reference an item health describes: the one at the same position
// when its key agrees (the health run reports in input order), otherwise
// the first with the same key. A report and a reference list that do not
// line up (an item skipped or added) must not lend one reference's DOI to
// another.
const ReferenceHealth::ReferenceItem* referenceFor(std::size_t index, const std::string& key,
                                                   const std::vector<ReferenceHealth::ReferenceItem>& references) {
    if (index < references.size() && references[index].key == key) return &references[index];
    for (const auto& reference : references)
        if (reference.key == key) return &reference;
    return nullptr;
}

}  // namespace

TrailHealth::Item TrailHealth::Item::fromReport(std::size_t index, const ReferenceHealth::ItemHealth& health,
                                                const std::vector<ReferenceHealth::ReferenceItem>& references,
                                                const std::string& runID) {
    Item out{.key = health.key, .existence = std::string(Support::rawValue(health.existence))};
    if (const auto* reference = referenceFor(index, health.key, references); reference && reference->doi)
        out.doi = ReferenceHealth::ReferenceText::normalizeDOI(*reference->doi);
    using ReferenceHealth::Existence;
    if ((health.existence == Existence::found || health.existence == Existence::uncertain) && health.record) {
        const auto& r = *health.record;
        out.record = Record{std::string(Support::rawValue(r.source)), r.doi, r.title, r.year, r.journal};
    }
    for (const auto& f : health.findings) out.findings.push_back(Finding::fromReport(f));
    if (health.existence != Existence::notChecked) out.checkedIn = runID;
    if (health.reason) out.reason = std::string(Support::rawValue(*health.reason));
    return out;
}

bool TrailHealth::Item::operator==(const Item& o) const {
    return fieldEqual(key, o.key) && fieldEqual(doi, o.doi) && fieldEqual(existence, o.existence) &&
           fieldEqual(record, o.record) && fieldEqual(findings, o.findings) && fieldEqual(checkedIn, o.checkedIn) &&
           fieldEqual(reason, o.reason);
}

Json TrailHealth::Item::toJSON() const {
    Json j = Json::object();
    j["key"] = key;
    putOptional(j, "doi", doi);
    j["existence"] = existence;
    if (record) j["record"] = record->toJSON();
    j["findings"] = Support::jsonArray(findings);
    putOptional(j, "checked_in", checkedIn);
    putOptional(j, "reason", reason);
    return j;
}

TrailHealth::Item TrailHealth::Item::fromJSON(const Json& json) {
    JsonReader r(json, "health item");
    return Item{r.string("key"),
                r.optionalString("doi"),
                r.string("existence"),
                r.optionalObject<Record>("record", Record::fromJSON),
                r.list<Finding>("findings", Finding::fromJSON),
                r.optionalString("checked_in"),
                r.optionalString("reason")};
}

// Section

TrailHealth TrailHealth::fromReport(const ReferenceHealth::HealthReport& report,
                                    const std::vector<ReferenceHealth::ReferenceItem>& references,
                                    const std::string& runID) {
    TrailHealth out{.checkedIn = runID,
                    .online = report.online,
                    .undefinedKeys = report.undefinedKeys,
                    .unusedKeys = report.unusedKeys};
    if (report.stop) out.stop = std::string(Support::rawValue(*report.stop));
    out.items.reserve(report.items.size());
    for (std::size_t n = 0; n < report.items.size(); ++n)
        out.items.push_back(Item::fromReport(n, report.items[n], references, runID));
    for (const auto& d : report.duplicates) out.duplicates.push_back(d.keys);
    return out;
}

TrailHealth TrailHealth::keepingChecked(const TrailHealth& earlier) const {
    std::unordered_map<std::string, const Item*> checked;
    for (const auto& item : earlier.items)
        if (item.existence != "not_checked") checked[item.key] = &item;  // the last one wins
    TrailHealth out = *this;
    for (auto& item : out.items) {
        if (item.existence != "not_checked") continue;
        auto it = checked.find(item.key);
        if (it == checked.end()) continue;
        if (item.doi == it->second->doi) item = *it->second;  // both absent, or equal as strings
    }
    return out;
}

std::map<std::string, std::int64_t> TrailHealth::findingCounts() const {
    std::map<std::string, std::int64_t> counts;
    for (const auto& item : items)
        for (const auto& f : item.findings) ++counts[f.kind];
    if (!duplicates.empty()) counts["duplicate"] += static_cast<std::int64_t>(duplicates.size());
    if (!undefinedKeys.empty()) counts["undefined_key"] = static_cast<std::int64_t>(undefinedKeys.size());
    if (!unusedKeys.empty()) counts["unused_key"] = static_cast<std::int64_t>(unusedKeys.size());
    return counts;
}

std::set<std::string> TrailHealth::findingKinds(const std::string& key) const {
    std::set<std::string> kinds;
    for (const auto& item : items)
        if (item.key == key)
            for (const auto& f : item.findings) kinds.insert(f.kind);
    return kinds;
}

bool TrailHealth::operator==(const TrailHealth& o) const {
    return fieldEqual(checkedIn, o.checkedIn) && online == o.online && fieldEqual(stop, o.stop) &&
           fieldEqual(items, o.items) && fieldEqual(duplicates, o.duplicates) &&
           fieldEqual(undefinedKeys, o.undefinedKeys) && fieldEqual(unusedKeys, o.unusedKeys);
}

Json TrailHealth::toJSON() const {
    Json j = Json::object();
    j["checked_in"] = checkedIn;
    j["online"] = online;
    putOptional(j, "stop", stop);
    j["items"] = Support::jsonArray(items);
    Json groups = Json::array();
    for (const auto& g : duplicates) groups.push_back(Json(g));
    j["duplicates"] = std::move(groups);
    j["undefined_keys"] = Json(undefinedKeys);
    j["unused_keys"] = Json(unusedKeys);
    return j;
}

TrailHealth TrailHealth::fromJSON(const Json& json) {
    JsonReader r(json, "health");
    return TrailHealth{r.string("checked_in"),
                       r.boolean("online"),
                       r.optionalString("stop"),
                       r.list<Item>("items", Item::fromJSON),
                       r.list<std::vector<std::string>>(
                           "duplicates", [](const Json& g) { return Support::asStrings(g, "health duplicates"); }),
                       r.strings("undefined_keys"),
                       r.strings("unused_keys")};
}

}  // namespace CheckCore
