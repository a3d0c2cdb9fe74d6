#pragma once
// One editorial notice about a work (retraction, correction, expression of
// concern and their kin), after the health run has merged what several
// sources said about it.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorlatSupport/RawValue.h"

namespace ReferenceHealth {

struct Notice {
    enum class Kind {
        retraction,
        withdrawal,
        removal,
        partialRetraction,
        expressionOfConcern,
        correction,
        erratum,
        corrigendum,
        addendum,
        clarification,
    };

    // Integer raw values, ordered by them: a higher level is more serious.
    enum class Level : int { correction = 1, concern = 2, retraction = 3 };

    Kind kind = Kind::retraction;
    std::optional<std::string> label;
    std::optional<std::string> date;  // "YYYY-MM-DD"
    std::optional<std::string> noticeDOI;
    std::vector<std::string> sources;  // plain source names as the clients write them
    std::vector<std::string> recordIDs;
    std::vector<Kind> otherKinds;  // further kinds reported for the same notice

    static Level level(Kind kind) noexcept;
    Level level() const noexcept { return level(kind); }
    static std::vector<Kind> allKinds();

    // The resolver's address of the notice itself, when it has a DOI.
    std::optional<std::string> link(std::string_view doiResolverBase = "https://doi.org/") const;
    bool operator==(const Notice& other) const;
    std::size_t hash() const;
};

// Level raw values: 1, 2, 3; anything else gives nothing.
std::optional<Notice::Level> levelFromRawValue(std::int64_t raw) noexcept;
inline int rawValue(Notice::Level level) noexcept { return static_cast<int>(level); }

}  // namespace ReferenceHealth

template <>
struct QuorlatSupport::RawValues<ReferenceHealth::Notice::Kind> {
    using K = ReferenceHealth::Notice::Kind;
    static constexpr std::array<std::pair<K, std::string_view>, 10> table{{
        {K::retraction, "retraction"},
        {K::withdrawal, "withdrawal"},
        {K::removal, "removal"},
        {K::partialRetraction, "partial_retraction"},
        {K::expressionOfConcern, "expression_of_concern"},
        {K::correction, "correction"},
        {K::erratum, "erratum"},
        {K::corrigendum, "corrigendum"},
        {K::addendum, "addendum"},
        {K::clarification, "clarification"},
    }};
};
