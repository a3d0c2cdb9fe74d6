/*
 * Plans the request by passing its model and memory figures to `CheckPlan::decide`.
 */
#include "CheckCore/Session/CheckRequest.h"

namespace CheckCore {

std::pair<CheckMode, CheckPlan::Reason> CheckRequest::plan() const {
    return CheckPlan::decide(model.get(), deviceMemory, minimumModelMemory);
}

}  // namespace CheckCore
