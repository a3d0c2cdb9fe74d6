#pragma once
// The libsecret schema of the own key's keyring items: the name
// KeychainSecretStore::schemaName with the string attributes "service" and
// "account". The store files and finds its items under it; anything that
// searches the keyring for them (the store's tests) uses the same one.

#include <libsecret/secret.h>

namespace QuorlatCheck {

const SecretSchema& keychainSchema();

}  // namespace QuorlatCheck
