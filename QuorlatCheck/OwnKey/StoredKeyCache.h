#pragma once
// What the interface may know of stored keys without reading one: whether
// a key is stored for an account and its masked form. Reading the keyring
// can block, so the interface reads this answer instead; it is refreshed
// off the interface thread at start and after each save and delete. Safe
// from any thread.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuorlatCheck/OwnKey/SecretStore.h"

namespace QuorlatCheck {

class StoredKeyCache {
public:
    struct Entry {
        bool stored = false;
        std::string masked;  // maskedKey of the stored key; empty without one
        bool operator==(const Entry&) const = default;
    };

    // The process's answer for the own key's store.
    static StoredKeyCache& shared();

    // Reads each account's item from `store` (blocking) and keeps the answer.
    void refresh(const SecretStore& store, const std::vector<std::string>& accounts);
    // Keeps what a save or a delete left in the store.
    void set(std::string_view account, const std::optional<std::string>& key);

    // None until the account was refreshed or set.
    std::optional<Entry> entry(std::string_view account) const;
    // False while nothing is known.
    bool hasKey(std::string_view account) const;

private:
    mutable std::mutex lock_;
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace QuorlatCheck
