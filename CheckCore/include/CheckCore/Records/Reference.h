#pragma once
// One entry of the manuscript's bibliography as the checker sees it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CheckCore/Records/FamilyRef.h"

namespace CheckCore {

// Filled by name (`Reference{.key = "k", .title = "T"}`); fields are stored
// exactly as given (decoding relies on this to keep the DOI as written).
// Sources build theirs through withNormalizedDOI.
struct Reference {
    std::string key{};                 // the citation key claims use
    std::optional<std::string> doi{};  // normalised when built through withNormalizedDOI
    std::optional<std::string> title{};
    std::vector<std::string> authors{};  // in the order the source gave them
    std::optional<std::int64_t> year{};
    std::optional<std::string> file{};       // attached file, as the source wrote it
    std::optional<std::string> libraryID{};  // item in the reference-manager library
    std::vector<std::string> notices{};      // editorial notices (retraction, correction ...)
    std::optional<std::string> journal{};
    std::optional<std::string> volume{};
    std::optional<std::string> pages{};
    std::optional<FamilyRef> familyRef{};  // the paper in a sibling application's library

    // The reference with its DOI passed through DOI::normalize; a DOI that
    // does not normalise leaves the reference without one. Every other
    // field is kept as given.
    static Reference withNormalizedDOI(Reference fields);

    bool operator==(const Reference& other) const;
    std::size_t hash() const;
};

}  // namespace CheckCore
