#pragma once
// The persistent health cache: every answer is held in memory, read from
// "health-cache.json" on first use and written back (atomically) by
// flush(). The file is one JSON object mapping each key to its entry.
//
// Reading is entry by entry: an entry that does not decode is skipped and
// the others are kept. A file that exists but cannot be used at all (not
// readable, not JSON, not an object) is never overwritten: the next flush
// first moves it aside under a dated name, and movedAside() tells where.
//
// The cache holds at most `maxEntries` answers: storing past the bound, and
// reading a file that holds more, lets the answers stored longest ago go
// first (by their storedAt, ties by key). Answers that old are past their
// lifetime for the health run long before they go.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "ReferenceHealth/Cache/HealthCache.h"

namespace ReferenceHealth {

class FileHealthCache final : public HealthCache {
public:
    static constexpr const char* fileName = "health-cache.json";
    // Some twenty manuscripts' worth of lookups (a reference takes a few
    // keys), more than a user checks within an answer's lifetime.
    static constexpr std::size_t defaultMaxEntries = 10000;

    // `path` is the cache file; its folder is created when flushing.
    // `maxEntries` is at least 1.
    explicit FileHealthCache(std::filesystem::path path, std::size_t maxEntries = defaultMaxEntries);

    std::optional<CacheEntry> entry(const std::string& key) override;
    void store(const std::string& key, const CacheEntry& entry) override;

    // Forgets every entry and deletes the file; the file is not read again
    // by this object. A file that cannot be deleted is replaced by an empty
    // cache. True when no entry is left on disk to come back at the next
    // start (the file is gone or empty), false when neither worked.
    bool clear();
    // Writes the entries when there are unwritten changes. Never fails: a
    // failed write leaves the changes marked as unwritten.
    void flush();

    // Where an unusable cache file was moved before being replaced.
    std::optional<std::filesystem::path> movedAside() const;
    // True while there are stored entries the file does not hold yet.
    bool dirty() const;

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    using Entries = std::unordered_map<std::string, CacheEntry>;
    // Every held key by the time its answer was stored, oldest first.
    using Ages = std::set<std::pair<std::chrono::system_clock::time_point, std::string>>;

    void ensureLoaded();
    // Under mutex_: holds the entry under the key, then lets the oldest go
    // while there are more than maxEntries_.
    void hold(const std::string& key, CacheEntry entry);

    const std::filesystem::path path_;
    const std::size_t maxEntries_;
    // Serialises the file work (load, flush, clear) without blocking
    // lookups and stores behind it.
    std::mutex fileMutex_;
    mutable std::mutex mutex_;
    std::optional<Entries> entries_;
    Ages ages_;
    bool dirty_ = false;
    std::uint64_t generation_ = 0;  // bumped by every change
    bool unusableFile_ = false;     // the file on disk must be moved aside before writing
    std::optional<std::filesystem::path> movedAside_;
};

}  // namespace ReferenceHealth
