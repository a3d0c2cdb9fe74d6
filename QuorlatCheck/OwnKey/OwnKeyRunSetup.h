#pragma once
// The own-key side of one run, made from a usable key when a check starts:
// the HTTP client to the provider (five attempts, 2-second base back-off up
// to 60 seconds, "retry-after" honoured up to 300 seconds, a 600-second
// exchange) behind the run's gate, the spending limit of the settings, and
// the settings actions of consent and the key's status.

#include <memory>
#include <optional>

#include "CheckCore/Judges/OwnKeyHTTPClient.h"
#include "QuorlatCheck/OwnKey/OwnKeyAccess.h"
#include "QuorlatCheck/OwnKey/OwnKeySettings.h"
#include "QuorlatCheck/Session/OwnKeyPath.h"

namespace QuorlatCheck {

struct OwnKeyRunSetup {
    // The retry limits and the exchange time-out of a run's client.
    static constexpr CheckCore::OwnKeyRetry retry{5, 2, 60, 300};
    static constexpr double exchangeTimeout = 600;

    // The context of a run with the key of `use`; none when the provider
    // and model have no request dialect. `connection` replaces the client's
    // connection to the provider (tests).
    static std::optional<OwnKeyRunContext> make(const OwnKeyAccess::Use& use, const OwnKeySettings& settings,
                                                std::shared_ptr<CheckCore::OwnKeyConnection> connection = nullptr);
};

}  // namespace QuorlatCheck
