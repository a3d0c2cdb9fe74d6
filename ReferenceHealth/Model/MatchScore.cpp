#include "ReferenceHealth/Model/MatchScore.h"

#include "ReferenceHealth/Support/RecordFields.h"

namespace ReferenceHealth {

namespace {

constexpr auto matchScoreFields =
    Support::recordFields("MatchScore", Support::NestedErrors::asIs, Support::field("via", &MatchScore::via),
                          Support::field("title", &MatchScore::title), Support::field("author", &MatchScore::author),
                          Support::field("yearDelta", &MatchScore::yearDelta));

}  // namespace

Support::Json MatchScore::toJSON() const { return matchScoreFields.toJSON(*this); }
MatchScore MatchScore::fromJSON(const Support::Json& json) { return matchScoreFields.fromJSON(json); }
bool MatchScore::operator==(const MatchScore& o) const { return matchScoreFields.equal(*this, o); }
std::size_t MatchScore::hash() const { return matchScoreFields.hash(*this); }

}  // namespace ReferenceHealth
