/*
 * Turns a ReferenceHealth report into the trail's own health section, with enum values stored as
 * plain strings, and reads, writes and compares that section as JSON. Each record type has one
 * constexpr field table, and its toJSON, fromJSON and operator== all go through that table.
 * TrailHealth::fromReport builds one Item per report item, in report order. Each Item converts its
 * findings and takes its DOI from the matching reference. keepingChecked carries earlier results
 * into a later section item by item, and findingCounts and findingKinds feed the summary.
 */
#include "CheckCore/Trail/TrailHealth.h"

#include <unordered_map>

#include "CheckCore/Trail/JSONForms.h"
#include "QuorlatSupport/RawValue.h"
#include "QuorlatSupport/RecordFields.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace CheckCore {

using QuorlatSupport::Json;
using QuorlatSupport::JsonReader;

namespace {

// The return after the switch handles a value outside the four enumerators, which is then reported
// as "info".
const char* severityText(ReferenceHealth::Severity severity) {
    switch (severity) {
        case ReferenceHealth::Severity::info: return "info";
        case ReferenceHealth::Severity::low: return "low";
        case ReferenceHealth::Severity::medium: return "medium";
        case ReferenceHealth::Severity::high: return "high";
    }
    return "info";
}

// The "duplicates" groups name themselves "health duplicates" in failures.
struct DuplicateGroups {
    // Replaces out with the whole list under key, converting each group with asStrings. It is
    // passed to the "duplicates" field of healthFields in place of that field's default reading.
    void read(const JsonReader& r, const char* key, std::vector<std::vector<std::string>>& out) const {
        out = r.list<std::vector<std::string>>(
            key, [](const Json& g) { return QuorlatSupport::asStrings(g, "health duplicates"); });
    }
};

// Each table pairs a JSON key with a member, and the same table drives equal, toJSON and fromJSON.
// A member left out of its table is never written, read or compared.
constexpr auto healthRecordFields = QuorlatSupport::recordFields(
    "health record", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("source", &TrailHealth::Record::source),
    QuorlatSupport::field("doi", &TrailHealth::Record::doi),
    QuorlatSupport::field("title", &TrailHealth::Record::title),
    QuorlatSupport::field("year", &TrailHealth::Record::year),
    QuorlatSupport::field("journal", &TrailHealth::Record::journal));

constexpr auto noticeFields = QuorlatSupport::recordFields(
    "health notice", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("kind", &TrailHealth::NoticeInfo::kind),
    QuorlatSupport::field("date", &TrailHealth::NoticeInfo::date),
    QuorlatSupport::field("doi", &TrailHealth::NoticeInfo::doi),
    QuorlatSupport::field("sources", &TrailHealth::NoticeInfo::sources));

constexpr auto differenceFields =
    QuorlatSupport::recordFields("health difference", QuorlatSupport::NestedErrors::asIs,
                                 QuorlatSupport::field("field", &TrailHealth::Difference::field),
                                 QuorlatSupport::field("ours", &TrailHealth::Difference::ours),
                                 QuorlatSupport::field("theirs", &TrailHealth::Difference::theirs));

constexpr auto findingFields = QuorlatSupport::recordFields(
    "health finding", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("kind", &TrailHealth::Finding::kind),
    QuorlatSupport::field("severity", &TrailHealth::Finding::severity),
    QuorlatSupport::field("detail", &TrailHealth::Finding::detail),
    QuorlatSupport::field("suggested_doi", &TrailHealth::Finding::suggestedDOI),
    QuorlatSupport::field("notice", &TrailHealth::Finding::notice),
    QuorlatSupport::field("differences", &TrailHealth::Finding::differences),
    QuorlatSupport::field("keys", &TrailHealth::Finding::keys));

constexpr auto itemFields = QuorlatSupport::recordFields(
    "health item", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("key", &TrailHealth::Item::key),
    QuorlatSupport::field("doi", &TrailHealth::Item::doi),
    QuorlatSupport::field("existence", &TrailHealth::Item::existence),
    QuorlatSupport::field("record", &TrailHealth::Item::record),
    QuorlatSupport::field("findings", &TrailHealth::Item::findings),
    QuorlatSupport::field("checked_in", &TrailHealth::Item::checkedIn),
    QuorlatSupport::field("reason", &TrailHealth::Item::reason));

// The section itself; only "duplicates" needs a custom reader, because it is a list of string
// lists.
constexpr auto healthFields = QuorlatSupport::recordFields(
    "health", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("checked_in", &TrailHealth::checkedIn),
    QuorlatSupport::field("online", &TrailHealth::online), QuorlatSupport::field("stop", &TrailHealth::stop),
    QuorlatSupport::field("items", &TrailHealth::items),
    QuorlatSupport::field("duplicates", &TrailHealth::duplicates, DuplicateGroups{}),
    QuorlatSupport::field("undefined_keys", &TrailHealth::undefinedKeys),
    QuorlatSupport::field("unused_keys", &TrailHealth::unusedKeys));

}  // namespace

// Record

bool TrailHealth::Record::operator==(const Record& o) const { return healthRecordFields.equal(*this, o); }
Json toJSON(const TrailHealth::Record& record) { return healthRecordFields.toJSON(record); }
TrailHealth::Record fromJSON(const Json& json, QuorlatSupport::As<TrailHealth::Record>) {
    return healthRecordFields.fromJSON(json);
}

// NoticeInfo

bool TrailHealth::NoticeInfo::operator==(const NoticeInfo& o) const { return noticeFields.equal(*this, o); }
Json toJSON(const TrailHealth::NoticeInfo& record) { return noticeFields.toJSON(record); }
TrailHealth::NoticeInfo fromJSON(const Json& json, QuorlatSupport::As<TrailHealth::NoticeInfo>) {
    return noticeFields.fromJSON(json);
}

// Difference

bool TrailHealth::Difference::operator==(const Difference& o) const { return differenceFields.equal(*this, o); }
Json toJSON(const TrailHealth::Difference& record) { return differenceFields.toJSON(record); }
TrailHealth::Difference fromJSON(const Json& json, QuorlatSupport::As<TrailHealth::Difference>) {
    return differenceFields.fromJSON(json);
}

// Finding

TrailHealth::Finding TrailHealth::Finding::fromReport(const ReferenceHealth::Finding& f) {
    // Optional parts are set only when the report has them. A missing notice, an empty differences
    // list or an empty keys list stays absent rather than becoming an empty value in the JSON.
    Finding out{.kind = std::string(QuorlatSupport::rawValue(f.kind)),
                .severity = severityText(f.severity),
                .detail = f.detail,
                .suggestedDOI = f.suggestedDOI};
    if (f.notice) {
        out.notice = NoticeInfo{std::string(QuorlatSupport::rawValue(f.notice->kind)), f.notice->date,
                                f.notice->noticeDOI, f.notice->sources};
    }
    if (!f.differences.empty()) {
        // Creates the empty vector inside the optional so the loop below can push into it.
        out.differences.emplace();
        for (const auto& d : f.differences)
            out.differences->push_back(Difference{std::string(QuorlatSupport::rawValue(d.field)), d.ours, d.theirs});
    }
    if (!f.keys.empty()) out.keys = f.keys;
    return out;
}

bool TrailHealth::Finding::operator==(const Finding& o) const { return findingFields.equal(*this, o); }
Json toJSON(const TrailHealth::Finding& record) { return findingFields.toJSON(record); }
TrailHealth::Finding fromJSON(const Json& json, QuorlatSupport::As<TrailHealth::Finding>) {
    return findingFields.fromJSON(json);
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
    // Worked case: the report has keys [a, b] and the references have [a, x, b]. For index 1, key
    // b, references[1] is x, so the scan finds references[2]. With duplicate keys, the scan
    // returns the first match.
    if (index < references.size() && references[index].key == key) return &references[index];
    for (const auto& reference : references)
        if (reference.key == key) return &reference;
    // No reference has this key; the item is then left without a DOI.
    return nullptr;
}

}  // namespace

TrailHealth::Item TrailHealth::Item::fromReport(std::size_t index, const ReferenceHealth::ItemHealth& health,
                                                const std::vector<ReferenceHealth::ReferenceItem>& references,
                                                const std::string& runID) {
    Item out{.key = health.key, .existence = std::string(QuorlatSupport::rawValue(health.existence))};
    // The DOI comes from the manuscript's reference, normalized, and not from the looked-up
    // record.
    if (const auto* reference = referenceFor(index, health.key, references); reference && reference->doi)
        out.doi = ReferenceHealth::ReferenceText::normalizeDOI(*reference->doi);
    using ReferenceHealth::Existence;
    // Any record attached to another existence value is dropped.
    if ((health.existence == Existence::found || health.existence == Existence::uncertain) && health.record) {
        const auto& r = *health.record;
        out.record = Record{std::string(QuorlatSupport::rawValue(r.source)), r.doi, r.title, r.year, r.journal};
    }
    for (const auto& f : health.findings) out.findings.push_back(Finding::fromReport(f));
    // checkedIn marks this run as the source of the result; items that were not checked carry no
    // run id.
    if (health.existence != Existence::notChecked) out.checkedIn = runID;
    if (health.reason) out.reason = std::string(QuorlatSupport::rawValue(*health.reason));
    return out;
}

bool TrailHealth::Item::operator==(const Item& o) const { return itemFields.equal(*this, o); }
Json toJSON(const TrailHealth::Item& record) { return itemFields.toJSON(record); }
TrailHealth::Item fromJSON(const Json& json, QuorlatSupport::As<TrailHealth::Item>) {
    return itemFields.fromJSON(json);
}

// Section

TrailHealth TrailHealth::fromReport(const ReferenceHealth::HealthReport& report,
                                    const std::vector<ReferenceHealth::ReferenceItem>& references,
                                    const std::string& runID) {
    // The section-level checkedIn is the run id, whatever the items' states.
    TrailHealth out{.checkedIn = runID,
                    .online = report.online,
                    .undefinedKeys = report.undefinedKeys,
                    .unusedKeys = report.unusedKeys};
    if (report.stop) out.stop = std::string(QuorlatSupport::rawValue(*report.stop));
    out.items.reserve(report.items.size());
    // The index n lets referenceFor try the reference at the same position first.
    for (std::size_t n = 0; n < report.items.size(); ++n)
        out.items.push_back(Item::fromReport(n, report.items[n], references, runID));
    // Only the keys of each duplicate group are kept.
    for (const auto& d : report.duplicates) out.duplicates.push_back(d.keys);
    return out;
}

// Starts from a copy of this section, so its section-level fields and checked items stay. Each
// "not_checked" item is replaced whole, including its checkedIn, by an earlier checked item with
// the same key, but only when both have the same DOI. Example: an earlier item k is "found" with
// doi 10.1/x, and the current item k is "not_checked" with doi 10.1/x; the earlier item is copied
// in. If the current doi were 10.1/y, the item would stay unchecked.
TrailHealth TrailHealth::keepingChecked(const TrailHealth& earlier) const {
    // The pointers point into earlier.items, which outlives this call.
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

// Example: two items, each with one "retracted" finding, plus 3 duplicate groups, give
// {"duplicate": 3, "retracted": 2}. Empty lists add no key.
std::map<std::string, std::int64_t> TrailHealth::findingCounts() const {
    std::map<std::string, std::int64_t> counts;
    for (const auto& item : items)
        for (const auto& f : item.findings) ++counts[f.kind];
    // "duplicate" is added to any item findings of that kind, while undefined_key and unused_key
    // are set to their list sizes.
    if (!duplicates.empty()) counts["duplicate"] += static_cast<std::int64_t>(duplicates.size());
    if (!undefinedKeys.empty()) counts["undefined_key"] = static_cast<std::int64_t>(undefinedKeys.size());
    if (!unusedKeys.empty()) counts["unused_key"] = static_cast<std::int64_t>(unusedKeys.size());
    return counts;
}

// Items may share a key, so the kinds of every matching item are united; the set returns them
// sorted and without repeats.
std::set<std::string> TrailHealth::findingKinds(const std::string& key) const {
    std::set<std::string> kinds;
    for (const auto& item : items)
        if (item.key == key)
            for (const auto& f : item.findings) kinds.insert(f.kind);
    return kinds;
}

bool TrailHealth::operator==(const TrailHealth& o) const { return healthFields.equal(*this, o); }
Json toJSON(const TrailHealth& record) { return healthFields.toJSON(record); }
TrailHealth fromJSON(const Json& json, QuorlatSupport::As<TrailHealth>) { return healthFields.fromJSON(json); }

}  // namespace CheckCore
