#include "CheckCore/Session/RunTrail.h"

#include <exception>
#include <mutex>

#include "CheckCore/Session/TrailLocks.h"
#include "ReferenceHealth/Support/RawValue.h"

namespace CheckCore {

RunTrail::RunTrail(const CheckRequest& request, std::string manuscriptID, CheckMode mode, JudgeMethod method)
    : request_(request),
      manuscriptID_(std::move(manuscriptID)),
      mode_(mode),
      method_(std::move(method)),
      carryOver_(request.previous) {
    if (request.trailURL) file_.emplace(*request.trailURL);
}

Trail RunTrail::assemble(const std::vector<CheckResult>& results,
                         const std::optional<ReferenceHealth::HealthReport>& report, bool complete) {
    Trail::Run run;
    run.id = request_.runID;
    run.toolVersion = request_.toolVersion;
    run.engine = request_.engine;
    run.mode = std::string(Support::rawValue(mode_));
    run.complete = complete;
    run.judgedBy = method_;

    std::optional<Trail::Health> health;
    if (report) {
        static const std::vector<ReferenceHealth::ReferenceItem> none;
        health.emplace(*report, request_.health ? request_.health->references : none, request_.runID);
    }

    Trail trail = carryOver_.apply(Trail::fromResults(results, request_.manuscript, request_.libraryType,
                                                      std::move(run), std::move(health), manuscriptID_));
    if (request_.decisions) request_.decisions->applyTo(trail);
    return trail;
}

RunTrail::Save RunTrail::save(const std::vector<CheckResult>& results,
                              const std::optional<ReferenceHealth::HealthReport>& report, bool complete) {
    Save save{assemble(results, report, complete), std::nullopt};
    if (request_.hooks.onTrail) request_.hooks.onTrail(save.trail);
    if (!file_) return save;

    const auto& url = file_->path();
    try {
        const auto lock = TrailLocks::forPath(url);
        std::lock_guard guard(*lock);
        // The user may have decided something while the trail was offered.
        if (request_.decisions) request_.decisions->applyTo(save.trail);
        const auto saved = file_->save(save.trail);
        save.event = CheckEvent(CheckEvent::Saved{url, saved.movedAside});
    } catch (const std::exception& error) {
        save.event = CheckEvent(CheckEvent::SaveFailed{url, error.what()});
    }
    return save;
}

}  // namespace CheckCore
