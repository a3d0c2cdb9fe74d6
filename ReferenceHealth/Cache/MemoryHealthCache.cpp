/*
 * Keeps answers in an unordered map behind one mutex. entry returns a copy of the stored answer,
 * store and load overwrite by key, and all copies the whole map while holding the lock.
 */
#include "ReferenceHealth/Cache/MemoryHealthCache.h"

namespace ReferenceHealth {

std::optional<CacheEntry> MemoryHealthCache::entry(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

void MemoryHealthCache::store(const std::string& key, const CacheEntry& entry) {
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(key, entry);
}

MemoryHealthCache::Entries MemoryHealthCache::all() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

void MemoryHealthCache::load(const Entries& entries) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, entry] : entries) entries_.insert_or_assign(key, entry);
}

}  // namespace ReferenceHealth
