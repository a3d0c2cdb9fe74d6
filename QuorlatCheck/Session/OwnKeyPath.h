#pragma once
// The own-key path of the judging engines as a thin interface: resolving
// the user's key into the context of one run (its gate, provider, model,
// limit and settings actions). The application connects the real one;
// tests give fakes.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CheckCore/Judges/OwnKeyRecords.h"
#include "CheckCore/Judges/OwnKeyRunGate.h"
#include "QuorlatCheck/Session/JudgingPlan.h"

namespace QuorlatCheck {

// The own key of one run (its run context): the gate every request of the
// own-key judge passes (it holds the run's budget and report), the chosen
// provider and model, the spending limit, and the settings actions the run
// takes: whether the user consented to the own-key terms, recording that
// consent, and marking the key as not working after the provider refused it.
struct OwnKeyRunContext {
    std::shared_ptr<CheckCore::OwnKeyRunGate> gate;
    std::string provider;   // the provider id
    std::string model;      // the model id
    std::string modelName;  // the model's display name
    double limitUSD = 5;
    std::function<bool()> hasConsent = [] { return false; };
    std::function<void()> recordConsent = [] {};
    std::function<void()> markKeyInvalid = [] {};
};

// The own-key path of the judging engines.
class OwnKeyPath {
public:
    struct Resolution {
        // The provider and model when the key is usable.
        std::optional<JudgeEngine> usable;
        // Why it is not used; nothing when it is off or usable.
        std::optional<JudgingPlan::KeyNotUsed> notUsed;
        // The run's context when usable; null when none could be made.
        std::shared_ptr<OwnKeyRunContext> context;
    };
    virtual ~OwnKeyPath() = default;
    // Whether the key can be used for the check that starts, with the
    // run's context when it can. Reads the keyring: a worker thread only.
    virtual Resolution resolve() = 0;
};

}  // namespace QuorlatCheck
