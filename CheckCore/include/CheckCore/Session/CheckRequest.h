#pragma once
// What a caller hands a check run and what it gets back: the request with
// everything a run needs, the plan (rules only, or rules then the model
// judge, and why), the events the run publishes while it works, the outcome
// that closes it, and the hooks through which a caller watches a run or
// replaces its reference-health step. Nothing here needs a user interface.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "CheckCore/Checker/LibraryIndex.h"
#include "CheckCore/PaperSources/PaperTextProvider.h"
#include "CheckCore/Records/Claim.h"
#include "CheckCore/Records/Judgment.h"
#include "CheckCore/Retrieval/EmbeddingRetrieval.h"
#include "CheckCore/Retrieval/Judge.h"
#include "CheckCore/Retrieval/RuleJudge.h"
#include "CheckCore/Retrieval/TextEmbedder.h"
#include "CheckCore/Session/HealthOptions.h"
#include "CheckCore/Session/UserDecisions.h"
#include "CheckCore/Trail/Trail.h"
#include "CheckCore/Trail/TrailSummary.h"
#include "ReferenceHealth/Model/HealthInput.h"
#include "ReferenceHealth/Model/HealthReport.h"
#include "ReferenceHealth/Support/RawValue.h"

namespace CheckCore {

// Whether a run asks a language model after the rules.
enum class CheckMode { rules, model };

struct CheckPlan {
    CheckPlan() = delete;

    // Why a run has its mode. The mode is "model" exactly when the reason is.
    enum class Reason { model, noModel, lowMemory };

    // The least device memory an on-device model judge needs, in bytes.
    static constexpr std::uint64_t defaultMinimumModelMemory = 7'000'000'000ULL;

    // Without a model: rules, no_model. With one: model, unless the device
    // memory is known and below the minimum (rules, low_memory).
    static std::pair<CheckMode, Reason> decide(bool hasModel, std::optional<std::uint64_t> deviceMemory,
                                               std::uint64_t minimumModelMemory);
    // The plan for a request's judge: a judge whose model does not run on
    // this machine is not held to the memory floor.
    static std::pair<CheckMode, Reason> decide(const ModelBackedJudge* model,
                                               std::optional<std::uint64_t> deviceMemory,
                                               std::uint64_t minimumModelMemory);
};

struct CheckRequest;

// The result of a whole run.
struct CheckOutcome {
    // One per ruled claim, in claim order: the model result where the model
    // stage judged the claim, else the rule result; health issues added
    // when a health report exists.
    std::vector<CheckResult> results;
    // The precomputed report or the report of the run's health run.
    std::optional<ReferenceHealth::HealthReport> health;
    // The last trail the run assembled, also when it was not written.
    Trail trail;
    // Every claim ruled, the model stage (in model mode) through every
    // claim, and the run not cancelled at the end.
    bool complete = false;
    CheckMode mode = CheckMode::rules;
    // Why the last trail the run tried to write is not on disk; absent
    // when it was written or when the run was not asked to write one.
    std::optional<std::string> saveError;
};

// One step of a run, published in this order: started; ruled per claim;
// rulesFinished; health (at any point before finished); judged per claim
// (model mode); saved or saveFailed after every write; finished last.
struct CheckEvent {
    struct Started {
        std::int64_t claims = 0;  // number of claims in the manuscript
        CheckMode mode = CheckMode::rules;
        CheckPlan::Reason reason = CheckPlan::Reason::noModel;
    };
    struct Ruled {
        std::int64_t index = 0;  // position in manuscript.claims, from 0
        CheckResult result;
    };
    struct RulesFinished {
        TrailSummary::Counts counts;  // the rule results by verdict
    };
    struct Health {
        ReferenceHealth::HealthReport report;
    };
    struct Judged {
        std::int64_t index = 0;  // position in manuscript.claims, from 0
        CheckResult result;
        bool reused = false;  // an earlier answer was handed to the judge
    };
    struct Saved {
        std::filesystem::path url;  // the request's trail URL
        // Where an unreadable file found at the trail's place was moved
        // before this write.
        std::optional<std::filesystem::path> movedAside;
    };
    // A trail write that failed; the run goes on and tries again at its
    // next save point.
    struct SaveFailed {
        std::filesystem::path url;
        std::string reason;
    };
    struct Finished {
        CheckOutcome outcome;
    };

    using Value = std::variant<Started, Ruled, RulesFinished, Health, Judged, Saved, SaveFailed, Finished>;
    Value value;

    // From any payload above.
    template <typename T>
        requires std::is_constructible_v<Value, T> && (!std::is_same_v<std::remove_cvref_t<T>, CheckEvent>)
    CheckEvent(T payload) : value(std::move(payload)) {}  // NOLINT(google-explicit-constructor)

    template <typename T>
    bool is() const noexcept {
        return std::holds_alternative<T>(value);
    }
    template <typename T>
    const T* get() const noexcept {
        return std::get_if<T>(&value);
    }
    // "started", "ruled", "rules_finished", "health", "judged", "saved",
    // "save_failed", "finished".
    std::string_view name() const noexcept;
};

// Optional callbacks of a request. Each may be called from a thread other
// than the caller's and must be safe to call from any thread; onEvent may be
// called from the run's thread and the health thread at the same time.
struct CheckSessionHooks {
    // With every event, on the thread that produces it, right before the
    // event goes onto the session's stream.
    std::function<void(const CheckEvent&)> onEvent;
    // With every trail the run is about to save, before the file is written
    // and also when no trail URL is given; never for the trail of a run
    // whose rule stage was interrupted.
    std::function<void(const Trail&)> onTrail;
    // Replaces the default health check; called once on the health thread
    // with the request's health input and options. `stop` is requested when
    // the run no longer waits for the report.
    std::function<ReferenceHealth::HealthReport(const ReferenceHealth::HealthInput&, const HealthOptions&,
                                                std::stop_token stop)>
        runHealth;
    // Right before the run waits for its health run; only when one started.
    std::function<void()> onWaitingForHealth;
};

// Everything one run needs, filled by name; every field has a default, so a
// caller names only what it sets, in this order:
//
//     CheckRequest request{.manuscript = manuscript,
//                          .library = library,
//                          .texts = texts,
//                          .trailURL = trailPath,
//                          .runID = newRunID(),
//                          .toolVersion = "1.0",
//                          .libraryType = "bibtex",
//                          .engine = "rule"};
struct CheckRequest {
    Manuscript manuscript{};  // claims are checked in array order
    LibraryIndex library{};   // resolves cited keys
    std::shared_ptr<PaperTextProvider> texts{};
    RuleJudge rules = RuleJudge::standard();      // the judge of the rule stage
    std::shared_ptr<ModelBackedJudge> model{};    // absent: a rules-only run
    std::optional<std::uint64_t> deviceMemory{};  // bytes; absent: unknown
    std::uint64_t minimumModelMemory = CheckPlan::defaultMinimumModelMemory;
    std::optional<Trail> previous{};  // the manuscript's previous audit trail
    std::optional<ReferenceHealth::HealthInput> health{};  // absent: no health run
    HealthOptions healthOptions{};
    std::optional<ReferenceHealth::HealthReport> precomputedHealth{};  // present: no health run
    std::optional<std::filesystem::path> trailURL{};  // absent: no file is written
    std::int64_t saveEvery = 10;  // model judgments between saves; <= 0: after every one
    std::string runID{};          // the trail's run id, "checked_in" and "judged_in"
    std::string toolVersion{};
    std::string libraryType{};  // "bibtex", "word" or "pdf"
    std::string engine{};
    std::int64_t topK = 5;
    std::optional<EmbeddingRetrieval> embedding{};  // absent: lexical retrieval only
    std::shared_ptr<TextEmbedder> embedder{};       // fills the embedding store before the rule stage
    std::optional<std::string> manuscriptID{};      // used when the previous trail has none
    CheckSessionHooks hooks{};
    // The user's current decisions, applied to every trail the run
    // assembles; absent: only the carried-over decisions.
    std::shared_ptr<UserDecisions> decisions{};

    // The run's mode and why (CheckPlan::decide with the model judge).
    std::pair<CheckMode, CheckPlan::Reason> plan() const;
};

}  // namespace CheckCore

template <>
struct Support::RawValues<CheckCore::CheckMode> {
    using M = CheckCore::CheckMode;
    static constexpr std::array<std::pair<M, std::string_view>, 2> table{{
        {M::rules, "rules"},
        {M::model, "model"},
    }};
};

template <>
struct Support::RawValues<CheckCore::CheckPlan::Reason> {
    using R = CheckCore::CheckPlan::Reason;
    static constexpr std::array<std::pair<R, std::string_view>, 3> table{{
        {R::model, "model"},
        {R::noModel, "no_model"},
        {R::lowMemory, "low_memory"},
    }};
};
