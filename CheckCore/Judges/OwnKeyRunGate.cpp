#include "CheckCore/Judges/OwnKeyRunGate.h"

#include <algorithm>

#include "CheckCore/Judges/JSONForms.h"
#include "CheckCore/Judges/TokenEstimate.h"
#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

namespace {

const char* refusalText(OwnKeyRunGate::Refusal::Kind kind) {
    switch (kind) {
        case OwnKeyRunGate::Refusal::Kind::stopped: return "the run stopped sending after a failure";
        case OwnKeyRunGate::Refusal::Kind::notConfirmed: return "the cost of the run was not confirmed";
        case OwnKeyRunGate::Refusal::Kind::limit: return "the spending limit of the run is reached";
    }
    return "";
}

}  // namespace

OwnKeyRunGate::Refusal::Refusal(Kind kind, std::optional<OwnKeyFailure> failure)
    : std::runtime_error(refusalText(kind)), kind_(kind), failure_(failure) {}

std::int64_t OwnKeyRunGate::Report::fellBack() const noexcept {
    std::int64_t total = skippedByLimit + skippedAfterStop + refused;
    for (const auto& [kind, count] : failures) total += count;
    return total;
}

std::optional<OwnKeyFailure> OwnKeyRunGate::Report::mainFailure() const noexcept {
    if (stoppedBy) return stoppedBy;
    std::optional<OwnKeyFailure> main;
    std::int64_t most = 0;
    for (const OwnKeyFailure kind : QuorlatSupport::allCases<OwnKeyFailure>()) {
        const auto found = failures.find(kind);
        if (found != failures.end() && found->second > most) {
            most = found->second;
            main = kind;
        }
    }
    return main;
}

QuorlatSupport::Json toJSON(const OwnKeyRunGate::Report& record) {
    QuorlatSupport::Json byKind = QuorlatSupport::Json::object();
    for (const auto& [kind, count] : record.failures) byKind[std::string(QuorlatSupport::rawValue(kind))] = count;
    QuorlatSupport::Json out{{"answered", record.answered},
                             {"refused", record.refused},
                             {"spentUSD", record.spentUSD},
                             {"failures", std::move(byKind)},
                             {"skippedByLimit", record.skippedByLimit},
                             {"skippedAfterStop", record.skippedAfterStop}};
    if (record.stoppedBy) out["stoppedBy"] = std::string(QuorlatSupport::rawValue(*record.stoppedBy));
    if (record.capUSD) out["capUSD"] = *record.capUSD;
    return out;
}

OwnKeyRunGate::OwnKeyRunGate(std::shared_ptr<OwnKeyTransport> base, std::shared_ptr<const OwnKeyDialect> dialect,
                             Listener listener)
    : base_(std::move(base)), dialect_(std::move(dialect)), listener_(std::move(listener)) {}

OwnKeyRunGate::OwnKeyRunGate(std::shared_ptr<OwnKeyTransport> base, std::shared_ptr<const OwnKeyDialect> dialect,
                             std::shared_ptr<OwnKeyBudget> budget, std::map<std::string, double> worstCases,
                             std::shared_ptr<OwnKeyLedger> ledger, Listener listener)
    : base_(std::move(base)),
      dialect_(std::move(dialect)),
      ledger_(std::move(ledger)),
      listener_(std::move(listener)),
      budget_(std::move(budget)),
      worstCases_(std::move(worstCases)) {
    if (budget_) report_.capUSD = budget_->cap();
}

double OwnKeyRunGate::cap(const OwnKeyQuote& quote) noexcept {
    const double wanted = quote.estimate.upperUSD + quote.largestWorstCase();
    return wanted < quote.limitUSD ? wanted : quote.limitUSD;
}

void OwnKeyRunGate::prepare(const OwnKeyQuote& quote) {
    const double capUSD = cap(quote);
    std::lock_guard lock(lock_);
    budget_ = std::make_shared<OwnKeyBudget>(capUSD);
    worstCases_ = quote.worstCase;
    report_.capUSD = capUSD;
}

OwnKeyRunGate::Report OwnKeyRunGate::report() const {
    std::lock_guard lock(lock_);
    return report_;
}

std::optional<OwnKeyRunGate::Report> OwnKeyRunGate::preparedReport() const {
    std::lock_guard lock(lock_);
    if (!budget_) return std::nullopt;
    return report_;
}

std::shared_ptr<OwnKeyBudget> OwnKeyRunGate::budget() const {
    std::lock_guard lock(lock_);
    return budget_;
}

double OwnKeyRunGate::unplannedWorstCase(const std::string& body, const OwnKeyDialect& dialect) {
    const OwnKeyPricing pricing = dialect.pricing(dialect.model()).value_or(defaultPricing);
    const TokenEstimate::Result whole = TokenEstimate::bound(body);
    const OwnKeyCall call("", body, OwnKeyBody::hash(body), whole.tokens, 0, 1, whole.bound, TokenEstimate::Bound{});
    return OwnKeyEstimate::worstCaseUSD(call, pricing, unplannedMaxTokens, dialect.fallbackPricings());
}

void OwnKeyRunGate::tell(const Event& event) const {
    if (!listener_) return;
    std::lock_guard guard(listenerLock_);
    listener_(event);
}

void OwnKeyRunGate::countFailure(OwnKeyFailure kind) {
    ++report_.failures[kind];
    ++inARow_;
    if (report_.stoppedBy) return;
    switch (kind) {
        case OwnKeyFailure::invalidKey:
        case OwnKeyFailure::forbidden:
        case OwnKeyFailure::billing:
        case OwnKeyFailure::badRequest: report_.stoppedBy = kind; break;
        default:
            if (inARow_ >= 2) report_.stoppedBy = kind;
            break;
    }
}

// The accounts of one request: one reservation per admitted attempt, each
// settled before the next is made.
class OwnKeyRunGate::Attempts : public OwnKeyAttempts {
public:
    Attempts(OwnKeyRunGate& gate, std::string hash, double worst, std::shared_ptr<OwnKeyBudget> budget)
        : gate_(gate), hash_(std::move(hash)), worst_(worst), budget_(std::move(budget)) {}

    bool admit(int number) override {
        Event event{Event::Kind::reserved, hash_, worst_};
        event.attempt = number;
        {
            std::lock_guard lock(gate_.lock_);
            if (number == 1 && gate_.report_.stoppedBy) {
                // Another request stopped the run meanwhile.
                ++gate_.report_.skippedAfterStop;
                throw Refusal::stopped(*gate_.report_.stoppedBy);
            }
            if (!budget_->reserve(worst_)) {
                event.kind = Event::Kind::refused;
                event.spentTotal = budget_->spentUSD();
                if (number == 1) {
                    ++gate_.report_.skippedByLimit;
                    if (gate_.ledger_) gate_.ledger_->recordSkippedByCap();
                }
            } else {
                pending_ = true;
                event.spentTotal = budget_->spentUSD();
            }
        }
        gate_.tell(event);
        if (event.kind == Event::Kind::refused) {
            if (number == 1) throw Refusal::limit();
            return false;
        }
        attempt_ = number;
        return true;
    }

    void answered(const OwnKeyReply& reply) override {
        double cost = 0;
        Event::Outcome outcome = Event::Outcome::fromCache;
        if (!reply.fromCache) {
            const auto pricing = gate_.dialect_->pricing(reply.model.value_or(gate_.dialect_->model()));
            cost = pricing ? pricing->usd(reply.usage) : worst_;
            outcome = pricing ? Event::Outcome::priced : Event::Outcome::unpriced;
        }
        replyCost_ = cost;
        settle(cost, outcome);
    }

    void failed(bool mayBeBilled) override {
        settle(mayBeBilled ? worst_ : 0, mayBeBilled ? Event::Outcome::uncertainFailure : Event::Outcome::notBilled);
    }

    // A reservation nobody settled (a transport that broke off): booked at
    // the worst case.
    void settleLeftover() {
        if (pending_) settle(worst_, Event::Outcome::uncertainFailure);
    }

    const std::optional<double>& replyCost() const noexcept { return replyCost_; }

private:
    void settle(double spent, Event::Outcome outcome) {
        if (!pending_) return;
        pending_ = false;
        Event event{Event::Kind::settled, hash_, worst_, spent, outcome};
        event.attempt = attempt_;
        {
            std::lock_guard lock(gate_.lock_);
            budget_->settle(worst_, spent);
            event.spentTotal = budget_->spentUSD();
        }
        gate_.tell(event);
    }

    OwnKeyRunGate& gate_;
    std::string hash_;
    double worst_;
    std::shared_ptr<OwnKeyBudget> budget_;
    bool pending_ = false;
    int attempt_ = 0;
    std::optional<double> replyCost_;
};

OwnKeyReply OwnKeyRunGate::send(const std::string& body, std::stop_token stop) {
    const std::string hash = OwnKeyBody::hash(body);
    std::shared_ptr<OwnKeyBudget> budget;
    std::optional<double> worst;
    {
        std::lock_guard lock(lock_);
        if (!budget_) throw Refusal::notConfirmed();
        if (report_.stoppedBy) {
            ++report_.skippedAfterStop;
            throw Refusal::stopped(*report_.stoppedBy);
        }
        budget = budget_;
        if (const auto planned = worstCases_.find(hash); planned != worstCases_.end()) worst = planned->second;
    }
    // Only a request the quote did not plan is priced from its body.
    if (!worst) worst = unplannedWorstCase(body, *dialect_);

    Attempts attempts(*this, hash, *worst, std::move(budget));
    OwnKeyReply reply;
    try {
        reply = base_->send(body, stop, attempts);
    } catch (const Refusal&) {
        attempts.settleLeftover();
        throw;
    } catch (const QuorlatSupport::Cancelled&) {
        attempts.settleLeftover();
        throw;
    } catch (const std::exception& e) {
        attempts.settleLeftover();
        const OwnKeyFailure kind = ownKeyFailure(e);
        std::lock_guard lock(lock_);
        countFailure(kind);
        throw;
    } catch (...) {
        attempts.settleLeftover();
        std::lock_guard lock(lock_);
        countFailure(OwnKeyFailure::unreadable);
        throw;
    }
    attempts.settleLeftover();
    std::lock_guard lock(lock_);
    report_.spentUSD += attempts.replyCost().value_or(*worst);
    if (reply.stop == OwnKeyReply::Stop::refused)
        ++report_.refused;
    else
        ++report_.answered;
    inARow_ = 0;
    return reply;
}

}  // namespace CheckCore
