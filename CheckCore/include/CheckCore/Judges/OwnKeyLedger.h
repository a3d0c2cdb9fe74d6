#pragma once
// Where an own-key transport counts what happened to its requests: answered
// replies with their prices and durations, retries and failures. The run's
// accounts implement it; a transport without one counts nothing.

#include <optional>

#include "CheckCore/Judges/OwnKeyPricing.h"
#include "CheckCore/Judges/OwnKeyRecords.h"

namespace CheckCore {

class OwnKeyLedger {
public:
    virtual ~OwnKeyLedger() = default;
    // An answered request, priced with `pricing` when known.
    virtual void record(const OwnKeyReply& reply, const std::optional<OwnKeyPricing>& pricing, double seconds) = 0;
    virtual void recordRetry() = 0;
    virtual void recordError() = 0;
};

}  // namespace CheckCore
