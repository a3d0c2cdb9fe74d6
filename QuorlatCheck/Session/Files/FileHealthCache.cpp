#include "QuorlatCheck/Session/Files/FileHealthCache.h"

#include "QuorlatCheck/Support/AppFolders.h"

namespace QuorlatCheck {

FileHealthCache& FileHealthCache::shared() {
    static FileHealthCache* cache = new FileHealthCache(healthCacheFileURL());
    return *cache;
}

}  // namespace QuorlatCheck
