#pragma once
// One lock per trail file in this process. Every write of a trail file, a
// check run's saves and the application's own decision writes alike, holds
// the lock of its path, so two writers never interleave their read, decide
// and write steps on one file.

#include <filesystem>
#include <memory>
#include <mutex>

namespace CheckCore {

struct TrailLocks {
    TrailLocks() = delete;

    // The lock of a path. Paths that name the same file through "." or ".."
    // steps, or relative to the working folder, share one lock; the lock
    // lives as long as anyone holds it.
    static std::shared_ptr<std::mutex> forPath(const std::filesystem::path& path);
};

}  // namespace CheckCore
