/*
 * Keeps health answers in one JSON file keyed by cache key. It loads the file lazily on first use
 * and writes only on flush. mutex_ guards the in-memory state, while fileMutex_ keeps load, clear
 * and flush from running at the same time, so file work runs without holding mutex_. Entries are
 * capped at maxEntries_ by evicting the oldest storedAt through ages_, a set of (storedAt, key)
 * pairs ordered by age. A generation counter lets flush mark the cache clean only when no store
 * arrived during its write. A file that could not be used is moved aside before the first write.
 */
#include "ReferenceHealth/Cache/FileHealthCache.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "QuorlatSupport/AtomicFile.h"
#include "ReferenceHealth/Cache/JSONForms.h"

namespace fs = std::filesystem;

namespace ReferenceHealth {

// maxEntries is raised to at least 1, so passing zero still keeps one entry.
FileHealthCache::FileHealthCache(fs::path path, std::size_t maxEntries)
    : path_(std::move(path)), maxEntries_(std::max<std::size_t>(maxEntries, 1)) {}

// The caller must hold mutex_, and entries_ must already be set. A replaced key has its old age
// pair removed first, so each key has exactly one pair in ages_.
void FileHealthCache::hold(const std::string& key, CacheEntry entry) {
    Entries& entries = *entries_;
    const auto storedAt = entry.storedAt;
    if (auto found = entries.find(key); found != entries.end()) {
        ages_.erase({found->second.storedAt, key});
        found->second = std::move(entry);
    } else {
        entries.emplace(key, std::move(entry));
    }
    ages_.emplace(storedAt, key);
    // With maxEntries_ 2 and entries stored at t1 and t2, storing one at t3 evicts the key stored
    // at t1. If the new entry is older than every held one, the new entry is the one evicted.
    while (entries.size() > maxEntries_) {
        auto oldest = ages_.begin();
        entries.erase(oldest->second);
        ages_.erase(oldest);
    }
}

// The first check is a fast path. The second check, made after taking fileMutex_, keeps a second
// thread from reading the file again, and notices when clear has already set entries_.
void FileHealthCache::ensureLoaded() {
    {
        std::lock_guard lock(mutex_);
        if (entries_) return;
    }
    std::lock_guard fileLock(fileMutex_);
    {
        std::lock_guard lock(mutex_);
        if (entries_) return;  // loaded (or cleared) while we waited
    }
    std::vector<std::pair<std::string, CacheEntry>> loaded;
    bool unusable = false;
    try {
        // When read gives no bytes, loaded stays empty and the file is not marked unusable.
        if (std::optional<std::string> bytes = QuorlatSupport::AtomicFile::read(path_)) {
            std::optional<QuorlatSupport::Json> json = QuorlatSupport::tryParseJson(*bytes);
            if (!json || !json->is_object()) {
                unusable = true;
            } else {
                // Entry by entry: one entry that does not decode costs only itself.
                for (const auto& [key, value] : json->items()) {
                    try {
                        // An entry that does not decode is dropped without marking the file
                        // unusable. Other exceptions reach the outer catch, and the entries
                        // already decoded are kept.
                        loaded.emplace_back(key, QuorlatSupport::fromJSON<CacheEntry>(value));
                    } catch (const QuorlatSupport::JsonError&) {
                    }
                }
            }
        }
    } catch (const std::exception&) {
        unusable = true;  // exists but cannot be read
    }
    std::lock_guard lock(mutex_);
    entries_ = Entries{};
    ages_.clear();
    // Of a file that holds more, only the newest answers are kept; the file
    // sheds the others at the next flush that writes.
    for (auto& [key, entry] : loaded) hold(key, std::move(entry));
    // Recorded so that the next flush moves the old file aside before writing over it.
    unusableFile_ = unusable;
}

std::optional<CacheEntry> FileHealthCache::entry(const std::string& key) {
    ensureLoaded();
    std::lock_guard lock(mutex_);
    auto it = entries_->find(key);
    if (it == entries_->end()) return std::nullopt;
    return it->second;
}

// The generation bump tells a flush that is already running that its snapshot is out of date.
void FileHealthCache::store(const std::string& key, const CacheEntry& entry) {
    ensureLoaded();
    std::lock_guard lock(mutex_);
    hold(key, entry);
    dirty_ = true;
    ++generation_;
}

// fileMutex_ comes first so that no load or flush runs in between. entries_ becomes an empty map
// rather than nullopt, so ensureLoaded does not read the file again.
bool FileHealthCache::clear() {
    std::lock_guard fileLock(fileMutex_);
    {
        std::lock_guard lock(mutex_);
        entries_ = Entries{};
        ages_.clear();
        dirty_ = false;
        ++generation_;
    }
    std::error_code error;
    fs::remove(path_, error);
    // fs::remove reports no error when the file does not exist, so a cache with no file counts as
    // cleared.
    bool cleared = !error;
    if (!cleared) {
        // Left in place, the old answers would be read again at the next
        // start: an empty cache takes its place.
        try {
            QuorlatSupport::AtomicFile::write(path_, "{}");
            cleared = true;
        } catch (const std::exception&) {
        }
    }
    if (cleared) {
        std::lock_guard lock(mutex_);
        // The file that could not be used is gone or replaced, so the next flush has nothing to
        // move aside.
        unusableFile_ = false;
    }
    return cleared;
}

void FileHealthCache::flush() {
    std::lock_guard fileLock(fileMutex_);
    Entries snapshot;
    std::uint64_t generation;
    bool unusable;
    {
        std::lock_guard lock(mutex_);
        // Returns when nothing changed or the cache was never loaded. The snapshot is copied under
        // the lock so that serialising and writing do not block entry or store.
        if (!dirty_ || !entries_) return;
        snapshot = *entries_;
        generation = generation_;
        unusable = unusableFile_;
    }
    try {
        const fs::path folder = path_.parent_path();
        if (!folder.empty()) fs::create_directories(folder);
        QuorlatSupport::Json object = QuorlatSupport::Json::object();
        for (const auto& [key, entry] : snapshot) object[key] = toJSON(entry);
        const std::string bytes = QuorlatSupport::dumpJson(object);
        if (unusable) {
            std::error_code error;
            // symlink_status makes a link at path_ count as existing even when its target is
            // missing.
            const fs::file_status status = fs::symlink_status(path_, error);
            std::optional<fs::path> moved;
            if (fs::exists(status)) moved = QuorlatSupport::AtomicFile::moveAside(path_);
            std::lock_guard lock(mutex_);
            unusableFile_ = false;
            if (moved) movedAside_ = moved;
        }
        QuorlatSupport::AtomicFile::write(path_, bytes);
    } catch (const std::exception&) {
        return;  // still dirty; the next flush tries again
    }
    std::lock_guard lock(mutex_);
    // A snapshot taken at generation 5 leaves dirty_ set if a store during the write raised the
    // counter to 6, so the next flush writes that store.
    if (generation_ == generation) dirty_ = false;
}

std::optional<fs::path> FileHealthCache::movedAside() const {
    std::lock_guard lock(mutex_);
    return movedAside_;
}

bool FileHealthCache::dirty() const {
    std::lock_guard lock(mutex_);
    return dirty_;
}

}  // namespace ReferenceHealth
