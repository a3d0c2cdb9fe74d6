#include "CheckCore/Trail/TrailSummary.h"

#include "ReferenceHealth/Support/RecordFields.h"

namespace CheckCore {

using Support::Json;

namespace {

constexpr auto countsFields = Support::recordFields(
    "counts", Support::NestedErrors::asIs, Support::field("supported", &TrailSummary::Counts::supported),
    Support::field("needs_review", &TrailSummary::Counts::needsReview),
    Support::field("not_found", &TrailSummary::Counts::notFound),
    Support::field("unverifiable", &TrailSummary::Counts::unverifiable));

constexpr auto decisionsFields = Support::recordFields("decisions", Support::NestedErrors::asIs,
                                                       Support::field("accepted", &TrailSummary::Decisions::accepted),
                                                       Support::field("rejected", &TrailSummary::Decisions::rejected),
                                                       Support::field("pending", &TrailSummary::Decisions::pending),
                                                       Support::field("carried", &TrailSummary::Decisions::carried));

}  // namespace

void TrailSummary::Counts::add(Verdict verdict) noexcept {
    switch (verdict) {
        case Verdict::supported: ++supported; break;
        case Verdict::needsReview: ++needsReview; break;
        case Verdict::notFound: ++notFound; break;
        case Verdict::unverifiable: ++unverifiable; break;
    }
}

TrailSummary::Counts TrailSummary::Counts::of(const std::vector<Trail::Check>& checks) {
    Counts counts;
    for (const auto& c : checks) counts.add(c.verdict);
    return counts;
}

TrailSummary::Counts TrailSummary::Counts::of(const std::vector<CheckResult>& results) {
    Counts counts;
    for (const auto& r : results) counts.add(r.judgment.verdict);
    return counts;
}

Json TrailSummary::Counts::toJSON() const { return countsFields.toJSON(*this); }
TrailSummary::Counts TrailSummary::Counts::fromJSON(const Json& json) { return countsFields.fromJSON(json); }

void TrailSummary::Decisions::add(const Trail::UserDecision& decision) noexcept {
    using Status = Trail::UserDecision::Status;
    switch (decision.status) {
        case Status::accepted: ++accepted; break;
        case Status::rejected: ++rejected; break;
        case Status::pending: ++pending; break;
    }
    if (decision.carriedOver) ++carried;
}

TrailSummary::Decisions TrailSummary::Decisions::of(const std::vector<Trail::Check>& checks) {
    Decisions decisions;
    for (const auto& c : checks) decisions.add(c.userDecision);
    return decisions;
}

Json TrailSummary::Decisions::toJSON() const { return decisionsFields.toJSON(*this); }
TrailSummary::Decisions TrailSummary::Decisions::fromJSON(const Json& json) { return decisionsFields.fromJSON(json); }

}  // namespace CheckCore
