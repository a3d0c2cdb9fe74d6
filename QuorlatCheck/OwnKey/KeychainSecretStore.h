#pragma once
// The desktop keyring (the Secret Service, through libsecret) as the own
// key's store: one item per account within a service, with the attributes
// "service" and "account" under the schema "com.quorlat.check.ownkey". A
// save is one store call, which replaces an item with equal attributes.
// Without a Secret Service the store fails with the cause (no session bus,
// no keyring service, the keyring locked); it never falls back to a file.

#include <string>

#include "QuorlatCheck/OwnKey/SecretStore.h"
#include "QuorlatSupport/Error.h"

namespace QuorlatCheck {

class KeychainSecretStore : public SecretStore {
public:
    // The schema every item is stored under.
    static constexpr char schemaName[] = "com.quorlat.check.ownkey";

    enum class Failure {
        noBus,      // no session bus to reach a keyring through
        noService,  // no keyring service on the bus
        locked,     // the keyring is locked and was not unlocked
        other,      // any other refusal of the keyring
    };
    using Error = QuorlatSupport::Error<Failure>;

    explicit KeychainSecretStore(std::string service) : service_(std::move(service)) {}

    const std::string& service() const noexcept { return service_; }

    std::optional<std::string> read(std::string_view account) const override;
    void save(const std::optional<std::string>& data, std::string_view account) const override;
    void remove(std::string_view account) const override;

    // The cause of a keyring error by its GLib domain and code.
    static Failure failureOf(unsigned domain, int code);

private:
    std::string service_;
};

const char* caseName(KeychainSecretStore::Failure failure) noexcept;

}  // namespace QuorlatCheck
