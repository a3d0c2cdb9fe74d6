#pragma once
// The own-key stage of the check subcommand (--own-key-service URL
// [--accept-cost]): the cost estimate of the claims' whole-paper requests
// before anything is sent, and, once the cost is accepted, the judge that
// sends them through a run gate whose budget is the estimate's upper figure
// plus the dearest single request. The key comes from ANTHROPIC_API_KEY or
// the key file in the user's configuration folder; it is never printed.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Probe.h"

namespace Probe {

struct OwnKeyOptions {
    std::optional<std::string> service;
    bool acceptCost = false;

    // Takes the options out of the arguments; throws UsageError.
    static OwnKeyOptions take(Args& args);
};

class OwnKeyStage {
public:
    using Print = std::function<void(const QuorlatSupport::Json&)>;

    OwnKeyStage(std::string service, Print print);

    // The estimate of the requests of every claim with cited papers whose
    // earlier answer is not reused; printed as the "own_key_estimate" event.
    const CheckCore::OwnKeyEstimate& plan(const CheckCore::Manuscript& manuscript,
                                          const CheckCore::LibraryIndex& library,
                                          std::shared_ptr<CheckCore::PaperTextProvider> texts,
                                          const std::optional<CheckCore::Trail>& previous);

    // The judge of the run, sending through the gate; loads the key (throws
    // InputError when there is none). Every reservation and settlement is
    // printed as an event.
    std::shared_ptr<CheckCore::OwnKeyJudge> judge();

    // The "own_key_ledger" event: the ledger's report and totals, the
    // budget's cap and spending, the gate's report.
    QuorlatSupport::Json ledgerEvent() const;

private:
    std::shared_ptr<CheckCore::AnthropicMessages> dialect_;
    Print print_;
    std::optional<CheckCore::OwnKeyEstimate> estimate_;
    std::map<std::string, double> worstCases_;
    double dearest_ = 0;
    std::shared_ptr<CheckCore::OwnKeyLedger> ledger_ = std::make_shared<CheckCore::OwnKeyLedger>();
    std::shared_ptr<CheckCore::OwnKeyBudget> budget_;
    std::shared_ptr<CheckCore::OwnKeyRunGate> gate_;
};

}  // namespace Probe
