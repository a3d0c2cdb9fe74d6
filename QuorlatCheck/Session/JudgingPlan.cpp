#include "QuorlatCheck/Session/JudgingPlan.h"

#include <unistd.h>

namespace QuorlatCheck {

JudgingPlan JudgingPlan::decide(const Inputs& inputs) {
    JudgingPlan plan;
    plan.keyNotUsed = inputs.ownKey ? std::nullopt : inputs.keyNotUsed;
    if (inputs.ownKey) {
        plan.engine = *inputs.ownKey;
        plan.usesModel = true;
        plan.reason = Reason::model;
        return plan;
    }
    plan.engine = JudgeEngine::onDevice();
    if (!inputs.language.isEnglish()) {
        plan.reason = Reason::language;
    } else if (inputs.physicalMemory < minimumModelMemory) {
        plan.reason = Reason::lowMemory;
    } else if (!inputs.modelInstalled) {
        plan.reason = Reason::noModel;
    } else if (!inputs.useModel) {
        plan.reason = Reason::modelOff;
    } else {
        plan.reason = Reason::model;
        plan.usesModel = true;
    }
    return plan;
}

std::uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace QuorlatCheck
