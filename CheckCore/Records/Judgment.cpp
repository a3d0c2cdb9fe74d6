#include "CheckCore/Records/Judgment.h"

#include <functional>

#include "CheckCore/Records/JSONForms.h"
#include "CheckCore/Records/NestedDecoding.h"
#include "QuorlatSupport/RecordFields.h"

namespace CheckCore {

std::size_t hashValue(Verdict verdict) noexcept {
    return std::hash<std::string_view>{}(QuorlatSupport::rawValue(verdict));
}
std::size_t hashValue(Issue issue) noexcept { return std::hash<std::string_view>{}(QuorlatSupport::rawValue(issue)); }
std::size_t hashValue(CheckResult::Stage stage) noexcept {
    return std::hash<std::string_view>{}(QuorlatSupport::rawValue(stage));
}

namespace {

// Numbers that are not finite fail writing ("Candidate.score is not a
// finite number").
constexpr auto candidateFields = QuorlatSupport::recordFields(
    "Candidate", QuorlatSupport::NestedErrors::atKey, QuorlatSupport::field("key", &Candidate::key),
    QuorlatSupport::field("paragraph", &Candidate::paragraph), QuorlatSupport::field("score", &Candidate::score),
    QuorlatSupport::field("coverage", &Candidate::coverage),
    QuorlatSupport::field("matchedNumbers", &Candidate::matchedNumbers),
    QuorlatSupport::field("similarity", &Candidate::similarity), QuorlatSupport::field("fused", &Candidate::fused));

constexpr auto judgeMethodFields = QuorlatSupport::recordFields(
    "JudgeMethod", QuorlatSupport::NestedErrors::atKey, QuorlatSupport::field("rules", &JudgeMethod::rules),
    QuorlatSupport::field("model", &JudgeMethod::model), QuorlatSupport::field("prompt", &JudgeMethod::prompt));

// Tolerant: a list that is missing, null or not a list of strings reads as
// empty; a hedge that does not decode is dropped, the rest kept.
constexpr auto judgmentSignalsFields = QuorlatSupport::recordFields(
    "JudgmentSignals", QuorlatSupport::NestedErrors::atKey,
    QuorlatSupport::field("missing_numbers", &JudgmentSignals::missingNumbers, DefaultWhenUnreadable{}),
    QuorlatSupport::field("stronger_wording", &JudgmentSignals::strongerWording, DefaultWhenUnreadable{}),
    QuorlatSupport::field("hedge", &JudgmentSignals::hedge, DefaultWhenUnreadable{}));

constexpr auto judgmentFields = QuorlatSupport::recordFields(
    "Judgment", QuorlatSupport::NestedErrors::atKey, QuorlatSupport::field("verdict", &Judgment::verdict),
    QuorlatSupport::field("issues", &Judgment::issues), QuorlatSupport::field("evidence", &Judgment::evidence),
    QuorlatSupport::field("confidence", &Judgment::confidence), QuorlatSupport::field("engine", &Judgment::engine),
    QuorlatSupport::field("method", &Judgment::method), QuorlatSupport::field("signals", &Judgment::signals),
    QuorlatSupport::field("modelAnswer", &Judgment::modelAnswer),
    QuorlatSupport::field("inputHash", &Judgment::inputHash), QuorlatSupport::field("reused", &Judgment::reused));

}  // namespace

// Candidate

bool Candidate::operator==(const Candidate& o) const { return candidateFields.equal(*this, o); }
std::size_t Candidate::hash() const { return candidateFields.hash(*this); }
QuorlatSupport::Json toJSON(const Candidate& record) { return candidateFields.toJSON(record); }
Candidate fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Candidate>) {
    return candidateFields.fromJSON(json);
}

// JudgeMethod

bool JudgeMethod::operator==(const JudgeMethod& o) const { return judgeMethodFields.equal(*this, o); }
std::size_t JudgeMethod::hash() const { return judgeMethodFields.hash(*this); }
QuorlatSupport::Json toJSON(const JudgeMethod& record) { return judgeMethodFields.toJSON(record); }
JudgeMethod fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<JudgeMethod>) {
    return judgeMethodFields.fromJSON(json);
}

// JudgmentSignals

bool JudgmentSignals::operator==(const JudgmentSignals& o) const { return judgmentSignalsFields.equal(*this, o); }
std::size_t JudgmentSignals::hash() const { return judgmentSignalsFields.hash(*this); }
QuorlatSupport::Json toJSON(const JudgmentSignals& record) { return judgmentSignalsFields.toJSON(record); }
JudgmentSignals fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<JudgmentSignals>) {
    return judgmentSignalsFields.fromJSON(json);
}

// Judgment

QuorlatSupport::Json toJSON(const Judgment& record) { return judgmentFields.toJSON(record); }
Judgment fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<Judgment>) {
    return judgmentFields.fromJSON(json);
}

}  // namespace CheckCore
