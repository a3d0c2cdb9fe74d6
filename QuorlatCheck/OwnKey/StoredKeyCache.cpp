#include "QuorlatCheck/OwnKey/StoredKeyCache.h"

#include "CheckCore/Judges/OwnKeySecret.h"
#include "QuorlatCheck/OwnKey/OwnKeyProvider.h"
#include "QuorlatSupport/Unicode.h"

namespace QuorlatCheck {

StoredKeyCache& StoredKeyCache::shared() {
    static StoredKeyCache cache;
    return cache;
}

void StoredKeyCache::refresh(const SecretStore& store, const std::vector<std::string>& accounts) {
    for (const std::string& account : accounts) {
        std::optional<std::string> key = store.read(account);
        if (key && (!QuorlatSupport::isValidUTF8(*key) || CheckCore::trimmingWhitespaceAndNewlines(*key).empty()))
            key.reset();
        set(account, key);
    }
}

void StoredKeyCache::set(std::string_view account, const std::optional<std::string>& key) {
    Entry entry;
    if (key && !key->empty()) {
        entry.stored = true;
        entry.masked = maskedKey(*key);
    }
    std::lock_guard guard(lock_);
    entries_.insert_or_assign(std::string(account), std::move(entry));
}

std::optional<StoredKeyCache::Entry> StoredKeyCache::entry(std::string_view account) const {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(account);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

bool StoredKeyCache::hasKey(std::string_view account) const {
    const auto known = entry(account);
    return known && known->stored;
}

}  // namespace QuorlatCheck
