#pragma once
// How one reference-health check runs: whether it may go online, the
// transport of its requests, which answer cache it shares with other runs,
// and the checker's settings. Copies share the transport and the cache.
// The default options never go online and keep no cache.

#include <functional>
#include <memory>

#include "ReferenceHealth/Cache/HealthCache.h"
#include "ReferenceHealth/Checker/ReferenceHealthChecker.h"
#include "ReferenceHealth/Online/HealthTransport.h"

namespace CheckCore {

struct HealthOptions {
    // Asked by the checker whether it may use the network; may be called
    // from any thread. False keeps the run offline.
    std::function<bool()> networkAllowed = [] { return false; };
    // Answers of the services shared between runs; absent means no cache.
    std::shared_ptr<ReferenceHealth::HealthCache> cache;
    // Carries the requests; absent means the system transport with a
    // 20-second timeout, made when a check first needs it.
    std::shared_ptr<ReferenceHealth::HealthTransport> transport;
    ReferenceHealth::ReferenceHealthChecker::Settings settings;

    HealthOptions() = default;
    HealthOptions(std::function<bool()> networkAllowed, std::shared_ptr<ReferenceHealth::HealthCache> cache)
        : networkAllowed(std::move(networkAllowed)), cache(std::move(cache)) {}
    HealthOptions(std::function<bool()> networkAllowed, std::shared_ptr<ReferenceHealth::HealthTransport> transport,
                  std::shared_ptr<ReferenceHealth::HealthCache> cache,
                  ReferenceHealth::ReferenceHealthChecker::Settings settings)
        : networkAllowed(std::move(networkAllowed)),
          cache(std::move(cache)),
          transport(std::move(transport)),
          settings(std::move(settings)) {}

    // False when no callback is set.
    bool mayUseNetwork() const { return networkAllowed && networkAllowed(); }
};

}  // namespace CheckCore
