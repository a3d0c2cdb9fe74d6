#pragma once
// The persistent health cache: every answer is held in memory, read from
// "health-cache.json" on first use and written back (atomically) by
// flush(). The file is one JSON object mapping each key to its entry.
//
// Reading is entry by entry: an entry that does not decode is skipped and
// the others are kept. A file that exists but cannot be used at all (not
// readable, not JSON, not an object) is never overwritten: the next flush
// first moves it aside under a dated name, and movedAside() tells where.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "ReferenceHealth/Cache/HealthCache.h"

namespace ReferenceHealth {

class FileHealthCache final : public HealthCache {
public:
    static constexpr const char* fileName = "health-cache.json";

    // `path` is the cache file; its folder is created when flushing.
    explicit FileHealthCache(std::filesystem::path path);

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

    void ensureLoaded();

    const std::filesystem::path path_;
    // Serialises the file work (load, flush, clear) without blocking
    // lookups and stores behind it.
    std::mutex fileMutex_;
    mutable std::mutex mutex_;
    std::optional<Entries> entries_;
    bool dirty_ = false;
    std::uint64_t generation_ = 0;  // bumped by every change
    bool unusableFile_ = false;     // the file on disk must be moved aside before writing
    std::optional<std::filesystem::path> movedAside_;
};

}  // namespace ReferenceHealth
