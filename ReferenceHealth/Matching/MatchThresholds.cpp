#include "ReferenceHealth/Matching/MatchThresholds.h"

#include "ReferenceHealth/Support/RecordFields.h"

namespace ReferenceHealth {

namespace {

using Support::NumberNamedByKey;

constexpr auto matchThresholdsFields =
    Support::recordFields("MatchThresholds", Support::NestedErrors::asIs,
                          Support::field("confidentTitle", &MatchThresholds::confidentTitle, NumberNamedByKey{}),
                          Support::field("uncertainTitle", &MatchThresholds::uncertainTitle, NumberNamedByKey{}),
                          Support::field("confidentCoverage", &MatchThresholds::confidentCoverage, NumberNamedByKey{}),
                          Support::field("uncertainCoverage", &MatchThresholds::uncertainCoverage, NumberNamedByKey{}),
                          Support::field("titleDiffers", &MatchThresholds::titleDiffers, NumberNamedByKey{}),
                          Support::field("pointsElsewhere", &MatchThresholds::pointsElsewhere, NumberNamedByKey{}),
                          Support::field("yearTolerance", &MatchThresholds::yearTolerance));

}  // namespace

Support::Json MatchThresholds::toJSON() const { return matchThresholdsFields.toJSON(*this); }
MatchThresholds MatchThresholds::fromJSON(const Support::Json& json) { return matchThresholdsFields.fromJSON(json); }
bool MatchThresholds::operator==(const MatchThresholds& o) const { return matchThresholdsFields.equal(*this, o); }
std::size_t MatchThresholds::hash() const { return matchThresholdsFields.hash(*this); }

}  // namespace ReferenceHealth
