#pragma once
// Forgets, when it goes, what the process holds of a provider's stored own
// key, so that a test that stored one leaves none to the tests after it,
// also when it stops at a failed assertion.

#include <optional>
#include <string>

#include "QuorlatCheck/OwnKey/StoredKeyCache.h"

namespace QuorlatCheck::TestFakes {

struct ForgetStoredKey {
    std::string provider;
    ~ForgetStoredKey() { StoredKeyCache::shared().set(provider, std::nullopt); }
};

}  // namespace QuorlatCheck::TestFakes
