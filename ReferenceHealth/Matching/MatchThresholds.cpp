/*
 * Describes the seven MatchThresholds fields once, as a table of JSON names and member pointers,
 * and derives JSON writing, JSON reading, equality and hashing from that one table, so all four
 * cover the same fields.
 */
#include "ReferenceHealth/Matching/MatchThresholds.h"

#include "QuorlatSupport/RecordFields.h"
#include "ReferenceHealth/Matching/JSONForms.h"

namespace ReferenceHealth {

namespace {

using QuorlatSupport::NumberNamedByKey;

// Each string is the JSON key of its field, so renaming one changes what stored thresholds must
// spell; the first six fields pass NumberNamedByKey and yearTolerance does not.
constexpr auto matchThresholdsFields = QuorlatSupport::recordFields(
    "MatchThresholds", QuorlatSupport::NestedErrors::asIs,
    QuorlatSupport::field("confidentTitle", &MatchThresholds::confidentTitle, NumberNamedByKey{}),
    QuorlatSupport::field("uncertainTitle", &MatchThresholds::uncertainTitle, NumberNamedByKey{}),
    QuorlatSupport::field("confidentCoverage", &MatchThresholds::confidentCoverage, NumberNamedByKey{}),
    QuorlatSupport::field("uncertainCoverage", &MatchThresholds::uncertainCoverage, NumberNamedByKey{}),
    QuorlatSupport::field("titleDiffers", &MatchThresholds::titleDiffers, NumberNamedByKey{}),
    QuorlatSupport::field("pointsElsewhere", &MatchThresholds::pointsElsewhere, NumberNamedByKey{}),
    QuorlatSupport::field("yearTolerance", &MatchThresholds::yearTolerance));

}  // namespace

QuorlatSupport::Json toJSON(const MatchThresholds& record) { return matchThresholdsFields.toJSON(record); }
MatchThresholds fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<MatchThresholds>) {
    return matchThresholdsFields.fromJSON(json);
}
bool MatchThresholds::operator==(const MatchThresholds& o) const { return matchThresholdsFields.equal(*this, o); }
std::size_t MatchThresholds::hash() const { return matchThresholdsFields.hash(*this); }

}  // namespace ReferenceHealth
