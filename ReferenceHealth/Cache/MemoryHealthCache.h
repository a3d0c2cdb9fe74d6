#pragma once
// A health cache that keeps answers in memory for its own lifetime: no size
// bound, no expiry.

#include <mutex>
#include <string>
#include <unordered_map>

#include "ReferenceHealth/Cache/HealthCache.h"

namespace ReferenceHealth {

class MemoryHealthCache final : public HealthCache {
public:
    using Entries = std::unordered_map<std::string, CacheEntry>;

    MemoryHealthCache() = default;

    std::optional<CacheEntry> entry(const std::string& key) override;
    void store(const std::string& key, const CacheEntry& entry) override;

    // A copy of every entry; later changes do not alter it.
    Entries all() const;
    // Stores every given entry, replacing stored ones under the same keys;
    // other stored entries stay.
    void load(const Entries& entries);

private:
    mutable std::mutex mutex_;
    Entries entries_;
};

}  // namespace ReferenceHealth
