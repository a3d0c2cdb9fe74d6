#pragma once
// How well a candidate record fits a reference, as record matching scores it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "QuorlatSupport/RawValue.h"

namespace ReferenceHealth {

struct MatchScore {
    // How the record was found.
    enum class Via { doi, crossrefSearch, openAlexSearch };

    Via via = Via::doi;
    // Title similarity, or for an untitled reference the coverage of the
    // record's title by its raw text; 0 to 1.
    double title = 0.0;
    // First-author verdict: true agrees, false disagrees, absent cannot tell.
    std::optional<bool> author;
    std::optional<std::int64_t> yearDelta;

    bool operator==(const MatchScore& other) const;
    std::size_t hash() const;
};

}  // namespace ReferenceHealth

template <>
struct QuorlatSupport::RawValues<ReferenceHealth::MatchScore::Via> {
    using V = ReferenceHealth::MatchScore::Via;
    static constexpr std::array<std::pair<V, std::string_view>, 3> table{{
        {V::doi, "doi"},
        {V::crossrefSearch, "crossref_search"},
        {V::openAlexSearch, "openalex_search"},
    }};
};
