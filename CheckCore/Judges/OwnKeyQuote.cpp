/*
 * Prices a check with the user's own key before running it. For each manuscript claim, a Checker
 * prepares the papers, and the model lists the calls it would plan. Claims with no papers or no
 * planned call are skipped. A claim whose request hash matches an earlier answer from the same
 * model and prompt counts as reused. The calls that remain give a worst-case dollar figure each
 * and one overall OwnKeyEstimate. No quote is made when the dialect has no pricing for its model.
 */
#include "CheckCore/Judges/OwnKeyQuote.h"

#include <algorithm>
#include <set>

#include "CheckCore/Checker/Checker.h"
#include "CheckCore/Judges/AnthropicMessages.h"
#include "CheckCore/Judges/JSONForms.h"
#include "QuorlatSupport/Cancellation.h"

namespace CheckCore {

// Returns 0 when no call was quoted.
double OwnKeyQuote::largestWorstCase() const noexcept {
    double largest = 0;
    for (const auto& [hash, usd] : worstCase) largest = std::max(largest, usd);
    return largest;
}

QuorlatSupport::Json toJSON(const OwnKeyQuote& record) {
    QuorlatSupport::Json worst = QuorlatSupport::Json::object();
    for (const auto& [hash, usd] : record.worstCase) worst[hash] = usd;
    return QuorlatSupport::Json{{"modelName", record.modelName}, {"estimate", toJSON(record.estimate)},
                                {"sentences", record.sentences}, {"papers", record.papers},
                                {"reused", record.reused},       {"worstCase", std::move(worst)},
                                {"limitUSD", record.limitUSD}};
}

std::optional<OwnKeyQuote> OwnKeyQuote::make(const CheckRequest& request, const OwnKeyJudge& model,
                                             std::string modelName, double limitUSD, std::stop_token stop) {
    const OwnKeyDialect& dialect = *model.dialect;
    const std::optional<OwnKeyPricing> pricing = dialect.pricing(dialect.model());
    if (!pricing) return std::nullopt;

    // The checker is given a RuleJudge rather than the model, and is used here only to prepare
    // each claim's papers.
    const Checker checker(request.library, request.texts, std::make_shared<RuleJudge>(request.rules), request.topK,
                          request.embedding, false);
    Checker::IndexCache cache;
    const auto answers =
        request.previous ? request.previous->reusableAnswers() : std::map<std::string, Trail::ReusableAnswer>{};
    const JudgeMethod method = model.method();

    OwnKeyQuote quote;
    quote.modelName = std::move(modelName);
    quote.limitUSD = limitUSD;
    std::vector<OwnKeyCall> calls;
    std::set<std::string> papers;
    for (const Claim& claim : request.manuscript.claims) {
        // Cancellation is checked once per claim and throws out of the whole quote.
        QuorlatSupport::throwIfCancelled(stop);
        const Checker::Prepared prepared = checker.prepare(claim, cache);
        if (!prepared.hasPapers()) continue;
        // The claim's one planned call carries its request's hash; none
        // when no request can be built.
        std::vector<OwnKeyCall> planned = model.calls(claim, prepared.papers);
        if (planned.empty()) continue;
        // Only the first planned call's hash is looked up. Reuse needs both model and prompt to
        // match. An earlier answer with no recorded method matches only when this method's model
        // and prompt are both empty.
        const auto earlier = answers.find(planned.front().hash);
        if (earlier != answers.end()) {
            const std::optional<JudgeMethod>& was = earlier->second.method;
            const std::optional<std::string> wasModel = was ? was->model : std::nullopt;
            const std::optional<std::string> wasPrompt = was ? was->prompt : std::nullopt;
            if (wasModel == method.model && wasPrompt == method.prompt) {
                ++quote.reused;
                continue;
            }
        }
        // Papers are counted only for claims that will be sent, so papers ends up as the number of
        // distinct paper keys across them.
        for (const PaperIndex& paper : prepared.papers) papers.insert(paper.key());
        calls.insert(calls.end(), std::make_move_iterator(planned.begin()), std::make_move_iterator(planned.end()));
    }

    const auto* messages = dynamic_cast<const AnthropicMessages*>(&dialect);
    // The Anthropic dialect's own maxTokens bounds the output in the worst case; any other dialect
    // uses defaultMaxTokens.
    const std::int64_t maxTokens = messages ? messages->maxTokens : defaultMaxTokens;
    const std::vector<OwnKeyPricing> fallbacks = dialect.fallbackPricings();
    // Calls that share a hash write to one worstCase entry, so each hash is priced once.
    for (const OwnKeyCall& call : calls)
        quote.worstCase[call.hash] = OwnKeyEstimate::worstCaseUSD(call, *pricing, maxTokens, fallbacks);
    quote.estimate =
        OwnKeyEstimate(calls, dialect.provider() + "/" + dialect.model(), *pricing, outputTokensPerCall, quote.reused);
    // sentences is the number of calls, which equals the number of claims sent only when each
    // planned exactly one call.
    quote.sentences = static_cast<std::int64_t>(calls.size());
    quote.papers = static_cast<std::int64_t>(papers.size());
    return quote;
}

}  // namespace CheckCore
