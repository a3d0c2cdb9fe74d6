#pragma once
// A hedge that the rule checks found in a paper and that the citing
// sentence drops.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

struct HedgeSignal {
    enum class Kind { modal, evidential, evaluative, scope };

    std::vector<Kind> kinds;                 // distinct kinds of the evidence's hedge phrases
    std::vector<std::string> evidenceTerms;  // distinct hedge phrases of the evidence
    std::vector<std::string> claimTerms;     // assertive terms of the claim the evidence lacks
    std::optional<std::string> foundBy;      // what found the signal

    bool operator==(const HedgeSignal& other) const;
    std::size_t hash() const;
};

std::size_t hashValue(HedgeSignal::Kind kind) noexcept;

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::HedgeSignal::Kind> {
    using K = CheckCore::HedgeSignal::Kind;
    static constexpr std::array<std::pair<K, std::string_view>, 4> table{{
        {K::modal, "modal"},
        {K::evidential, "evidential"},
        {K::evaluative, "evaluative"},
        {K::scope, "scope"},
    }};
};
