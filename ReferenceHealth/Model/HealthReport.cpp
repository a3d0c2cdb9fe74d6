#include "ReferenceHealth/Model/HealthReport.h"

#include <algorithm>

#include "QuorlatSupport/RecordFields.h"
#include "ReferenceHealth/Model/JSONForms.h"

namespace ReferenceHealth {

namespace {

// An absent reason hashes as 0, a present one as its integer plus one.
struct ReasonHash {
    void hash(QuorlatSupport::Hasher& h, const std::optional<StopReason>& reason) const {
        h.combine(reason ? static_cast<std::size_t>(*reason) + 1 : 0);
    }
};

constexpr auto itemHealthFields = QuorlatSupport::recordFields(
    "ItemHealth", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("key", &ItemHealth::key),
    QuorlatSupport::field("existence", &ItemHealth::existence), QuorlatSupport::field("record", &ItemHealth::record),
    QuorlatSupport::field("match", &ItemHealth::match), QuorlatSupport::field("findings", &ItemHealth::findings),
    QuorlatSupport::field("reason", &ItemHealth::reason, ReasonHash{}));

constexpr auto requestCountsFields =
    QuorlatSupport::recordFields("RequestCounts", QuorlatSupport::NestedErrors::asIs,
                                 QuorlatSupport::field("crossrefWork", &RequestCounts::crossrefWork),
                                 QuorlatSupport::field("crossrefBatch", &RequestCounts::crossrefBatch),
                                 QuorlatSupport::field("crossrefSearch", &RequestCounts::crossrefSearch),
                                 QuorlatSupport::field("openAlexList", &RequestCounts::openAlexList),
                                 QuorlatSupport::field("openAlexAutocomplete", &RequestCounts::openAlexAutocomplete),
                                 QuorlatSupport::field("openAlexWork", &RequestCounts::openAlexWork),
                                 QuorlatSupport::field("doiOrg", &RequestCounts::doiOrg),
                                 QuorlatSupport::field("cacheHits", &RequestCounts::cacheHits),
                                 QuorlatSupport::field("openAlexCostUSD", &RequestCounts::openAlexCostUSD));

constexpr auto healthReportFields = QuorlatSupport::recordFields(
    "HealthReport", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("items", &HealthReport::items),
    QuorlatSupport::field("duplicates", &HealthReport::duplicates),
    QuorlatSupport::field("undefinedKeys", &HealthReport::undefinedKeys),
    QuorlatSupport::field("unusedKeys", &HealthReport::unusedKeys),
    QuorlatSupport::field("online", &HealthReport::online), QuorlatSupport::field("stop", &HealthReport::stop),
    QuorlatSupport::field("retryAfter", &HealthReport::retryAfter, QuorlatSupport::ISO8601Text{}),
    QuorlatSupport::field("requests", &HealthReport::requests));

}  // namespace

// ItemHealth

QuorlatSupport::Json toJSON(const ItemHealth& record) { return itemHealthFields.toJSON(record); }
ItemHealth fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<ItemHealth>) {
    return itemHealthFields.fromJSON(json);
}
bool ItemHealth::operator==(const ItemHealth& o) const { return itemHealthFields.equal(*this, o); }
std::size_t ItemHealth::hash() const { return itemHealthFields.hash(*this); }

// RequestCounts

std::int64_t RequestCounts::total() const noexcept {
    return crossrefWork + crossrefBatch + crossrefSearch + openAlexList + openAlexAutocomplete + openAlexWork + doiOrg;
}

QuorlatSupport::Json toJSON(const RequestCounts& record) { return requestCountsFields.toJSON(record); }
RequestCounts fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<RequestCounts>) {
    return requestCountsFields.fromJSON(json);
}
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

QuorlatSupport::Json toJSON(const HealthReport& record) { return healthReportFields.toJSON(record); }
HealthReport fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<HealthReport>) {
    return healthReportFields.fromJSON(json);
}

}  // namespace ReferenceHealth
