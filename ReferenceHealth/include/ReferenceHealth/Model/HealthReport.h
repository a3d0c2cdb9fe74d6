#pragma once
// The result of a reference-health check: one ItemHealth per reference, the
// duplicates and key problems found without the network, and what the run
// sent to the services.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorlatSupport/RawValue.h"
#include "ReferenceHealth/Model/Finding.h"
#include "ReferenceHealth/Model/MatchScore.h"
#include "ReferenceHealth/Model/WorkRecord.h"

namespace ReferenceHealth {

// Whether a reference was found.
enum class Existence { found, uncertain, notFound, notChecked };

// Why online checking stopped before the end.
// Why a run left references unchecked. timeLimit: the run's overall time
// was spent (services that answer, but too slowly to finish).
enum class StopReason { networkOff, requestLimit, rateLimited, budgetExhausted, serviceError, cancelled, timeLimit };

struct ItemHealth {
    std::string key;  // the ReferenceItem's key
    Existence existence = Existence::notChecked;
    std::optional<WorkRecord> record;
    std::optional<MatchScore> match;
    std::vector<Finding> findings;  // highest severity first
    std::optional<StopReason> reason;
    bool operator==(const ItemHealth& other) const;
    std::size_t hash() const;
};

struct RequestCounts {
    std::int64_t crossrefWork = 0;
    std::int64_t crossrefBatch = 0;
    std::int64_t crossrefSearch = 0;
    std::int64_t openAlexList = 0;
    std::int64_t openAlexAutocomplete = 0;
    std::int64_t openAlexWork = 0;
    std::int64_t doiOrg = 0;
    std::int64_t cacheHits = 0;
    double openAlexCostUSD = 0.0;

    // The seven request counters; cache hits and cost are not requests.
    std::int64_t total() const noexcept;
    bool operator==(const RequestCounts& other) const;
    std::size_t hash() const;
};

struct HealthReport {
    std::vector<ItemHealth> items;  // input order
    std::vector<Finding> duplicates;
    std::vector<std::string> undefinedKeys;  // ascending text order
    std::vector<std::string> unusedKeys;     // ascending text order
    bool online = false;
    std::optional<StopReason> stop;
    std::optional<std::chrono::system_clock::time_point> retryAfter;
    RequestCounts requests;

    // Every finding of the report (items, duplicates, one per undefined and
    // unused key), highest severity first, production order among equals.
    std::vector<Finding> allFindings() const;
};

}  // namespace ReferenceHealth

template <>
struct QuorlatSupport::RawValues<ReferenceHealth::Existence> {
    using E = ReferenceHealth::Existence;
    static constexpr std::array<std::pair<E, std::string_view>, 4> table{{
        {E::found, "found"},
        {E::uncertain, "uncertain"},
        {E::notFound, "not_found"},
        {E::notChecked, "not_checked"},
    }};
};

template <>
struct QuorlatSupport::RawValues<ReferenceHealth::StopReason> {
    using S = ReferenceHealth::StopReason;
    static constexpr std::array<std::pair<S, std::string_view>, 7> table{{
        {S::networkOff, "network_off"},
        {S::requestLimit, "request_limit"},
        {S::rateLimited, "rate_limited"},
        {S::budgetExhausted, "budget_exhausted"},
        {S::serviceError, "service_error"},
        {S::cancelled, "cancelled"},
        {S::timeLimit, "time_limit"},
    }};
};
