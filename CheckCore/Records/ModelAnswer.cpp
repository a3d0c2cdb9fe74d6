#include "CheckCore/Records/ModelAnswer.h"

#include "CheckCore/Records/JSONForms.h"
#include "QuorlatSupport/RecordFields.h"

namespace CheckCore {

namespace {

constexpr auto hedgeAnswerFields = QuorlatSupport::recordFields(
    "HedgeAnswer", QuorlatSupport::NestedErrors::atKey, QuorlatSupport::field("paper_hedge", &HedgeAnswer::paperHedge),
    QuorlatSupport::field("sentence_hedged", &HedgeAnswer::sentenceHedged),
    QuorlatSupport::field("paper_tentative", &HedgeAnswer::paperTentative));

constexpr auto sourceFields =
    QuorlatSupport::recordFields("ModelAnswer.Source", QuorlatSupport::NestedErrors::atKey,
                                 QuorlatSupport::field("paper", &ModelAnswer::Source::paper),
                                 QuorlatSupport::field("paragraph", &ModelAnswer::Source::paragraph));

constexpr auto modelAnswerFields = QuorlatSupport::recordFields(
    "ModelAnswer", QuorlatSupport::NestedErrors::atKey, QuorlatSupport::field("verdict", &ModelAnswer::verdict),
    QuorlatSupport::field("passage", &ModelAnswer::passage), QuorlatSupport::field("reason", &ModelAnswer::reason),
    QuorlatSupport::field("hedge", &ModelAnswer::hedge), QuorlatSupport::field("paragraphs", &ModelAnswer::paragraphs),
    QuorlatSupport::field("paper", &ModelAnswer::paper), QuorlatSupport::field("sources", &ModelAnswer::sources),
    QuorlatSupport::field("answered_by", &ModelAnswer::answeredBy));

}  // namespace

// HedgeAnswer

bool HedgeAnswer::operator==(const HedgeAnswer& o) const { return hedgeAnswerFields.equal(*this, o); }
std::size_t HedgeAnswer::hash() const { return hedgeAnswerFields.hash(*this); }
QuorlatSupport::Json toJSON(const HedgeAnswer& record) { return hedgeAnswerFields.toJSON(record); }
HedgeAnswer fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<HedgeAnswer>) {
    return hedgeAnswerFields.fromJSON(json);
}

// ModelAnswer::Source

bool ModelAnswer::Source::operator==(const Source& o) const { return sourceFields.equal(*this, o); }
std::size_t ModelAnswer::Source::hash() const { return sourceFields.hash(*this); }
QuorlatSupport::Json toJSON(const ModelAnswer::Source& record) { return sourceFields.toJSON(record); }
ModelAnswer::Source fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<ModelAnswer::Source>) {
    return sourceFields.fromJSON(json);
}

// ModelAnswer

bool ModelAnswer::operator==(const ModelAnswer& o) const { return modelAnswerFields.equal(*this, o); }
std::size_t ModelAnswer::hash() const { return modelAnswerFields.hash(*this); }
QuorlatSupport::Json toJSON(const ModelAnswer& record) { return modelAnswerFields.toJSON(record); }
ModelAnswer fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<ModelAnswer>) {
    return modelAnswerFields.fromJSON(json);
}

}  // namespace CheckCore
