#include "CheckCore/Records/Judgment.h"

#include <functional>

#include "CheckCore/Records/NestedDecoding.h"
#include "ReferenceHealth/Support/Hash.h"

namespace CheckCore {

using Support::fieldEqual;

std::size_t hashValue(Verdict verdict) noexcept { return std::hash<std::string_view>{}(Support::rawValue(verdict)); }
std::size_t hashValue(Issue issue) noexcept { return std::hash<std::string_view>{}(Support::rawValue(issue)); }
std::size_t hashValue(CheckResult::Stage stage) noexcept {
    return std::hash<std::string_view>{}(Support::rawValue(stage));
}

// Candidate

bool Candidate::operator==(const Candidate& o) const {
    return fieldEqual(key, o.key) && fieldEqual(paragraph, o.paragraph) && fieldEqual(score, o.score) &&
           fieldEqual(coverage, o.coverage) && fieldEqual(matchedNumbers, o.matchedNumbers) &&
           fieldEqual(similarity, o.similarity) && fieldEqual(fused, o.fused);
}

std::size_t Candidate::hash() const {
    Support::Hasher h;
    h.add(key);
    h.add(paragraph);
    h.add(score);
    h.add(coverage);
    h.add(matchedNumbers);
    h.add(similarity);
    h.add(fused);
    return h.value();
}

Support::Json Candidate::toJSON() const {
    Support::Json j = Support::Json::object();
    j["key"] = key;
    j["paragraph"] = paragraph.toJSON();
    j["score"] = Support::finiteNumber(score, "Candidate.score");
    j["coverage"] = Support::finiteNumber(coverage, "Candidate.coverage");
    j["matchedNumbers"] = matchedNumbers;
    if (similarity) j["similarity"] = Support::finiteNumber(*similarity, "Candidate.similarity");
    if (fused) j["fused"] = Support::finiteNumber(*fused, "Candidate.fused");
    return j;
}

Candidate Candidate::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "Candidate");
    Candidate c;
    c.key = r.string("key");
    c.paragraph = r.object<Paragraph>("paragraph", nestedAt(r, "paragraph", Paragraph::fromJSON));
    c.score = r.number("score");
    c.coverage = r.number("coverage");
    c.matchedNumbers = r.strings("matchedNumbers");
    c.similarity = r.optionalNumber("similarity");
    c.fused = r.optionalNumber("fused");
    return c;
}

// JudgeMethod

bool JudgeMethod::operator==(const JudgeMethod& o) const {
    return rules == o.rules && fieldEqual(model, o.model) && fieldEqual(prompt, o.prompt);
}

std::size_t JudgeMethod::hash() const {
    Support::Hasher h;
    h.add(rules);
    h.add(model);
    h.add(prompt);
    return h.value();
}

Support::Json JudgeMethod::toJSON() const {
    Support::Json j = Support::Json::object();
    j["rules"] = rules;
    Support::putOptional(j, "model", model);
    Support::putOptional(j, "prompt", prompt);
    return j;
}

JudgeMethod JudgeMethod::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "JudgeMethod");
    return JudgeMethod{r.integer("rules"), r.optionalString("model"), r.optionalString("prompt")};
}

// JudgmentSignals

bool JudgmentSignals::operator==(const JudgmentSignals& o) const {
    return fieldEqual(missingNumbers, o.missingNumbers) && fieldEqual(strongerWording, o.strongerWording) &&
           fieldEqual(hedge, o.hedge);
}

std::size_t JudgmentSignals::hash() const {
    Support::Hasher h;
    h.add(missingNumbers);
    h.add(strongerWording);
    h.add(hedge);
    return h.value();
}

Support::Json JudgmentSignals::toJSON() const {
    Support::Json j = Support::Json::object();
    j["missing_numbers"] = missingNumbers;
    j["stronger_wording"] = strongerWording;
    if (hedge) j["hedge"] = hedge->toJSON();
    return j;
}

JudgmentSignals JudgmentSignals::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "JudgmentSignals");
    JudgmentSignals s;
    s.missingNumbers = stringsOrEmpty(r.find("missing_numbers"));
    s.strongerWording = stringsOrEmpty(r.find("stronger_wording"));
    if (const Support::Json* hedge = r.find("hedge")) {
        try {
            s.hedge = HedgeSignal::fromJSON(*hedge);
        } catch (const Support::JsonError&) {
            s.hedge = std::nullopt;  // a damaged hedge is dropped, the rest kept
        }
    }
    return s;
}

// Judgment

Support::Json Judgment::toJSON() const {
    Support::Json j = Support::Json::object();
    j["verdict"] = Support::rawValueJSON(verdict);
    Support::Json list = Support::Json::array();
    for (Issue issue : issues) list.push_back(Support::rawValueJSON(issue));
    j["issues"] = std::move(list);
    if (evidence) j["evidence"] = evidence->toJSON();
    j["confidence"] = Support::finiteNumber(confidence, "Judgment.confidence");
    j["engine"] = engine;
    if (method) j["method"] = method->toJSON();
    if (signals) j["signals"] = signals->toJSON();
    if (modelAnswer) j["modelAnswer"] = modelAnswer->toJSON();
    Support::putOptional(j, "inputHash", inputHash);
    j["reused"] = reused;
    return j;
}

Judgment Judgment::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "Judgment");
    Judgment g;
    g.verdict = Support::rawValueFromJSON<Verdict>(r.require("verdict"), r.where("verdict"));
    const std::string issuesWhere = r.where("issues");
    g.issues = r.list<Issue>(
        "issues", [&](const Support::Json& e) { return Support::rawValueFromJSON<Issue>(e, issuesWhere); });
    g.evidence = r.optionalObject<Candidate>("evidence", nestedAt(r, "evidence", Candidate::fromJSON));
    g.confidence = r.number("confidence");
    g.engine = r.string("engine");
    g.method = r.optionalObject<JudgeMethod>("method", nestedAt(r, "method", JudgeMethod::fromJSON));
    g.signals = r.optionalObject<JudgmentSignals>("signals", nestedAt(r, "signals", JudgmentSignals::fromJSON));
    g.modelAnswer = r.optionalObject<ModelAnswer>("modelAnswer", nestedAt(r, "modelAnswer", ModelAnswer::fromJSON));
    g.inputHash = r.optionalString("inputHash");
    g.reused = r.boolean("reused");
    return g;
}

}  // namespace CheckCore
