/*
 * Builds a run's context from a usable key. It looks up the request dialect, wraps the secret and
 * connection in an HTTP client with the run's retry limits and real sleeping, and puts that client
 * behind a run gate. The context also carries the model's names, the spending limit and the
 * settings actions.
 */
#include "QuorlatCheck/OwnKey/OwnKeyRunSetup.h"

#include "CheckCore/Judges/OwnKeyDialect.h"
#include "CheckCore/Judges/OwnKeyRunGate.h"

namespace QuorlatCheck {

std::optional<OwnKeyRunContext> OwnKeyRunSetup::make(const OwnKeyAccess::Use& use, const OwnKeySettings& settings,
                                                     std::shared_ptr<CheckCore::OwnKeyConnection> connection) {
    std::shared_ptr<const CheckCore::OwnKeyDialect> dialect = CheckCore::ownKeyDialect(use.provider.id, use.model.id);
    // Checked again here because make accepts any Use, not only one that resolve() produced.
    if (!dialect) return std::nullopt;
    // Without an injected connection the client gets a new session with the 600-second exchange
    // time-out.
    if (!connection) connection = CheckCore::OwnKeyHTTPClient::makeSession(exchangeTimeout);
    auto client = std::make_shared<CheckCore::OwnKeyHTTPClient>(dialect, CheckCore::OwnKeySecret(use.secret),
                                                                std::move(connection), retry,
                                                                CheckCore::OwnKeyHTTPClient::realSleep);
    OwnKeyRunContext context;
    context.gate = std::make_shared<CheckCore::OwnKeyRunGate>(std::move(client), dialect);
    context.provider = use.provider.id;
    context.model = use.model.id;
    context.modelName = use.model.name;
    context.limitUSD = settings.limitUSD();
    // Each action holds its own copies of the settings and the provider.
    context.hasConsent = [settings, provider = use.provider] { return settings.hasConsent(provider); };
    // The lambda is mutable so that the captured copy's non-const recordConsent can be called; it
    // acts on that copy, not on the caller's settings object.
    context.recordConsent = [s = OwnKeySettings(settings), provider = use.provider]() mutable {
        s.recordConsent(provider);
    };
    context.markKeyInvalid = [s = OwnKeySettings(settings), provider = use.provider]() mutable {
        s.setStatus(provider, OwnKeySettings::Status::invalid);
    };
    return context;
}

}  // namespace QuorlatCheck
