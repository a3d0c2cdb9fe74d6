#include "CheckCore/Records/Judgment.h"

#include <functional>

#include "CheckCore/Records/NestedDecoding.h"
#include "ReferenceHealth/Support/RecordFields.h"

namespace CheckCore {

std::size_t hashValue(Verdict verdict) noexcept { return std::hash<std::string_view>{}(Support::rawValue(verdict)); }
std::size_t hashValue(Issue issue) noexcept { return std::hash<std::string_view>{}(Support::rawValue(issue)); }
std::size_t hashValue(CheckResult::Stage stage) noexcept {
    return std::hash<std::string_view>{}(Support::rawValue(stage));
}

namespace {

// Numbers that are not finite fail writing ("Candidate.score is not a
// finite number").
constexpr auto candidateFields = Support::recordFields(
    "Candidate", Support::NestedErrors::atKey, Support::field("key", &Candidate::key),
    Support::field("paragraph", &Candidate::paragraph), Support::field("score", &Candidate::score),
    Support::field("coverage", &Candidate::coverage), Support::field("matchedNumbers", &Candidate::matchedNumbers),
    Support::field("similarity", &Candidate::similarity), Support::field("fused", &Candidate::fused));

constexpr auto judgeMethodFields =
    Support::recordFields("JudgeMethod", Support::NestedErrors::atKey, Support::field("rules", &JudgeMethod::rules),
                          Support::field("model", &JudgeMethod::model), Support::field("prompt", &JudgeMethod::prompt));

// Tolerant: a list that is missing, null or not a list of strings reads as
// empty; a hedge that does not decode is dropped, the rest kept.
constexpr auto judgmentSignalsFields = Support::recordFields(
    "JudgmentSignals", Support::NestedErrors::atKey,
    Support::field("missing_numbers", &JudgmentSignals::missingNumbers, DefaultWhenUnreadable{}),
    Support::field("stronger_wording", &JudgmentSignals::strongerWording, DefaultWhenUnreadable{}),
    Support::field("hedge", &JudgmentSignals::hedge, DefaultWhenUnreadable{}));

constexpr auto judgmentFields = Support::recordFields(
    "Judgment", Support::NestedErrors::atKey, Support::field("verdict", &Judgment::verdict),
    Support::field("issues", &Judgment::issues), Support::field("evidence", &Judgment::evidence),
    Support::field("confidence", &Judgment::confidence), Support::field("engine", &Judgment::engine),
    Support::field("method", &Judgment::method), Support::field("signals", &Judgment::signals),
    Support::field("modelAnswer", &Judgment::modelAnswer), Support::field("inputHash", &Judgment::inputHash),
    Support::field("reused", &Judgment::reused));

}  // namespace

// Candidate

bool Candidate::operator==(const Candidate& o) const { return candidateFields.equal(*this, o); }
std::size_t Candidate::hash() const { return candidateFields.hash(*this); }
Support::Json Candidate::toJSON() const { return candidateFields.toJSON(*this); }
Candidate Candidate::fromJSON(const Support::Json& json) { return candidateFields.fromJSON(json); }

// JudgeMethod

bool JudgeMethod::operator==(const JudgeMethod& o) const { return judgeMethodFields.equal(*this, o); }
std::size_t JudgeMethod::hash() const { return judgeMethodFields.hash(*this); }
Support::Json JudgeMethod::toJSON() const { return judgeMethodFields.toJSON(*this); }
JudgeMethod JudgeMethod::fromJSON(const Support::Json& json) { return judgeMethodFields.fromJSON(json); }

// JudgmentSignals

bool JudgmentSignals::operator==(const JudgmentSignals& o) const { return judgmentSignalsFields.equal(*this, o); }
std::size_t JudgmentSignals::hash() const { return judgmentSignalsFields.hash(*this); }
Support::Json JudgmentSignals::toJSON() const { return judgmentSignalsFields.toJSON(*this); }
JudgmentSignals JudgmentSignals::fromJSON(const Support::Json& json) { return judgmentSignalsFields.fromJSON(json); }

// Judgment

Support::Json Judgment::toJSON() const { return judgmentFields.toJSON(*this); }
Judgment Judgment::fromJSON(const Support::Json& json) { return judgmentFields.fromJSON(json); }

}  // namespace CheckCore
