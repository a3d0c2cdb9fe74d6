#pragma once
// The model judge: a claim prepared by the rule stage and its best-ranked
// passages become a question to a text model, whose JSON answer gives the
// verdict; the rule checks for numbers, stronger wording and dropped hedges
// are laid over it, a second question may ask how certain the paper and the
// sentence are, and the rule judge answers whenever the model gives no
// usable answer (its engine then ends in "(fallback)").
//
// The questions' fixed texts (system texts, answer instructions, schemas)
// are compiled in from the files in CheckCore/Judges/prompts; the prompt
// hash covers the exact texts sent.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CheckCore/Judges/TextModel.h"
#include "CheckCore/Records/HedgeSignal.h"
#include "CheckCore/Records/ModelAnswer.h"
#include "CheckCore/Retrieval/Judge.h"
#include "CheckCore/Retrieval/RuleJudge.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

class ModelJudge : public ModelBackedJudge {
public:
    // The answer instructions of the verdict question.
    enum class PromptStyle { strict, paraphrase, paraphraseHedge };
    // Which passages a claimed number is sought in: the evidence and its
    // neighbours, or every shown passage.
    enum class NumbersScope { evidence, shown };
    // The order of the answer's members in the schema.
    enum class AnswerOrder { verdictFirst, reasonFirst };

    // One question: system text, user text and the answer's JSON schema.
    struct Question {
        std::string system;
        std::string user;
        std::string schema;
    };

    std::shared_ptr<TextModel> model;
    std::int64_t passages;  // how many ranked candidates are shown (0 or less: none)
    bool checksNumbers;     // rule checks laid over the model's verdict
    bool checksWording;
    bool checksHedges;
    RuleJudge fallback;  // answers when the model gives no usable answer
    PromptStyle prompt;
    NumbersScope numbersScope;
    bool asksHedges;            // ask the separate hedge question
    std::int64_t hedgeVersion;  // below 2: the hedge-words question; 2 and up: the quote question
    AnswerOrder order;

    ModelJudge(std::shared_ptr<TextModel> model, std::int64_t passages, bool checksNumbers, bool checksWording,
               bool checksHedges, RuleJudge fallback, PromptStyle prompt, NumbersScope numbersScope, bool asksHedges,
               std::int64_t hedgeVersion, AnswerOrder order)
        : model(std::move(model)),
          passages(passages),
          checksNumbers(checksNumbers),
          checksWording(checksWording),
          checksHedges(checksHedges),
          fallback(std::move(fallback)),
          prompt(prompt),
          numbersScope(numbersScope),
          asksHedges(asksHedges),
          hedgeVersion(hedgeVersion),
          order(order) {}

    // The configuration a check run uses with an on-device or served model:
    // 4 passages, number and hedge checks, the standard rule judge as
    // fallback, the paraphrase prompt, numbers sought in every shown
    // passage, the first hedge question, the verdict first.
    static ModelJudge standard(std::shared_ptr<TextModel> model);

    // "model:" and the model's name, then one suffix per option.
    std::string engine() const override;
    // Rule-set version 3 with hedge checks (else 1), the model's name and
    // the prompt identifier.
    JudgeMethod method() const override;

    // The first `passages` candidates, in their order.
    std::vector<Candidate> shown(const std::vector<Candidate>& candidates) const;

    // The fixed texts.
    static std::string_view systemPrompt();
    static std::string_view hedgeSystemPrompt();
    static std::string_view hedgeSchema();
    static std::string_view hedgeQuoteSchema();
    // The answer instructions of a prompt style (they begin with a line
    // feed).
    static std::string instructions(PromptStyle style);
    // The user text of the verdict question: the quoted sentence, the
    // numbered passages and the style's instructions.
    static std::string userPrompt(std::string_view sentence, const std::vector<Candidate>& passages, PromptStyle style);
    static std::string answerSchema(AnswerOrder order);

    // The verdict question and the hedge question about a claim's shown
    // passages.
    Question verdictPrompt(const Claim& claim, const std::vector<Candidate>& candidates) const;
    Question hedgePrompt(const Claim& claim, const std::vector<Candidate>& candidates) const;
    // Most new tokens of the two questions.
    static constexpr std::int64_t verdictTokens = 400;
    std::int64_t hedgeTokens() const { return hedgeVersion < 2 ? 120 : 200; }

    // "sha256:" and the digest of the model's name, the system text, the
    // user text and the schema of the verdict question, joined by NUL;
    // nothing when no passage is shown.
    std::optional<std::string> promptHash(const Claim& claim, const std::vector<Candidate>& candidates) const;

    // The judge interfaces. The papers serve only the fallback.
    std::optional<std::string> promptHash(const Claim& claim, const std::vector<Candidate>& candidates,
                                          const std::vector<PaperIndex>& papers) const override;
    std::optional<std::string> requestHash(const Claim& claim, const std::vector<Candidate>& candidates,
                                           const std::vector<PaperIndex>& papers) const override;
    bool runsLocally() const override { return true; }

    Judgment judge(const Claim& claim, const std::vector<Candidate>& candidates, const std::vector<PaperIndex>& papers,
                   std::stop_token stop) override;
    // With an earlier answer the verdict question is not asked. Fails only
    // when the fallback rule judge fails (QuorlatSupport::Cancelled when `stop` is
    // requested while the model gives no answer).
    Judgment judge(const Claim& claim, const std::vector<Candidate>& candidates, const std::vector<PaperIndex>& papers,
                   const std::optional<ModelAnswer>& answer, std::stop_token stop) override;

    // The judgment an answer gives over the shown passages (not empty). With
    // `overlaysRules` off the verdict and issues are the model's alone; the
    // signals are recorded either way.
    Judgment judgment(const ModelAnswer& answer, const Claim& claim, const std::vector<Candidate>& shown,
                      bool overlaysRules) const;

    // The verdict answer of a reply: "verdict" must be a string; "passage"
    // an integer (else 0), "reason" a string (else none).
    static std::optional<ModelAnswer> parseAnswer(std::string_view reply);
    // The hedge answer of a reply: "sentence_hedged" must be a truth value;
    // then "paper_quote" with "paper_tentative", else "paper_hedge".
    static std::optional<HedgeAnswer> parseHedgeAnswer(std::string_view reply);
    // The dropped hedge that the model's hedge answer shows: a tentative
    // wording of the answer found word for word in a shown passage, while
    // the sentence is not hedged.
    static std::optional<HedgeSignal> modelHedge(const HedgeAnswer& answer, std::string_view claim,
                                                 const std::vector<Candidate>& shown, bool ignoresTentative);

private:
    Judgment fallbackJudgment(const Claim& claim, const std::vector<Candidate>& candidates,
                              const std::vector<PaperIndex>& papers, std::stop_token stop);
};

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::ModelJudge::PromptStyle> {
    using S = CheckCore::ModelJudge::PromptStyle;
    static constexpr std::array<std::pair<S, std::string_view>, 3> table{{
        {S::strict, "strict"},
        {S::paraphrase, "paraphrase"},
        {S::paraphraseHedge, "paraphrase-hedge"},
    }};
};

template <>
struct QuorlatSupport::RawValues<CheckCore::ModelJudge::NumbersScope> {
    using S = CheckCore::ModelJudge::NumbersScope;
    static constexpr std::array<std::pair<S, std::string_view>, 2> table{{
        {S::evidence, "evidence"},
        {S::shown, "shown"},
    }};
};

template <>
struct QuorlatSupport::RawValues<CheckCore::ModelJudge::AnswerOrder> {
    using O = CheckCore::ModelJudge::AnswerOrder;
    static constexpr std::array<std::pair<O, std::string_view>, 2> table{{
        {O::verdictFirst, "verdict-first"},
        {O::reasonFirst, "reason-first"},
    }};
};
