#pragma once
// The counts of an own-key run: replies received and served from stored
// answers, tokens and their price, refusals, fallback answers, truncations,
// retries, errors, requests skipped at the cap, claims left to the rules
// and why, and the time of each request; rendered as a report. Shared by
// every request of a run; every operation holds the ledger's lock for its
// whole duration. The HTTP client records replies, retries and errors; the
// own-key judge records unjudged claims.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CheckCore/Judges/OwnKeyPricing.h"
#include "CheckCore/Judges/OwnKeyRecords.h"

namespace CheckCore {

class OwnKeyLedger {
public:
    struct Totals {
        std::int64_t calls = 0;      // replies received from the service
        std::int64_t cacheHits = 0;  // replies served from stored answers
        OwnKeyUsage usage;           // of the received replies
        double usd = 0;              // their price, where known
        std::int64_t refusals = 0;
        std::int64_t servedByFallback = 0;
        std::int64_t truncated = 0;
        std::int64_t retries = 0;
        std::int64_t errors = 0;
        std::int64_t skippedByCap = 0;
        std::int64_t unjudged = 0;
        std::map<std::string, std::int64_t> unjudgedReasons;
        std::vector<double> seconds;  // of each received reply, in recording order

        bool operator==(const Totals&) const = default;
    };

    OwnKeyLedger() = default;
    virtual ~OwnKeyLedger() = default;
    OwnKeyLedger(const OwnKeyLedger&) = delete;
    OwnKeyLedger& operator=(const OwnKeyLedger&) = delete;

    // One consistent copy.
    Totals totals() const;

    // A reply; one from stored answers counts only as a cache hit. Priced
    // with `pricing` when known.
    virtual void record(const OwnKeyReply& reply, const std::optional<OwnKeyPricing>& pricing, double seconds);
    virtual void recordRetry();
    virtual void recordError();
    void recordCacheHit();
    void recordSkippedByCap();
    void recordUnjudged(const std::string& reason);

    // The report, its first parentheses holding `label`: one line, and a
    // second for unjudged claims when there are any.
    std::string report(const std::string& label) const;

private:
    mutable std::mutex lock_;
    Totals t_;
};

// The run's spending cap: every request reserves its worst case before it
// is sent and settles with its actual cost afterwards, so that requests in
// flight can never together pass the cap.
class OwnKeyBudget {
public:
    explicit OwnKeyBudget(double cap) : cap_(cap) {}

    double cap() const noexcept { return cap_; }
    // True when `amount` fits beside what is spent and reserved; then it is
    // reserved. A negative or non-finite amount never fits; nothing changes
    // when it does not fit.
    bool reserve(double amount);
    // Releases `reserved` (what is reserved never goes below 0) and books
    // `spent`. A negative or non-finite `spent` is booked as the released
    // reservation, so that a cost that cannot be told never counts as free.
    void settle(double reserved, double spent);
    double spentUSD() const;
    double reservedUSD() const;

private:
    const double cap_;
    mutable std::mutex lock_;
    double spent_ = 0;
    double reserved_ = 0;
};

}  // namespace CheckCore
