#pragma once
// The transport in front of the own-key client during a run. It holds the
// run's budget: before every attempt the service may bill (the first send
// of a request and each retry of the client behind it) it reserves the
// request's worst case and refuses what does not fit; after the attempt it
// settles the reservation with the reply's price. A reply whose price is
// unknown, an unreadable reply and a failure after the request went out
// are settled at the reserved worst case, so that accounting never lets
// the run pass its cap.
//
// It also keeps the run's report (answers, refusals, spending, failures by
// kind, requests skipped by the limit or after a stop) and stops sending
// once failures make further requests pointless: at once on an invalid key,
// a forbidden key, billing or a bad request, and on the second failure in a
// row of any other kind.
//
// A gate made without a budget refuses every request until prepare() gives
// it the quote's cap and worst cases. Lock order: the gate's lock, then the
// budget's; no network call runs under either.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "CheckCore/Judges/OwnKeyDialect.h"
#include "CheckCore/Judges/OwnKeyEstimate.h"
#include "CheckCore/Judges/OwnKeyFailure.h"
#include "CheckCore/Judges/OwnKeyLedger.h"
#include "CheckCore/Judges/OwnKeyQuote.h"
#include "CheckCore/Judges/OwnKeyRecords.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

class OwnKeyRunGate : public OwnKeyTransport {
public:
    // Output tokens assumed for a request the quote did not plan.
    static constexpr std::int64_t unplannedMaxTokens = 16000;
    // The prices of a request the quote did not plan when the dialect has
    // none for its model.
    static constexpr OwnKeyPricing defaultPricing{25, 125, 31.25, 2.5, 0, 2.0};

    // What the gate did during the run.
    struct Report {
        std::int64_t answered = 0;  // replies whose stop was not a refusal
        std::int64_t refused = 0;   // replies whose stop was a refusal
        double spentUSD = 0;        // what the replies cost
        std::map<OwnKeyFailure, std::int64_t> failures;
        std::int64_t skippedByLimit = 0;    // not sent: no room for the worst case
        std::int64_t skippedAfterStop = 0;  // not sent: the run had stopped
        std::optional<OwnKeyFailure> stoppedBy;
        std::optional<double> capUSD;

        bool operator==(const Report&) const = default;

        // Requests that ended without a model answer (their claims keep the
        // rule verdict): every failure, skip and refusal.
        std::int64_t fellBack() const noexcept;
        // The failure that stopped the run, else the most frequent one (of
        // equal counts the first in declaration order); none without any.
        std::optional<OwnKeyFailure> mainFailure() const noexcept;
    };

    // Why the gate did not send a request.
    class Refusal : public std::runtime_error {
    public:
        enum class Kind { stopped, notConfirmed, limit };

        static Refusal stopped(OwnKeyFailure failure) { return Refusal(Kind::stopped, failure); }
        static Refusal notConfirmed() { return Refusal(Kind::notConfirmed, std::nullopt); }
        static Refusal limit() { return Refusal(Kind::limit, std::nullopt); }

        Kind kind() const noexcept { return kind_; }
        // The failure that stopped the run, for `stopped`.
        const std::optional<OwnKeyFailure>& failure() const noexcept { return failure_; }
        bool operator==(const Refusal& other) const noexcept {
            return kind_ == other.kind_ && failure_ == other.failure_;
        }

    private:
        Refusal(Kind kind, std::optional<OwnKeyFailure> failure);
        Kind kind_;
        std::optional<OwnKeyFailure> failure_;
    };

    // One step of the accounts, for whoever watches them (the probe prints
    // them): a reservation before an attempt, a refusal by the limit, the
    // settlement after an attempt.
    struct Event {
        enum class Kind { reserved, refused, settled };
        // notBilled: the attempt failed before the request went out, or the
        // service answered with an error status; uncertainFailure: it failed
        // after the request may have reached the service.
        enum class Outcome { none, priced, fromCache, unpriced, notBilled, uncertainFailure };
        Kind kind = Kind::reserved;
        std::string hash;
        double reserved = 0;  // the request's worst case
        double spent = 0;     // settled: what was booked
        Outcome outcome = Outcome::none;
        double spentTotal = 0;  // the budget's spending after the event
        int attempt = 1;
    };
    using Listener = std::function<void(const Event&)>;

    // An unprepared gate: every request is refused with `notConfirmed`
    // until prepare().
    OwnKeyRunGate(std::shared_ptr<OwnKeyTransport> base, std::shared_ptr<const OwnKeyDialect> dialect,
                  Listener listener = {});
    // A gate prepared at once with `budget` and the worst cases by request
    // hash; a request not among them is priced from its body alone.
    OwnKeyRunGate(std::shared_ptr<OwnKeyTransport> base, std::shared_ptr<const OwnKeyDialect> dialect,
                  std::shared_ptr<OwnKeyBudget> budget, std::map<std::string, double> worstCases,
                  std::shared_ptr<OwnKeyLedger> ledger = nullptr, Listener listener = {});

    // The cap of a quote: its estimate's upper figure plus its largest
    // worst case, at most its limit.
    static double cap(const OwnKeyQuote& quote) noexcept;

    // A new budget with the quote's cap and the quote's worst cases; the
    // report's counts and stop stay, its cap follows.
    void prepare(const OwnKeyQuote& quote);

    // Sends through the base, reserving before each of its attempts.
    // Throws Refusal (nothing sent), QuorlatSupport::Cancelled, or the base's error.
    OwnKeyReply send(const std::string& body, std::stop_token stop) override;
    using OwnKeyTransport::send;

    // A copy of the report, taken under the lock.
    Report report() const;
    // The report when the gate is prepared, else none; one look.
    std::optional<Report> preparedReport() const;
    // The run's budget; null while unprepared.
    std::shared_ptr<OwnKeyBudget> budget() const;

    // The worst case of a body that no quote planned: the whole body as
    // prefix, no question, one paper, 16000 output tokens at the dearest of
    // the dialect's model (or the default prices) and its fallbacks.
    static double unplannedWorstCase(const std::string& body, const OwnKeyDialect& dialect);

private:
    class Attempts;
    void tell(const Event& event) const;
    // Under the lock: counts a failure and applies the stop rule.
    void countFailure(OwnKeyFailure kind);

    std::shared_ptr<OwnKeyTransport> base_;
    std::shared_ptr<const OwnKeyDialect> dialect_;
    std::shared_ptr<OwnKeyLedger> ledger_;
    Listener listener_;
    mutable std::mutex listenerLock_;

    mutable std::mutex lock_;  // guards everything below
    std::shared_ptr<OwnKeyBudget> budget_;
    std::map<std::string, double> worstCases_;
    std::int64_t inARow_ = 0;
    Report report_;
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
    static constexpr std::array<std::pair<V, std::string_view>, 6> table{{
        {V::none, "none"},
        {V::priced, "priced"},
        {V::fromCache, "from-cache"},
        {V::unpriced, "unpriced"},
        {V::notBilled, "not-billed"},
        {V::uncertainFailure, "uncertain-failure"},
    }};
};

template <>
struct QuorlatSupport::RawValues<CheckCore::OwnKeyRunGate::Refusal::Kind> {
    using V = CheckCore::OwnKeyRunGate::Refusal::Kind;
    static constexpr std::array<std::pair<V, std::string_view>, 3> table{{
        {V::stopped, "stopped"},
        {V::notConfirmed, "notConfirmed"},
        {V::limit, "limit"},
    }};
};
