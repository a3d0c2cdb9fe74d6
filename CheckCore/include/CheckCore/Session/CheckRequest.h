#pragma once
// What a caller hands a check run: the request with everything a run needs
// and the hooks through which a caller watches a run or replaces its
// reference-health step. The plan (rules only, or rules then the model
// judge, and why) is in CheckPlan.h, the events the run publishes while it
// works in CheckEvent.h, the outcome that closes it in CheckOutcome.h; this
// header includes all three. Nothing here needs a user interface.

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
#include "CheckCore/Session/CheckEvent.h"
#include "CheckCore/Session/CheckOutcome.h"
#include "CheckCore/Session/CheckPlan.h"
#include "CheckCore/Session/HealthOptions.h"
#include "CheckCore/Session/UserDecisions.h"
#include "CheckCore/Trail/Trail.h"
#include "CheckCore/Trail/TrailSummary.h"
#include "QuorlatSupport/RawValue.h"
#include "ReferenceHealth/Model/HealthInput.h"
#include "ReferenceHealth/Model/HealthReport.h"

namespace CheckCore {

struct CheckRequest;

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
    std::optional<Trail> previous{};                       // the manuscript's previous audit trail
    std::optional<ReferenceHealth::HealthInput> health{};  // absent: no health run
    HealthOptions healthOptions{};
    std::optional<ReferenceHealth::HealthReport> precomputedHealth{};  // present: no health run
    std::optional<std::filesystem::path> trailURL{};                   // absent: no file is written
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
