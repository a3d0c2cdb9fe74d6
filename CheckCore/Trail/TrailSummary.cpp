#include "CheckCore/Trail/TrailSummary.h"

namespace CheckCore {

using Support::Json;
using Support::JsonReader;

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

Json TrailSummary::Counts::toJSON() const {
    return Json{{"supported", supported}, {"needs_review", needsReview}, {"not_found", notFound},
                {"unverifiable", unverifiable}};
}

TrailSummary::Counts TrailSummary::Counts::fromJSON(const Json& json) {
    JsonReader r(json, "counts");
    return Counts{r.integer("supported"), r.integer("needs_review"), r.integer("not_found"),
                  r.integer("unverifiable")};
}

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

Json TrailSummary::Decisions::toJSON() const {
    return Json{{"accepted", accepted}, {"rejected", rejected}, {"pending", pending}, {"carried", carried}};
}

TrailSummary::Decisions TrailSummary::Decisions::fromJSON(const Json& json) {
    JsonReader r(json, "decisions");
    return Decisions{r.integer("accepted"), r.integer("rejected"), r.integer("pending"), r.integer("carried")};
}

}  // namespace CheckCore
