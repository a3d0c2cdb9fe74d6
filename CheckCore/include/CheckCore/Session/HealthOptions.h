#pragma once
// How one reference-health check runs: whether it may go online and which
// answer cache it shares with other runs. Copies share the cache object.
// The default options never go online and keep no cache.

#include <functional>
#include <memory>

#include "ReferenceHealth/Cache/HealthCache.h"

namespace CheckCore {

struct HealthOptions {
    // Asked by the checker whether it may use the network; may be called
    // from any thread. False keeps the run offline.
    std::function<bool()> networkAllowed = [] { return false; };
    // Answers of the services shared between runs; absent means no cache.
    std::shared_ptr<ReferenceHealth::HealthCache> cache;

    HealthOptions() = default;
    HealthOptions(std::function<bool()> networkAllowed, std::shared_ptr<ReferenceHealth::HealthCache> cache)
        : networkAllowed(std::move(networkAllowed)), cache(std::move(cache)) {}

    // False when no callback is set.
    bool mayUseNetwork() const { return networkAllowed && networkAllowed(); }
};

}  // namespace CheckCore
