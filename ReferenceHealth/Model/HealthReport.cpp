#include "ReferenceHealth/Model/HealthReport.h"

#include <algorithm>

#include "ReferenceHealth/Support/RecordFields.h"

namespace ReferenceHealth {

namespace {

// An absent reason hashes as 0, a present one as its integer plus one.
struct ReasonHash {
    void hash(Support::Hasher& h, const std::optional<StopReason>& reason) const {
        h.combine(reason ? static_cast<std::size_t>(*reason) + 1 : 0);
    }
};

constexpr auto itemHealthFields = Support::recordFields(
    "ItemHealth", Support::NestedErrors::asIs, Support::field("key", &ItemHealth::key),
    Support::field("existence", &ItemHealth::existence), Support::field("record", &ItemHealth::record),
    Support::field("match", &ItemHealth::match), Support::field("findings", &ItemHealth::findings),
    Support::field("reason", &ItemHealth::reason, ReasonHash{}));

constexpr auto requestCountsFields = Support::recordFields(
    "RequestCounts", Support::NestedErrors::asIs, Support::field("crossrefWork", &RequestCounts::crossrefWork),
    Support::field("crossrefBatch", &RequestCounts::crossrefBatch),
    Support::field("crossrefSearch", &RequestCounts::crossrefSearch),
    Support::field("openAlexList", &RequestCounts::openAlexList),
    Support::field("openAlexAutocomplete", &RequestCounts::openAlexAutocomplete),
    Support::field("openAlexWork", &RequestCounts::openAlexWork), Support::field("doiOrg", &RequestCounts::doiOrg),
    Support::field("cacheHits", &RequestCounts::cacheHits),
    Support::field("openAlexCostUSD", &RequestCounts::openAlexCostUSD));

constexpr auto healthReportFields =
    Support::recordFields("HealthReport", Support::NestedErrors::asIs, Support::field("items", &HealthReport::items),
                          Support::field("duplicates", &HealthReport::duplicates),
                          Support::field("undefinedKeys", &HealthReport::undefinedKeys),
                          Support::field("unusedKeys", &HealthReport::unusedKeys),
                          Support::field("online", &HealthReport::online), Support::field("stop", &HealthReport::stop),
                          Support::field("retryAfter", &HealthReport::retryAfter, Support::ISO8601Text{}),
                          Support::field("requests", &HealthReport::requests));

}  // namespace

// ItemHealth

Support::Json ItemHealth::toJSON() const { return itemHealthFields.toJSON(*this); }
ItemHealth ItemHealth::fromJSON(const Support::Json& json) { return itemHealthFields.fromJSON(json); }
bool ItemHealth::operator==(const ItemHealth& o) const { return itemHealthFields.equal(*this, o); }
std::size_t ItemHealth::hash() const { return itemHealthFields.hash(*this); }

// RequestCounts

std::int64_t RequestCounts::total() const noexcept {
    return crossrefWork + crossrefBatch + crossrefSearch + openAlexList + openAlexAutocomplete + openAlexWork + doiOrg;
}

Support::Json RequestCounts::toJSON() const { return requestCountsFields.toJSON(*this); }
RequestCounts RequestCounts::fromJSON(const Support::Json& json) { return requestCountsFields.fromJSON(json); }
bool RequestCounts::operator==(const RequestCounts& o) const { return requestCountsFields.equal(*this, o); }
std::size_t RequestCounts::hash() const { return requestCountsFields.hash(*this); }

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
    for (const std::string& key : undefinedKeys)
        all.push_back(keyFinding(Finding::Kind::undefinedKey, Severity::medium, key));
    for (const std::string& key : unusedKeys) all.push_back(keyFinding(Finding::Kind::unusedKey, Severity::info, key));
    std::stable_sort(all.begin(), all.end(),
                     [](const Finding& a, const Finding& b) { return a.severity > b.severity; });
    return all;
}

Support::Json HealthReport::toJSON() const { return healthReportFields.toJSON(*this); }
HealthReport HealthReport::fromJSON(const Support::Json& json) { return healthReportFields.fromJSON(json); }

}  // namespace ReferenceHealth
