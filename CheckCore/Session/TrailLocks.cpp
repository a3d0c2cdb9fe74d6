/*
 * Hands out one mutex per trail file, shared by every caller naming the same file, so saves to one
 * path run one at a time.
 */
#include "CheckCore/Session/TrailLocks.h"

#include <map>
#include <system_error>

namespace CheckCore {

std::shared_ptr<std::mutex> TrailLocks::forPath(const std::filesystem::path& path) {
    static std::mutex registryMutex;
    static std::map<std::filesystem::path, std::weak_ptr<std::mutex>> registry;

    std::error_code error;
    // Normalising lets different spellings of one file share a lock; on failure the absolute path,
    // then the given path, is used.
    auto key = std::filesystem::weakly_canonical(path, error);
    if (error) {
        key = std::filesystem::absolute(path, error);
        if (error) key = path;
    }
    key = key.lexically_normal();

    std::lock_guard lock(registryMutex);
    // Entries whose mutex nobody holds any more are pruned on each call.
    for (auto it = registry.begin(); it != registry.end();) {
        if (it->second.expired()) {
            it = registry.erase(it);
        } else {
            ++it;
        }
    }
    auto& slot = registry[key];
    if (auto existing = slot.lock()) return existing;
    auto created = std::make_shared<std::mutex>();
    slot = created;
    return created;
}

}  // namespace CheckCore
