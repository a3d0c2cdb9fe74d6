#pragma once
// Whether the user's own key can be used for the check that is starting,
// and if not, why: the settings combined with the region rule and the
// network monitor. Reads the key from the keyring: never on the interface
// thread.

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "QuorlatCheck/OwnKey/OwnKeyProvider.h"
#include "QuorlatCheck/OwnKey/OwnKeySettings.h"
#include "QuorlatCheck/Session/JudgingPlan.h"

namespace QuorlatCheck {

struct OwnKeyAccess {
    struct Use {
        OwnKeyProvider provider;
        OwnKeyModel model;
        std::string secret;  // trimmed; takes no part in equality
        bool operator==(const Use& other) const { return provider == other.provider && model == other.model; }
    };
    struct Unusable {
        JudgingPlan::KeyNotUsed reason;  // mainland, invalidKey or offline
        bool operator==(const Unusable&) const = default;
    };
    struct Off {
        bool operator==(const Off&) const = default;
    };
    // usable, unusable (switched on and stored, but not usable), off
    // (switched off or no key stored).
    using Resolution = std::variant<Use, Unusable, Off>;

    // What the decision looks at besides the settings.
    struct Signs {
        bool mainland = false;
        std::optional<bool> online;  // none: not yet known (counts as online)
    };

    // In order: off when switched off or no key is stored; mainland; no
    // dialect for the provider and model, or the key's status invalid:
    // invalidKey; the network reported down: offline; else usable.
    static Resolution resolve(const OwnKeySettings& settings, const Signs& signs);
    // Over the standard settings, the keyring, the region rule and the
    // network monitor.
    static Resolution resolve();
};

}  // namespace QuorlatCheck
