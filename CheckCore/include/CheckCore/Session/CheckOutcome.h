#pragma once
// What a check run gives back when it closes.

#include <optional>
#include <string>
#include <vector>

#include "CheckCore/Records/Judgment.h"
#include "CheckCore/Session/CheckPlan.h"
#include "CheckCore/Trail/Trail.h"
#include "ReferenceHealth/Model/HealthReport.h"

namespace CheckCore {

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

}  // namespace CheckCore
