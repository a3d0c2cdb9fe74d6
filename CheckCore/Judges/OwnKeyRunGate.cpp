#include "CheckCore/Judges/OwnKeyRunGate.h"

#include "CheckCore/Judges/TokenEstimate.h"
#include "QuorlatSupport/Cancellation.h"

namespace CheckCore {

std::optional<double> OwnKeyRunGate::unplannedWorstCase(const std::string& body, const OwnKeyDialect& dialect) {
    const auto pricing = dialect.pricing(dialect.model());
    if (!pricing) return std::nullopt;
    const TokenEstimate::Result whole = TokenEstimate::bound(body);
    const OwnKeyCall call("", body, OwnKeyBody::hash(body), whole.tokens, 0, 1, whole.bound, TokenEstimate::Bound{});
    return OwnKeyEstimate::worstCaseUSD(call, *pricing, unplannedMaxTokens, dialect.fallbackPricings());
}

void OwnKeyRunGate::tell(const Event& event) {
    if (!listener_) return;
    std::lock_guard guard(listenerLock_);
    listener_(event);
}

OwnKeyReply OwnKeyRunGate::send(const std::string& body, std::stop_token stop) {
    const std::string hash = OwnKeyBody::hash(body);
    double worst = 0;
    if (const auto planned = worstCases_.find(hash); planned != worstCases_.end())
        worst = planned->second;
    else if (const auto unplanned = unplannedWorstCase(body, *dialect_))
        worst = *unplanned;
    else
        worst = budget_->cap() + 1;  // no price: the request cannot be bounded, so it never fits
    Event event{Event::Kind::reserved, hash, worst};
    if (!budget_->reserve(worst)) {
        if (ledger_) ledger_->recordSkippedByCap();
        event.kind = Event::Kind::refused;
        event.spentTotal = budget_->spentUSD();
        tell(event);
        throw OwnKeyCapReached();
    }
    event.spentTotal = budget_->spentUSD();
    tell(event);

    const auto settle = [&](double spent, Event::Outcome outcome) {
        budget_->settle(worst, spent);
        Event settled{Event::Kind::settled, hash, worst, spent, outcome, budget_->spentUSD()};
        tell(settled);
    };
    OwnKeyReply reply;
    try {
        reply = base_->send(body, stop);
    } catch (const OwnKeyError& e) {
        // An error status came from the service, which bills no answer;
        // any other failure may come after the service took the body.
        if (e.failure() == OwnKeyError::Failure::http || e.failure() == OwnKeyError::Failure::notInCache)
            settle(0, Event::Outcome::httpError);
        else
            settle(worst, Event::Outcome::uncertainFailure);
        throw;
    } catch (const QuorlatSupport::Cancelled&) {
        settle(worst, Event::Outcome::cancelled);
        throw;
    } catch (...) {
        settle(worst, Event::Outcome::uncertainFailure);
        throw;
    }
    if (reply.fromCache) {
        settle(0, Event::Outcome::fromCache);
    } else {
        std::optional<OwnKeyPricing> pricing = dialect_->pricing(reply.model.value_or(dialect_->model()));
        if (pricing)
            settle(pricing->usd(reply.usage), Event::Outcome::priced);
        else
            settle(worst, Event::Outcome::unpriced);
    }
    return reply;
}

}  // namespace CheckCore
