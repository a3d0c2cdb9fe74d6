#include "OwnKeyStage.h"

#include <cstdlib>

extern char** environ;

namespace Probe {

using namespace CheckCore;

namespace {

// Seconds one exchange with the service may take.
constexpr double serviceTimeout = 600;

OwnKeyJudge judgeOver(std::shared_ptr<const OwnKeyDialect> dialect, std::shared_ptr<OwnKeyTransport> transport,
                      std::shared_ptr<OwnKeyLedger> ledger) {
    // As the application builds it: numbers and hedges checked, the
    // model's verdict standing, the standard rule judge as fallback.
    return OwnKeyJudge(std::move(dialect), std::move(transport), true, false, true, false, RuleJudge::standard(),
                       std::move(ledger));
}

}  // namespace

OwnKeyOptions OwnKeyOptions::take(Args& args) {
    OwnKeyOptions options;
    Args rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--own-key-service") {
            if (i + 1 >= args.size()) throw UsageError("--own-key-service needs a value");
            options.service = args[++i];
        } else if (args[i] == "--accept-cost") {
            options.acceptCost = true;
        } else {
            rest.push_back(args[i]);
        }
    }
    if (options.acceptCost && !options.service) throw UsageError("--accept-cost goes with --own-key-service URL");
    args = std::move(rest);
    return options;
}

OwnKeyStage::OwnKeyStage(std::string service, Print print)
    : dialect_(std::make_shared<AnthropicMessages>()), print_(std::move(print)) {
    dialect_->baseURL = std::move(service);
}

const OwnKeyEstimate& OwnKeyStage::plan(const Manuscript& manuscript, const LibraryIndex& library,
                                        std::shared_ptr<PaperTextProvider> texts,
                                        const std::optional<Trail>& previous) {
    const OwnKeyJudge planner = judgeOver(dialect_, nullptr, nullptr);
    const JudgeMethod method = planner.method();
    const auto answers = previous ? previous->reusableAnswers() : std::map<std::string, Trail::ReusableAnswer>{};
    const Checker checker(library, std::move(texts), nullptr, 5, std::nullopt, false);
    Checker::IndexCache cache;
    std::vector<OwnKeyCall> calls;
    std::int64_t reused = 0;
    for (const Claim& claim : manuscript.claims) {
        const std::vector<PaperIndex> papers = checker.resolve(claim, cache).papers;
        const auto planned = planner.calls(claim, papers);
        if (planned.empty()) continue;
        const auto found = answers.find(planned.front().hash);
        if (found != answers.end() && found->second.method && found->second.method->model == method.model &&
            found->second.method->prompt == method.prompt) {
            ++reused;
            continue;
        }
        calls.insert(calls.end(), planned.begin(), planned.end());
    }
    const OwnKeyPricing pricing = *dialect_->pricing(dialect_->model());
    estimate_ = OwnKeyEstimate(calls, dialect_->provider() + "/" + dialect_->model(), pricing,
                               OwnKeyEstimate::defaultOutputTokensPerCall, reused);
    for (const OwnKeyCall& call : calls) {
        const double worst =
            OwnKeyEstimate::worstCaseUSD(call, pricing, dialect_->maxTokens, dialect_->fallbackPricings());
        worstCases_[call.hash] = worst;
        dearest_ = std::max(dearest_, worst);
    }
    QuorlatSupport::Json event{{"event", "own_key_estimate"},
                               {"estimate", toJSON(*estimate_)},
                               {"summary", estimate_->summary()},
                               {"cap", estimate_->upperUSD + dearest_},
                               {"dearestRequest", dearest_}};
    print_(event);
    return *estimate_;
}

std::shared_ptr<OwnKeyJudge> OwnKeyStage::judge() {
    std::map<std::string, std::string> environment;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) environment[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    const char* home = std::getenv("HOME");
    std::string key;
    try {
        key = OwnKeyCredentials::load(environment, OwnKeyCredentials::keyFile(home ? home : ""));
    } catch (const OwnKeyCredentials::Error& e) {
        throw InputError(e.what());
    }
    budget_ = std::make_shared<OwnKeyBudget>(estimate_ ? estimate_->upperUSD + dearest_ : 0);
    auto client = std::make_shared<OwnKeyHTTPClient>(dialect_, OwnKeySecret(std::move(key)),
                                                     OwnKeyHTTPClient::makeSession(serviceTimeout), OwnKeyRetry{},
                                                     OwnKeyHTTPClient::realSleep, ledger_);
    Print print = print_;
    gate_ = std::make_shared<OwnKeyRunGate>(
        client, dialect_, budget_, worstCases_, ledger_, [print](const OwnKeyRunGate::Event& e) {
            QuorlatSupport::Json out{{"event", std::string("own_key_") + caseName(e.kind)},
                                     {"hash", e.hash},
                                     {"attempt", e.attempt},
                                     {"reservedUSD", e.reserved},
                                     {"spentTotalUSD", e.spentTotal}};
            if (e.kind == OwnKeyRunGate::Event::Kind::settled) {
                out["spentUSD"] = e.spent;
                out["outcome"] = caseName(e.outcome);
            }
            print(out);
        });
    return std::make_shared<OwnKeyJudge>(judgeOver(dialect_, gate_, ledger_));
}

QuorlatSupport::Json OwnKeyStage::ledgerEvent() const {
    QuorlatSupport::Json out{{"event", "own_key_ledger"},
                             {"report", ledger_->report(dialect_->provider() + "/" + dialect_->model())},
                             {"totals", toJSON(ledger_->totals())}};
    if (budget_) {
        out["capUSD"] = budget_->cap();
        out["spentUSD"] = budget_->spentUSD();
    }
    // What the gate counted: answers, failures by kind, skipped requests
    // and the failure that stopped sending.
    if (gate_) out["gate"] = toJSON(gate_->report());
    return out;
}

}  // namespace Probe
