#include "ReferenceHealth/Model/HealthReport.h"

#include <algorithm>

#include "ReferenceHealth/Support/Hash.h"
#include "ReferenceHealth/Support/ISO8601.h"

namespace ReferenceHealth {

namespace {

template <typename E>
std::optional<E> optionalRaw(const Support::JsonReader& r, std::string_view key) {
    const Support::Json* v = r.find(key);
    if (!v) return std::nullopt;
    return Support::rawValueFromJSON<E>(*v, r.where(key));
}

std::vector<Finding> findingsFromJSON(const Support::JsonReader& r, std::string_view key) {
    return r.list<Finding>(key, [](const Support::Json& e) { return Finding::fromJSON(e); });
}

}  // namespace

// ItemHealth

Support::Json ItemHealth::toJSON() const {
    Support::Json j = Support::Json::object();
    j["key"] = key;
    j["existence"] = Support::rawValueJSON(existence);
    if (record) j["record"] = record->toJSON();
    if (match) j["match"] = match->toJSON();
    j["findings"] = Support::jsonArray(findings);
    if (reason) j["reason"] = Support::rawValueJSON(*reason);
    return j;
}

ItemHealth ItemHealth::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "ItemHealth");
    ItemHealth h;
    h.key = r.string("key");
    h.existence = Support::rawValueFromJSON<Existence>(r.require("existence"), r.where("existence"));
    h.record = r.optionalObject<WorkRecord>("record", [](const Support::Json& e) { return WorkRecord::fromJSON(e); });
    h.match = r.optionalObject<MatchScore>("match", [](const Support::Json& e) { return MatchScore::fromJSON(e); });
    h.findings = findingsFromJSON(r, "findings");
    h.reason = optionalRaw<StopReason>(r, "reason");
    return h;
}

bool ItemHealth::operator==(const ItemHealth& o) const {
    return Support::fieldEqual(key, o.key) && existence == o.existence && record == o.record && match == o.match &&
           findings == o.findings && reason == o.reason;
}

std::size_t ItemHealth::hash() const {
    Support::Hasher h;
    h.add(key);
    h.add(static_cast<std::int64_t>(existence));
    h.add(record);
    h.add(match);
    h.add(findings);
    h.combine(reason ? static_cast<std::size_t>(*reason) + 1 : 0);
    return h.value();
}

// RequestCounts

std::int64_t RequestCounts::total() const noexcept {
    return crossrefWork + crossrefBatch + crossrefSearch + openAlexList + openAlexAutocomplete + openAlexWork + doiOrg;
}

Support::Json RequestCounts::toJSON() const {
    Support::Json j = Support::Json::object();
    j["crossrefWork"] = crossrefWork;
    j["crossrefBatch"] = crossrefBatch;
    j["crossrefSearch"] = crossrefSearch;
    j["openAlexList"] = openAlexList;
    j["openAlexAutocomplete"] = openAlexAutocomplete;
    j["openAlexWork"] = openAlexWork;
    j["doiOrg"] = doiOrg;
    j["cacheHits"] = cacheHits;
    j["openAlexCostUSD"] = Support::finiteNumber(openAlexCostUSD, "RequestCounts.openAlexCostUSD");
    return j;
}

RequestCounts RequestCounts::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "RequestCounts");
    RequestCounts c;
    c.crossrefWork = r.integer("crossrefWork");
    c.crossrefBatch = r.integer("crossrefBatch");
    c.crossrefSearch = r.integer("crossrefSearch");
    c.openAlexList = r.integer("openAlexList");
    c.openAlexAutocomplete = r.integer("openAlexAutocomplete");
    c.openAlexWork = r.integer("openAlexWork");
    c.doiOrg = r.integer("doiOrg");
    c.cacheHits = r.integer("cacheHits");
    c.openAlexCostUSD = r.number("openAlexCostUSD");
    return c;
}

bool RequestCounts::operator==(const RequestCounts& o) const {
    return crossrefWork == o.crossrefWork && crossrefBatch == o.crossrefBatch && crossrefSearch == o.crossrefSearch &&
           openAlexList == o.openAlexList && openAlexAutocomplete == o.openAlexAutocomplete &&
           openAlexWork == o.openAlexWork && doiOrg == o.doiOrg && cacheHits == o.cacheHits &&
           openAlexCostUSD == o.openAlexCostUSD;
}

std::size_t RequestCounts::hash() const {
    Support::Hasher h;
    h.add(crossrefWork);
    h.add(crossrefBatch);
    h.add(crossrefSearch);
    h.add(openAlexList);
    h.add(openAlexAutocomplete);
    h.add(openAlexWork);
    h.add(doiOrg);
    h.add(cacheHits);
    h.add(openAlexCostUSD);
    return h.value();
}

// HealthReport

std::vector<Finding> HealthReport::allFindings() const {
    std::vector<Finding> all;
    for (const ItemHealth& item : items) all.insert(all.end(), item.findings.begin(), item.findings.end());
    all.insert(all.end(), duplicates.begin(), duplicates.end());
    auto keyFinding = [](Finding::Kind kind, Severity severity, const std::string& key) {
        Finding f;
        f.kind = kind;
        f.severity = severity;
        f.keys = {key};
        f.sources = {RecordSource::local};
        return f;
    };
    for (const std::string& key : undefinedKeys) all.push_back(keyFinding(Finding::Kind::undefinedKey, Severity::medium, key));
    for (const std::string& key : unusedKeys) all.push_back(keyFinding(Finding::Kind::unusedKey, Severity::info, key));
    std::stable_sort(all.begin(), all.end(),
                     [](const Finding& a, const Finding& b) { return a.severity > b.severity; });
    return all;
}

Support::Json HealthReport::toJSON() const {
    Support::Json j = Support::Json::object();
    j["items"] = Support::jsonArray(items);
    j["duplicates"] = Support::jsonArray(duplicates);
    j["undefinedKeys"] = undefinedKeys;
    j["unusedKeys"] = unusedKeys;
    j["online"] = online;
    if (stop) j["stop"] = Support::rawValueJSON(*stop);
    if (retryAfter) j["retryAfter"] = Support::formatISO8601(*retryAfter);
    j["requests"] = requests.toJSON();
    return j;
}

HealthReport HealthReport::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "HealthReport");
    HealthReport h;
    h.items = r.list<ItemHealth>("items", [](const Support::Json& e) { return ItemHealth::fromJSON(e); });
    h.duplicates = findingsFromJSON(r, "duplicates");
    h.undefinedKeys = r.strings("undefinedKeys");
    h.unusedKeys = r.strings("unusedKeys");
    h.online = r.boolean("online");
    h.stop = optionalRaw<StopReason>(r, "stop");
    if (auto text = r.optionalString("retryAfter")) {
        h.retryAfter = Support::parseISO8601(*text);
        if (!h.retryAfter)
            throw Support::JsonError(Support::JsonFailure::dataCorrupted,
                                     r.where("retryAfter") + ": not an ISO-8601 date: " + *text);
    }
    h.requests = r.object<RequestCounts>("requests", [](const Support::Json& e) { return RequestCounts::fromJSON(e); });
    return h;
}

}  // namespace ReferenceHealth
