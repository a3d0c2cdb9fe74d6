/*
 * Picks rules or model checking. Without a model the mode is rules. A model judge that does not
 * run locally skips the memory test. Otherwise a device memory that is known and below the minimum
 * falls back to rules, and an unknown memory allows the model.
 */
#include "CheckCore/Session/CheckPlan.h"

namespace CheckCore {

std::pair<CheckMode, CheckPlan::Reason> CheckPlan::decide(bool hasModel, std::optional<std::uint64_t> deviceMemory,
                                                          std::uint64_t minimumModelMemory) {
    if (!hasModel) return {CheckMode::rules, Reason::noModel};
    if (deviceMemory && *deviceMemory < minimumModelMemory) return {CheckMode::rules, Reason::lowMemory};
    return {CheckMode::model, Reason::model};
}

std::pair<CheckMode, CheckPlan::Reason> CheckPlan::decide(const ModelBackedJudge* model,
                                                          std::optional<std::uint64_t> deviceMemory,
                                                          std::uint64_t minimumModelMemory) {
    if (!model) return {CheckMode::rules, Reason::noModel};
    if (!model->runsLocally()) return {CheckMode::model, Reason::model};
    return decide(true, deviceMemory, minimumModelMemory);
}

}  // namespace CheckCore
