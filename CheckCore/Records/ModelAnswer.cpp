#include "CheckCore/Records/ModelAnswer.h"

#include "ReferenceHealth/Support/RecordFields.h"

namespace CheckCore {

namespace {

constexpr auto hedgeAnswerFields = Support::recordFields(
    "HedgeAnswer", Support::NestedErrors::atKey, Support::field("paper_hedge", &HedgeAnswer::paperHedge),
    Support::field("sentence_hedged", &HedgeAnswer::sentenceHedged),
    Support::field("paper_tentative", &HedgeAnswer::paperTentative));

constexpr auto sourceFields = Support::recordFields("ModelAnswer.Source", Support::NestedErrors::atKey,
                                                    Support::field("paper", &ModelAnswer::Source::paper),
                                                    Support::field("paragraph", &ModelAnswer::Source::paragraph));

constexpr auto modelAnswerFields = Support::recordFields(
    "ModelAnswer", Support::NestedErrors::atKey, Support::field("verdict", &ModelAnswer::verdict),
    Support::field("passage", &ModelAnswer::passage), Support::field("reason", &ModelAnswer::reason),
    Support::field("hedge", &ModelAnswer::hedge), Support::field("paragraphs", &ModelAnswer::paragraphs),
    Support::field("paper", &ModelAnswer::paper), Support::field("sources", &ModelAnswer::sources),
    Support::field("answered_by", &ModelAnswer::answeredBy));

}  // namespace

// HedgeAnswer

bool HedgeAnswer::operator==(const HedgeAnswer& o) const { return hedgeAnswerFields.equal(*this, o); }
std::size_t HedgeAnswer::hash() const { return hedgeAnswerFields.hash(*this); }
Support::Json HedgeAnswer::toJSON() const { return hedgeAnswerFields.toJSON(*this); }
HedgeAnswer HedgeAnswer::fromJSON(const Support::Json& json) { return hedgeAnswerFields.fromJSON(json); }

// ModelAnswer::Source

bool ModelAnswer::Source::operator==(const Source& o) const { return sourceFields.equal(*this, o); }
std::size_t ModelAnswer::Source::hash() const { return sourceFields.hash(*this); }
Support::Json ModelAnswer::Source::toJSON() const { return sourceFields.toJSON(*this); }
ModelAnswer::Source ModelAnswer::Source::fromJSON(const Support::Json& json) { return sourceFields.fromJSON(json); }

// ModelAnswer

bool ModelAnswer::operator==(const ModelAnswer& o) const { return modelAnswerFields.equal(*this, o); }
std::size_t ModelAnswer::hash() const { return modelAnswerFields.hash(*this); }
Support::Json ModelAnswer::toJSON() const { return modelAnswerFields.toJSON(*this); }
ModelAnswer ModelAnswer::fromJSON(const Support::Json& json) { return modelAnswerFields.fromJSON(json); }

}  // namespace CheckCore
