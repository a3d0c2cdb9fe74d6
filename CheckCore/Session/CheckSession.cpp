#include "CheckCore/Session/CheckSession.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CheckCore/Checker/Checker.h"
#include "CheckCore/Session/EventQueue.h"
#include "CheckCore/Session/HealthBridge.h"
#include "CheckCore/Session/ReadAhead.h"
#include "CheckCore/Session/RunTrail.h"
#include "QuorlatSupport/Cancellation.h"
#include "ReferenceHealth/Matching/LocalChecks.h"

namespace CheckCore {

struct CheckSession::State {
    explicit State(CheckRequest request) : request(std::move(request)) {}

    const CheckRequest request;
    EventQueue events;
    std::mutex lock;
    bool stopped = false;     // guarded by lock
    std::stop_source cancel;  // requested when the consumer went away

    void stop() {
        std::lock_guard guard(lock);
        stopped = true;
    }

    // Stopped by the caller, or the run cancelled.
    bool isStopped() {
        {
            std::lock_guard guard(lock);
            if (stopped) return true;
        }
        return cancel.stop_requested();
    }

    // The hook first, then the stream. A hook that throws does not end the
    // run; the event still goes onto the stream.
    void emit(CheckEvent event) {
        if (request.hooks.onEvent) {
            try {
                request.hooks.onEvent(event);
            } catch (...) {
            }
        }
        events.push(std::move(event));
    }
};

namespace {

// A random (version 4) UUID in upper-case canonical form, from libuuid.
std::string randomUUID() {
    uuid_t id;
    ::uuid_generate_random(id);
    char text[37];
    ::uuid_unparse_upper(id, text);
    return text;
}

// The report of a health check that may not go online: the checks that
// need no network, and every item left unchecked with reason network_off.
ReferenceHealth::HealthReport offlineReport(const ReferenceHealth::HealthInput& input) {
    ReferenceHealth::HealthReport report;
    report.duplicates = ReferenceHealth::LocalChecks::duplicates(input.references);
    // The defined keys: the input's own set, else the references' keys.
    std::set<std::string> referenceKeys;
    if (!input.bibKeys)
        for (const auto& item : input.references) referenceKeys.insert(item.key);
    const std::set<std::string>& bib = input.bibKeys ? *input.bibKeys : referenceKeys;
    auto keys = ReferenceHealth::LocalChecks::undefinedAndUnused(input.citedKeys, bib);
    report.undefinedKeys = std::move(keys.undefined);
    report.unusedKeys = std::move(keys.unused);
    for (const auto& item : input.references) {
        ReferenceHealth::ItemHealth health;
        health.key = item.key;
        health.existence = ReferenceHealth::Existence::notChecked;
        health.reason = ReferenceHealth::StopReason::networkOff;
        report.items.push_back(std::move(health));
    }
    report.online = false;
    return report;
}

// Papers read ahead of the driver and not yet used, at least.
constexpr std::size_t readAheadWindow = 4;

// The driver of one run with its working state.
class Run {
public:
    explicit Run(std::shared_ptr<CheckSession::State> state)
        : state_(std::move(state)), request_(state_->request), stop_(state_->cancel.get_token()) {}

    void operator()() {
        std::optional<CheckOutcome> outcome;
        try {
            outcome = drive();
        } catch (...) {
            // Nothing the run calls is expected to throw; should something
            // still do so, the run ends incomplete rather than silently.
            waitForHealth();
            CheckOutcome failed;
            failed.results = results_;
            failed.health = report_;
            failed.complete = false;
            failed.mode = mode_;
            outcome = std::move(failed);
        }
        state_->emit(CheckEvent::Finished{std::move(*outcome)});
        state_->events.close();
    }

private:
    std::shared_ptr<CheckSession::State> state_;
    const CheckRequest& request_;
    std::stop_token stop_;

    CheckMode mode_ = CheckMode::rules;
    CheckPlan::Reason reason_ = CheckPlan::Reason::noModel;
    std::string manuscriptID_;
    JudgeMethod method_;
    std::jthread healthThread_;
    std::optional<ReferenceHealth::HealthReport> healthValue_;  // written by the health thread
    std::optional<ReferenceHealth::HealthReport> report_;
    std::vector<CheckResult> results_;
    std::vector<Checker::Prepared> prepared_;
    TrailSummary::Counts counts_;
    bool stagesDone_ = false;
    std::optional<std::string> saveError_;

    CheckOutcome drive() {
        // 1-2. Plan and announce.
        std::tie(mode_, reason_) = request_.plan();
        const auto& claims = request_.manuscript.claims;
        state_->emit(CheckEvent::Started{static_cast<std::int64_t>(claims.size()), mode_, reason_});

        // 3. The manuscript's identifier.
        if (request_.previous && request_.previous->manuscript.id)
            manuscriptID_ = *request_.previous->manuscript.id;
        else if (request_.manuscriptID)
            manuscriptID_ = *request_.manuscriptID;
        else
            manuscriptID_ = randomUUID();

        // 4. The active judge's method.
        method_ = mode_ == CheckMode::model ? request_.model->method() : request_.rules.method();

        // 5. Health.
        if (request_.precomputedHealth) {
            report_ = request_.precomputedHealth;
            state_->emit(CheckEvent::Health{*report_});
        } else if (request_.health) {
            startHealth();
        }

        // 6. The run's checker and index cache. The cited papers' texts are
        // read ahead in parallel, in the order the claims will need them.
        std::shared_ptr<PaperTextProvider> texts = request_.texts;
        if (texts) {
            const std::size_t threads = ReadAhead::defaultThreads();
            texts = std::make_shared<ReadAhead>(
                std::move(texts), ReadAhead::schedule(claims, request_.library), threads,
                std::max<std::size_t>(readAheadWindow, 2 * threads), [state = state_] { return state->isStopped(); },
                stop_);
        }
        const auto rules = std::make_shared<RuleJudge>(request_.rules);
        const Checker checker(request_.library, std::move(texts), rules, request_.topK, request_.embedding, false);
        Checker::IndexCache cache;

        // 7. Embedding pre-pass.
        if (request_.embedding && request_.embedding->store && request_.embedder && !state_->isStopped()) {
            try {
                const auto requests = checker.embeddingRequests(request_.manuscript, cache);
                request_.embedding->store->embed(requests, *request_.embedder, 32, stop_);
            } catch (...) {
                // The rankings fall back to what the store holds.
            }
        }

        RunTrail trail(request_, manuscriptID_, mode_, method_);

        // 8. Rule stage.
        for (std::size_t i = 0; i < claims.size(); ++i) {
            if (state_->isStopped()) break;
            Checker::Prepared p = checker.prepare(claims[i], cache);
            const auto stage = mode_ == CheckMode::rules ? CheckResult::Stage::final : CheckResult::Stage::rules;
            CheckResult result;
            try {
                result = checker.check(p, *rules, std::nullopt, stage, stop_);
            } catch (const QuorlatSupport::Cancelled&) {
                break;  // the run was cancelled inside the judge
            }
            counts_.add(result.judgment.verdict);
            prepared_.push_back(std::move(p));
            results_.push_back(result);
            trail.prepare(i, results_.back());
            state_->emit(CheckEvent::Ruled{static_cast<std::int64_t>(i), std::move(result)});
        }

        // 9. After a complete rule stage: counts, first save, model stage.
        const bool allRuled = results_.size() == claims.size();
        if (allRuled) {
            state_->emit(CheckEvent::RulesFinished{counts_});
            save(trail, mode_ == CheckMode::rules);
            stagesDone_ = true;
            if (mode_ == CheckMode::model && !modelStage(checker, trail)) stagesDone_ = false;
        }

        // 10-11. Health report and its issues.
        waitForHealth();
        if (report_) results_ = HealthBridge::annotate(std::move(results_), *report_);

        // 12. Final trail.
        CheckOutcome outcome;
        if (allRuled) {
            const bool complete = stagesDone_ && !stop_.stop_requested();
            outcome.trail = save(trail, complete);
            outcome.complete = complete;
        } else {
            outcome.trail = trail.assemble(results_, report_, false);
            outcome.complete = false;
        }

        // 13. The outcome.
        outcome.results = std::move(results_);
        outcome.health = report_;
        outcome.mode = mode_;
        outcome.saveError = saveError_;
        return outcome;
    }

    // One save point: the trail to onTrail and to its file, the write
    // reported as saved or save_failed. The trail is the run trail's own.
    const Trail& save(RunTrail& trail, bool complete) {
        auto saved = trail.save(results_, report_, complete);
        if (saved.event) {
            if (const auto* failed = saved.event->get<CheckEvent::SaveFailed>())
                saveError_ = failed->reason;
            else
                saveError_.reset();
            state_->emit(std::move(*saved.event));
        }
        return saved.trail;
    }

    // The model judge on every claim with paper texts, reusing an earlier
    // answer for the same input, model and prompt. False when it was left
    // early because the run was stopped.
    bool modelStage(const Checker& checker, RunTrail& trail) {
        ModelBackedJudge& model = *request_.model;
        const std::map<std::string, Trail::ReusableAnswer> answers =
            request_.previous ? request_.previous->reusableAnswers() : std::map<std::string, Trail::ReusableAnswer>{};
        std::int64_t sinceSave = 0;

        for (std::size_t i = 0; i < prepared_.size(); ++i) {
            const Checker::Prepared& p = prepared_[i];
            if (!p.hasPapers()) continue;
            if (state_->isStopped()) return false;

            const std::optional<std::string> hash = model.requestHash(p.claim, p.candidates, p.papers);
            const Trail::ReusableAnswer* reuse = nullptr;
            if (hash) {
                const auto found = answers.find(*hash);
                if (found != answers.end()) {
                    const JudgeMethod current = model.method();
                    const auto& earlier = found->second.method;
                    const std::optional<std::string> earlierModel = earlier ? earlier->model : std::nullopt;
                    const std::optional<std::string> earlierPrompt = earlier ? earlier->prompt : std::nullopt;
                    if (earlierModel == current.model && earlierPrompt == current.prompt) reuse = &found->second;
                }
            }

            CheckResult result;
            try {
                result = checker.check(p, model, reuse ? std::optional<ModelAnswer>(reuse->answer) : std::nullopt,
                                       CheckResult::Stage::final, stop_);
            } catch (const QuorlatSupport::Cancelled&) {
                return false;  // the claim keeps its rule result
            }
            if (reuse) result.reusedFrom = reuse->judgedIn;
            results_[i] = result;
            trail.prepare(i, results_[i]);
            state_->emit(CheckEvent::Judged{static_cast<std::int64_t>(i), std::move(result), reuse != nullptr});

            ++sinceSave;
            if (request_.saveEvery <= 0 || sinceSave >= request_.saveEvery) {
                save(trail, false);
                sinceSave = 0;
            }
        }
        return true;
    }

    void startHealth() {
        const auto state = state_;
        auto* value = &healthValue_;
        healthThread_ = std::jthread([state, value](std::stop_token stop) {
            const auto& request = state->request;
            std::optional<ReferenceHealth::HealthReport> report;
            if (request.hooks.runHealth) {
                try {
                    report = request.hooks.runHealth(*request.health, request.healthOptions, stop);
                } catch (...) {
                    // A failing health hook still leaves the offline checks.
                }
            }
            if (!report && !request.hooks.runHealth) {
                try {
                    report = HealthBridge::check(*request.health, request.healthOptions, {}, stop);
                } catch (...) {
                    // The check reports its failures itself; anything else
                    // still leaves the offline checks below.
                }
            }
            if (!report) report = offlineReport(*request.health);
            state->emit(CheckEvent::Health{*report});
            *value = std::move(report);
        });
    }

    // Only when a health run started: cancel it when the run was stopped,
    // tell the caller, and take its report once it has ended.
    void waitForHealth() {
        if (!healthThread_.joinable()) return;
        if (state_->isStopped()) healthThread_.request_stop();
        if (request_.hooks.onWaitingForHealth) {
            try {
                request_.hooks.onWaitingForHealth();
            } catch (...) {
            }
        }
        healthThread_.join();
        if (healthValue_) report_ = std::move(healthValue_);
    }
};

}  // namespace

CheckSession::CheckSession(CheckRequest request) : state_(std::make_shared<State>(std::move(request))) {
    // A consumer that stops listening stops and cancels the run.
    std::weak_ptr<State> weak = state_;
    state_->events.onCancel([weak] {
        if (const auto state = weak.lock()) {
            state->stop();
            state->cancel.request_stop();
        }
    });
    thread_ = std::jthread([state = state_] {
        Run run(state);
        run();
    });
}

CheckSession::~CheckSession() {
    state_->events.cancel();
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();  // the run holds its state and ends on its own
    else
        thread_.join();
}

const CheckRequest& CheckSession::request() const { return state_->request; }

std::optional<CheckEvent> CheckSession::nextEvent(std::stop_token stop) { return state_->events.pop(stop); }

void CheckSession::stop() { state_->stop(); }

std::optional<CheckOutcome> CheckSession::outcome() {
    std::optional<CheckOutcome> last;
    while (auto event = state_->events.pop()) {
        if (auto* finished = std::get_if<CheckEvent::Finished>(&event->value)) last = std::move(finished->outcome);
    }
    return last;
}

}  // namespace CheckCore
