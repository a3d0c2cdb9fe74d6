// The application's health cache file: answers stored by one process are
// answered by the next from "health-cache.json".

#include <gtest/gtest.h>

#include <chrono>

#include "QuorlatCheck/Session/Files/FileHealthCache.h"
#include "tests/Support/TempFolder.h"

using namespace QuorlatCheck;
using ReferenceHealth::CacheEntry;

// Flushing with nothing stored writes no file. After put and then store on the same key, the later
// answer, registered, is the one the next instance reads. The cache file sits in a subfolder the
// test never creates, so flush must create it.
TEST(FileHealthCache, answersSurviveAFlushIntoANewFolder) {
    TestSupport::TempFolder temp;
    const auto url = temp.path() / "QuorlatCheck" / "health-cache.json";
    const auto storedAt = std::chrono::sys_seconds(std::chrono::seconds(1714566896));  // 2024-05-01T12:34:56Z
    {
        FileHealthCache cache(url);
        EXPECT_FALSE(cache.get("doi:10.1/x"));
        cache.flush();
        EXPECT_FALSE(std::filesystem::exists(url)) << "nothing stored, nothing written";
        cache.put("doi:10.1/x", CacheEntry{storedAt, CacheEntry::Payload::doiRegistered(false)});
        cache.store("doi:10.1/x", CacheEntry{storedAt, CacheEntry::Payload::doiRegistered(true)});
        cache.flush();
    }
    FileHealthCache later(url);
    const auto entry = later.entry("doi:10.1/x");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->storedAt, storedAt);
    EXPECT_EQ(entry->payload, CacheEntry::Payload::doiRegistered(true));

    // Clearing removes both the file and the answers held in memory.
    later.clear();
    EXPECT_FALSE(std::filesystem::exists(url));
    EXPECT_FALSE(later.get("doi:10.1/x"));
}
