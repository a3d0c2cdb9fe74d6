#pragma once
// One problem (or remark) about one or more references, with the severity
// chosen by whoever made it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorlatSupport/RawValue.h"
#include "ReferenceHealth/Model/Notice.h"
#include "ReferenceHealth/Model/WorkRecord.h"

namespace ReferenceHealth {

// Integer raw values, ordered by them: a higher value is more serious.
enum class Severity : int { info = 0, low = 1, medium = 2, high = 3 };

// Raw values 0 to 3; anything else gives nothing.
std::optional<Severity> severityFromRawValue(std::int64_t raw) noexcept;
inline int rawValue(Severity severity) noexcept { return static_cast<int>(severity); }

// The reference field a difference concerns.
enum class BibField { title, authors, year, journal };

struct FieldDifference {
    BibField field = BibField::title;
    std::string ours;    // the reference's value, as shown to the user
    std::string theirs;  // the record's value, as shown to the user
    bool operator==(const FieldDifference& other) const;
    std::size_t hash() const;
};

struct Finding {
    enum class Kind {
        notFound,
        uncertainMatch,
        doiNotFound,
        doiPointsElsewhere,
        metadataDiffers,
        missingDOI,
        retracted,
        concern,
        corrected,
        retractionUnconfirmed,
        duplicate,
        undefinedKey,
        unusedKey,
    };

    Kind kind = Kind::notFound;
    Severity severity = Severity::info;
    std::optional<Notice> notice;
    std::vector<FieldDifference> differences;
    std::optional<std::string> suggestedDOI;
    std::vector<std::string> keys;
    std::vector<RecordSource> sources;
    std::optional<std::string> detail;
    bool operator==(const Finding& other) const;
    std::size_t hash() const;
};

}  // namespace ReferenceHealth

template <>
struct QuorlatSupport::RawValues<ReferenceHealth::BibField> {
    using F = ReferenceHealth::BibField;
    static constexpr std::array<std::pair<F, std::string_view>, 4> table{{
        {F::title, "title"},
        {F::authors, "authors"},
        {F::year, "year"},
        {F::journal, "journal"},
    }};
};

template <>
struct QuorlatSupport::RawValues<ReferenceHealth::Finding::Kind> {
    using K = ReferenceHealth::Finding::Kind;
    static constexpr std::array<std::pair<K, std::string_view>, 13> table{{
        {K::notFound, "not_found"},
        {K::uncertainMatch, "uncertain_match"},
        {K::doiNotFound, "doi_not_found"},
        {K::doiPointsElsewhere, "doi_points_elsewhere"},
        {K::metadataDiffers, "metadata_differs"},
        {K::missingDOI, "missing_doi"},
        {K::retracted, "retracted"},
        {K::concern, "concern"},
        {K::corrected, "corrected"},
        {K::retractionUnconfirmed, "retraction_unconfirmed"},
        {K::duplicate, "duplicate"},
        {K::undefinedKey, "undefined_key"},
        {K::unusedKey, "unused_key"},
    }};
};
