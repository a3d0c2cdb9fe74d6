#pragma once
// The transport in front of the own-key client during a run: before each
// request it reserves the request's worst case against the run's budget
// and refuses the request when it does not fit; afterwards it settles the
// reservation with the reply's price. A reply whose price is unknown, and
// a failure the service may already have billed, are settled at the
// reserved worst case, so that accounting never lets the run pass its cap.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "CheckCore/Judges/OwnKeyDialect.h"
#include "CheckCore/Judges/OwnKeyEstimate.h"
#include "CheckCore/Judges/OwnKeyLedger.h"
#include "CheckCore/Judges/OwnKeyRecords.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

// A request the gate did not send because its worst case passes the cap.
class OwnKeyCapReached : public std::runtime_error {
public:
    OwnKeyCapReached() : std::runtime_error("the spending limit of the run is reached") {}
};

class OwnKeyRunGate : public OwnKeyTransport {
public:
    // Output tokens assumed for a request the quote did not plan.
    static constexpr std::int64_t unplannedMaxTokens = 16000;

    struct Event {
        enum class Kind { reserved, refused, settled };
        enum class Outcome { none, priced, fromCache, unpriced, httpError, uncertainFailure, cancelled };
        Kind kind = Kind::reserved;
        std::string hash;
        double reserved = 0;  // the request's worst case
        double spent = 0;     // settled: what was booked
        Outcome outcome = Outcome::none;
        double spentTotal = 0;  // the budget's spending after the event
    };
    using Listener = std::function<void(const Event&)>;

    // `worstCases` are the quote's worst cases by request hash; a request
    // not among them is priced from its body alone.
    OwnKeyRunGate(std::shared_ptr<OwnKeyTransport> base, std::shared_ptr<const OwnKeyDialect> dialect,
                  std::shared_ptr<OwnKeyBudget> budget, std::map<std::string, double> worstCases,
                  std::shared_ptr<OwnKeyLedger> ledger = nullptr, Listener listener = {})
        : base_(std::move(base)),
          dialect_(std::move(dialect)),
          budget_(std::move(budget)),
          worstCases_(std::move(worstCases)),
          ledger_(std::move(ledger)),
          listener_(std::move(listener)) {}

    // Throws OwnKeyCapReached when the worst case does not fit; else what
    // the base transport throws.
    OwnKeyReply send(const std::string& body, std::stop_token stop) override;

    // The worst case of a body that no quote planned: the whole body as
    // prefix, no question, one paper, 16000 output tokens and the dialect's
    // fallback prices; none without a price for the dialect's model.
    static std::optional<double> unplannedWorstCase(const std::string& body, const OwnKeyDialect& dialect);

    const std::shared_ptr<OwnKeyBudget>& budget() const noexcept { return budget_; }

private:
    void tell(const Event& event);

    std::shared_ptr<OwnKeyTransport> base_;
    std::shared_ptr<const OwnKeyDialect> dialect_;
    std::shared_ptr<OwnKeyBudget> budget_;
    std::map<std::string, double> worstCases_;
    std::shared_ptr<OwnKeyLedger> ledger_;
    Listener listener_;
    std::mutex listenerLock_;
};

using QuorlatSupport::caseName;

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::OwnKeyRunGate::Event::Kind> {
    using V = CheckCore::OwnKeyRunGate::Event::Kind;
    static constexpr std::array<std::pair<V, std::string_view>, 3> table{{
        {V::reserved, "reserved"},
        {V::refused, "refused"},
        {V::settled, "settled"},
    }};
};

template <>
struct QuorlatSupport::RawValues<CheckCore::OwnKeyRunGate::Event::Outcome> {
    using V = CheckCore::OwnKeyRunGate::Event::Outcome;
    static constexpr std::array<std::pair<V, std::string_view>, 7> table{{
        {V::none, "none"},
        {V::priced, "priced"},
        {V::fromCache, "from-cache"},
        {V::unpriced, "unpriced"},
        {V::httpError, "http-error"},
        {V::uncertainFailure, "uncertain-failure"},
        {V::cancelled, "cancelled"},
    }};
};
