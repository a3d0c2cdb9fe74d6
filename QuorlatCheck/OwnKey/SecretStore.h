#pragma once
// Where the own-key settings keep the user's API key: items named by an
// account (the provider id) within one service. The application's store is
// the desktop keyring (KeychainSecretStore); tests give stores of their own.
// Every operation may block (D-Bus, an unlock prompt): never call one on
// the interface thread.

#include <optional>
#include <string>
#include <string_view>

namespace QuorlatCheck {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The item's bytes, or nothing: a missing item and every failure read
    // as nothing.
    virtual std::optional<std::string> read(std::string_view account) const = 0;
    // Stores the bytes under the account, replacing an earlier item in one
    // step (a failed save keeps the old item); nothing or empty bytes remove
    // the item. Throws the store's failure.
    virtual void save(const std::optional<std::string>& data, std::string_view account) const = 0;
    // Removes the item; a missing item counts as removed. Throws the
    // store's failure.
    virtual void remove(std::string_view account) const = 0;
};

}  // namespace QuorlatCheck
