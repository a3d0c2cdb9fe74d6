#pragma once
// The interface through which the health run reads and writes the answers
// of the bibliographic services. Implementations accept calls from several
// threads at once and run them one at a time; neither operation fails.

#include <optional>
#include <string>

#include "ReferenceHealth/Cache/CacheEntry.h"

namespace ReferenceHealth {

class HealthCache {
public:
    virtual ~HealthCache() = default;

    // The entry stored under the key, however old, or nothing.
    virtual std::optional<CacheEntry> entry(const std::string& key) = 0;
    // Stores the entry under the key, replacing an earlier one.
    virtual void store(const std::string& key, const CacheEntry& entry) = 0;
};

}  // namespace ReferenceHealth
