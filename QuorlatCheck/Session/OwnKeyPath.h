#pragma once
// The own-key path of the judging engines as a thin interface: resolving
// the user's key, quoting and preparing a run's budget, and the report of
// the run's gate. The application connects the real one; tests give fakes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "CheckCore/Judges/OwnKeyRecords.h"
#include "CheckCore/Session/CheckRequest.h"
#include "QuorlatCheck/Session/JudgingPlan.h"

namespace QuorlatCheck {

class OwnKeyPath {
public:
    struct Resolution {
        // The provider and model when the key is usable.
        std::optional<JudgeEngine> usable;
        // Why it is not used; nothing when it is off or usable.
        std::optional<JudgingPlan::KeyNotUsed> notUsed;
        // The run's transport (its gate) when usable.
        std::shared_ptr<CheckCore::OwnKeyTransport> transport;
    };
    virtual ~OwnKeyPath() = default;
    // Interface thread; reads settings and the network state only.
    virtual Resolution resolve() = 0;
    // Worker thread: the number of sentences the run would send, or nothing
    // when the model has no price.
    virtual std::optional<std::int64_t> quote(const CheckCore::CheckRequest& request) = 0;
    // Worker thread: sets up the run's budget from the quote.
    virtual void prepare(std::int64_t sentences) = 0;

    // What the run's gate did so far, read under the gate's lock.
    struct Report {
        // The failure that stopped the run's requests, by its raw value
        // ("invalidKey", "billing", ...).
        std::optional<std::string> stoppedBy;
        std::int64_t skippedByLimit = 0;  // requests refused by the spending limit
        bool operator==(const Report&) const = default;
    };
    // Any thread; nothing while the gate has no budget (before prepare()).
    virtual std::optional<Report> report() { return std::nullopt; }
    // Interface thread: the provider refused the key; the stored key is
    // marked as not working.
    virtual void markKeyInvalid() {}
    // Interface thread: the user agreed to the own-key terms; whether the
    // consent is on record.
    virtual void recordConsent() {}
    virtual bool hasConsent() { return false; }
};

}  // namespace QuorlatCheck
