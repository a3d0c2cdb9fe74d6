#include "CheckCore/Records/ModelAnswer.h"

#include "CheckCore/Records/NestedDecoding.h"
#include "ReferenceHealth/Support/Hash.h"

namespace CheckCore {

using Support::fieldEqual;

// HedgeAnswer

bool HedgeAnswer::operator==(const HedgeAnswer& o) const {
    return fieldEqual(paperHedge, o.paperHedge) && sentenceHedged == o.sentenceHedged &&
           paperTentative == o.paperTentative;
}

std::size_t HedgeAnswer::hash() const {
    Support::Hasher h;
    h.add(paperHedge);
    h.add(sentenceHedged);
    h.add(paperTentative);
    return h.value();
}

Support::Json HedgeAnswer::toJSON() const {
    Support::Json j = Support::Json::object();
    j["paper_hedge"] = paperHedge;
    j["sentence_hedged"] = sentenceHedged;
    Support::putOptional(j, "paper_tentative", paperTentative);
    return j;
}

HedgeAnswer HedgeAnswer::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "HedgeAnswer");
    return HedgeAnswer{r.string("paper_hedge"), r.boolean("sentence_hedged"), r.optionalBoolean("paper_tentative")};
}

// ModelAnswer::Source

bool ModelAnswer::Source::operator==(const Source& o) const {
    return fieldEqual(paper, o.paper) && paragraph == o.paragraph;
}

std::size_t ModelAnswer::Source::hash() const {
    Support::Hasher h;
    h.add(paper);
    h.add(paragraph);
    return h.value();
}

Support::Json ModelAnswer::Source::toJSON() const {
    Support::Json j = Support::Json::object();
    j["paper"] = paper;
    j["paragraph"] = paragraph;
    return j;
}

ModelAnswer::Source ModelAnswer::Source::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "ModelAnswer.Source");
    return Source{r.string("paper"), r.integer("paragraph")};
}

// ModelAnswer

bool ModelAnswer::operator==(const ModelAnswer& o) const {
    return fieldEqual(verdict, o.verdict) && passage == o.passage && fieldEqual(reason, o.reason) &&
           fieldEqual(hedge, o.hedge) && paragraphs == o.paragraphs && fieldEqual(paper, o.paper) &&
           fieldEqual(sources, o.sources) && fieldEqual(answeredBy, o.answeredBy);
}

std::size_t ModelAnswer::hash() const {
    Support::Hasher h;
    h.add(verdict);
    h.add(passage);
    h.add(reason);
    h.add(hedge);
    h.add(paragraphs);
    h.add(paper);
    h.add(sources);
    h.add(answeredBy);
    return h.value();
}

Support::Json ModelAnswer::toJSON() const {
    Support::Json j = Support::Json::object();
    j["verdict"] = verdict;
    j["passage"] = passage;
    Support::putOptional(j, "reason", reason);
    if (hedge) j["hedge"] = hedge->toJSON();
    Support::putOptional(j, "paragraphs", paragraphs);
    Support::putOptional(j, "paper", paper);
    if (sources) {
        j["sources"] = Support::jsonArray(*sources);
    }
    Support::putOptional(j, "answered_by", answeredBy);
    return j;
}

ModelAnswer ModelAnswer::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "ModelAnswer");
    ModelAnswer a;
    a.verdict = r.string("verdict");
    a.passage = r.integer("passage");
    a.reason = r.optionalString("reason");
    a.hedge = r.optionalObject<HedgeAnswer>("hedge", nestedAt(r, "hedge", HedgeAnswer::fromJSON));
    a.paragraphs = r.optionalIntegers("paragraphs");
    a.paper = r.optionalString("paper");
    a.sources = r.optionalList<Source>("sources", nestedAt(r, "sources", Source::fromJSON));
    a.answeredBy = r.optionalString("answered_by");
    return a;
}

}  // namespace CheckCore
