#pragma once
// The events a check run publishes while it works.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "CheckCore/Records/Judgment.h"
#include "CheckCore/Session/CheckOutcome.h"
#include "CheckCore/Session/CheckPlan.h"
#include "CheckCore/Trail/TrailSummary.h"
#include "ReferenceHealth/Model/HealthReport.h"

namespace CheckCore {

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
        std::optional<std::filesystem::path> movedAside = std::nullopt;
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
    requires std::is_constructible_v<Value, T> &&
        (!std::is_same_v<std::remove_cvref_t<T>, CheckEvent>)CheckEvent(T payload)
        : value(std::move(payload)) {}  // NOLINT(google-explicit-constructor)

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

}  // namespace CheckCore
