#include "ReferenceHealth/Model/MatchScore.h"

#include "QuorlatSupport/RecordFields.h"
#include "ReferenceHealth/Model/JSONForms.h"

namespace ReferenceHealth {

namespace {

constexpr auto matchScoreFields = QuorlatSupport::recordFields(
    "MatchScore", QuorlatSupport::NestedErrors::asIs, QuorlatSupport::field("via", &MatchScore::via),
    QuorlatSupport::field("title", &MatchScore::title), QuorlatSupport::field("author", &MatchScore::author),
    QuorlatSupport::field("yearDelta", &MatchScore::yearDelta));

}  // namespace

QuorlatSupport::Json toJSON(const MatchScore& record) { return matchScoreFields.toJSON(record); }
MatchScore fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<MatchScore>) {
    return matchScoreFields.fromJSON(json);
}
bool MatchScore::operator==(const MatchScore& o) const { return matchScoreFields.equal(*this, o); }
std::size_t MatchScore::hash() const { return matchScoreFields.hash(*this); }

}  // namespace ReferenceHealth
