/*
 * Keeps secrets in a map in memory behind a mutex, in place of the keychain store. Setting failing
 * makes every save and delete throw the keychain store's Error carrying that failure. Reads are
 * not affected by failing.
 */
#pragma once
// A secret store in memory, whose saves and deletes can be made to fail.

#include <map>
#include <mutex>
#include <optional>

#include "QuorlatCheck/OwnKey/KeychainSecretStore.h"
#include "QuorlatCheck/OwnKey/SecretStore.h"

namespace QuorlatCheck::TestFakes {

class FakeSecretStore : public SecretStore {
public:
    std::optional<std::string> read(std::string_view account) const override {
        std::lock_guard guard(mutex);
        const auto found = items.find(std::string(account));
        if (found == items.end()) return std::nullopt;
        return found->second;
    }
    void save(const std::optional<std::string>& data, std::string_view account) const override {
        // A missing or empty value deletes the account instead. The call comes before this method
        // takes the lock, because remove locks the same non-recursive mutex.
        if (!data || data->empty()) return remove(account);
        std::lock_guard guard(mutex);
        if (failing) throw KeychainSecretStore::Error(*failing, "refused");
        items[std::string(account)] = *data;
    }
    void remove(std::string_view account) const override {
        std::lock_guard guard(mutex);
        if (failing) throw KeychainSecretStore::Error(*failing, "refused");
        items.erase(std::string(account));
    }

    mutable std::mutex mutex;
    mutable std::map<std::string, std::string> items;
    // When set, every save and delete throws with this failure, and the stored items stay
    // unchanged.
    std::optional<KeychainSecretStore::Failure> failing;
};

}  // namespace QuorlatCheck::TestFakes
