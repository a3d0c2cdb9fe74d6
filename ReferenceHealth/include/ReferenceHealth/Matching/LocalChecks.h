#pragma once
// The checks of a reference list that need no network: references listed
// more than once, and cited keys without an entry or entries never cited.
// Pure functions; safe from any thread.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ReferenceHealth/Model/Finding.h"
#include "ReferenceHealth/Model/ReferenceItem.h"

namespace ReferenceHealth::LocalChecks {

// One `duplicate` finding (severity low, source local) per group of items
// that are the same work under at least two different keys: same DOI, then
// same title and first author, then nearly equal raw texts of untitled
// items. Detail "same_doi" or "same_title".
std::vector<Finding> duplicates(const std::vector<ReferenceItem>& items);

struct KeyMismatches {
    std::vector<std::string> undefined;  // cited but not defined
    std::vector<std::string> unused;     // defined but never cited
};

// Both lists sorted by code point; both empty when `cited` is absent. Keys
// compare as exact texts (canonically equivalent texts are the same key).
KeyMismatches undefinedAndUnused(const std::optional<std::set<std::string>>& cited, const std::set<std::string>& bib);

}  // namespace ReferenceHealth::LocalChecks
