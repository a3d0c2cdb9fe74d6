/*
 * Defines the one schema as a function-local static, so every caller gets the same object, built
 * on first use.
 */
#include "QuorlatCheck/OwnKey/KeychainSchema.h"

#include "QuorlatCheck/OwnKey/KeychainSecretStore.h"

namespace QuorlatCheck {

const SecretSchema& keychainSchema() {
    // With no flags, libsecret stores and matches the schema name along with the two string
    // attributes. The entry with a null name ends the attribute list, and the trailing zero and
    // nulls fill the reserved fields.
    static const SecretSchema schema = {KeychainSecretStore::schemaName,
                                        SECRET_SCHEMA_NONE,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return schema;
}

}  // namespace QuorlatCheck
