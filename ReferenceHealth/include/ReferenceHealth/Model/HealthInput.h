#pragma once
// What a reference-health check takes in. Held in memory only.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ReferenceHealth/Model/ReferenceItem.h"

namespace ReferenceHealth {

struct HealthInput {
    // The items to check; the report's item healths follow this order.
    std::vector<ReferenceItem> references;
    // Keys cited in the manuscript; absent when built without a manuscript
    // (then no undefined or unused keys are reported).
    std::optional<std::set<std::string>> citedKeys;
    // Keys defined in the bibliography files; absent when built from a
    // manuscript's own reference list (the items' keys stand in for them).
    std::optional<std::set<std::string>> bibKeys;
};

}  // namespace ReferenceHealth
