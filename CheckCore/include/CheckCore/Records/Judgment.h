#pragma once
// What carries a claim through judging: verdicts and issue codes, ranked
// candidate passages, how a judgment was reached, the rule signals behind
// it, the judgment itself and the per-claim check result.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CheckCore/Records/Claim.h"
#include "CheckCore/Records/HedgeSignal.h"
#include "CheckCore/Records/ModelAnswer.h"
#include "CheckCore/Records/PaperText.h"
#include "CheckCore/Records/Reference.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

// QuorlatSupport::allCases<Verdict>() lists the cases in this order.
enum class Verdict { supported, needsReview, notFound, unverifiable };

enum class Issue {
    numberMismatch,
    strongerWording,
    lowOverlap,
    unknownKey,
    noPDF,
    unreadablePDF,
    retracted,
    hedgeRemoved,
    referenceNotFound,
    modelSupports,
    modelPartial,
    modelNoSupport,
    negationMismatch,
};

// One ranked passage for a claim.
struct Candidate {
    std::string key;  // citation key of the reference whose paper holds the passage
    Paragraph paragraph;
    double score = 0;                         // lexical ranking score
    double coverage = 0;                      // share of the claim's terms in the passage, 0 to 1
    std::vector<std::string> matchedNumbers;  // as written in the claim
    std::optional<double> similarity;         // dense-embedding similarity
    std::optional<double> fused;              // fused ranking score

    bool operator==(const Candidate& other) const;
    std::size_t hash() const;
};

// How a judgment was reached.
struct JudgeMethod {
    std::int64_t rules = 0;  // version of the rule set
    std::optional<std::string> model;
    std::optional<std::string> prompt;

    bool isRulesOnly() const noexcept { return !model.has_value(); }

    bool operator==(const JudgeMethod& other) const;
    std::size_t hash() const;
};

// What the rule checks found behind a verdict.
struct JudgmentSignals {
    std::vector<std::string> missingNumbers;
    std::vector<std::string> strongerWording;
    std::optional<HedgeSignal> hedge;

    bool isEmpty() const noexcept { return missingNumbers.empty() && strongerWording.empty() && !hedge; }

    bool operator==(const JudgmentSignals& other) const;
    std::size_t hash() const;
};

// A judge's result for one claim.
struct Judgment {
    Verdict verdict = Verdict::unverifiable;
    std::vector<Issue> issues;  // in the order the judge raised them
    std::optional<Candidate> evidence;
    double confidence = 0;  // 0 to 1
    std::string engine;     // the rule judge's is "rule"
    std::optional<JudgeMethod> method;
    std::optional<JudgmentSignals> signals;
    std::optional<ModelAnswer> modelAnswer;
    std::optional<std::string> inputHash;  // digest of the judge's input
    bool reused = false;                   // taken over from an earlier run
};

// The outcome for one claim; held in memory and passed in run events.
struct CheckResult {
    enum class Stage { rules, final };

    Claim claim;
    std::vector<Reference> references;  // what the claim's keys resolved to
    std::vector<Candidate> candidates;  // in ranking order
    Judgment judgment;
    double seconds = 0;
    Stage stage = Stage::rules;
    std::optional<std::string> reusedFrom;  // earlier trail check whose answer was reused
};

std::size_t hashValue(Verdict verdict) noexcept;
std::size_t hashValue(Issue issue) noexcept;
std::size_t hashValue(CheckResult::Stage stage) noexcept;

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::Verdict> {
    using V = CheckCore::Verdict;
    static constexpr std::array<std::pair<V, std::string_view>, 4> table{{
        {V::supported, "supported"},
        {V::needsReview, "needs_review"},
        {V::notFound, "not_found"},
        {V::unverifiable, "unverifiable"},
    }};
};

template <>
struct QuorlatSupport::RawValues<CheckCore::Issue> {
    using I = CheckCore::Issue;
    static constexpr std::array<std::pair<I, std::string_view>, 13> table{{
        {I::numberMismatch, "number_mismatch"},
        {I::strongerWording, "stronger_wording"},
        {I::lowOverlap, "low_overlap"},
        {I::unknownKey, "unknown_key"},
        {I::noPDF, "no_pdf"},
        {I::unreadablePDF, "unreadable_pdf"},
        {I::retracted, "retracted"},
        {I::hedgeRemoved, "hedge_removed"},
        {I::referenceNotFound, "reference_not_found"},
        {I::modelSupports, "model_supports"},
        {I::modelPartial, "model_partial"},
        {I::modelNoSupport, "model_no_support"},
        {I::negationMismatch, "negation_mismatch"},
    }};
};

template <>
struct QuorlatSupport::RawValues<CheckCore::CheckResult::Stage> {
    using S = CheckCore::CheckResult::Stage;
    static constexpr std::array<std::pair<S, std::string_view>, 2> table{{
        {S::rules, "rules"},
        {S::final, "final"},
    }};
};
