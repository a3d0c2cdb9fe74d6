/*
 * Stores, reads and deletes one secret per account in the desktop keyring through libsecret's
 * synchronous password calls. Items are keyed by the store's service and the account under the
 * shared schema. Each operation first checks that the session bus is reachable. read() turns any
 * failure into none, while save() and remove() throw Error with the Failure that failureOf() picks
 * from the GLib error domain and code. Unique-pointer deleters free every GError and SecretValue
 * on every path, the throwing ones included.
 */
#include "QuorlatCheck/OwnKey/KeychainSecretStore.h"

#include "QuorlatCheck/OwnKey/KeychainSchema.h"

#include <libsecret/secret.h>

#include <memory>

namespace QuorlatCheck {

namespace {

const SecretSchema* schema() { return &keychainSchema(); }

struct ErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
using ErrorPointer = std::unique_ptr<GError, ErrorFree>;

struct ValueUnref {
    void operator()(SecretValue* value) const noexcept { secret_value_unref(value); }
};

// Whether the session bus can be reached at all; libsecret's own error for
// a missing bus does not say so in a form one can rely on.
bool hasSessionBus(ErrorPointer& error) {
    GError* raw = nullptr;
    // The connection is only a probe, and its reference is dropped at once. A failure's GError is
    // passed to the caller's pointer so its message can be reported.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    error.reset(raw);
    if (!bus) return false;
    g_object_unref(bus);
    return true;
}

// Callers pass a non-null error. A null message leaves just the prefix and the colon.
[[noreturn]] void fail(const GError* error, const char* what) {
    const KeychainSecretStore::Failure failure = KeychainSecretStore::failureOf(error->domain, error->code);
    throw KeychainSecretStore::Error(failure, std::string(what) + ": " + (error->message ? error->message : ""));
}

void requireBus(const char* what) {
    ErrorPointer error;
    if (hasSessionBus(error)) return;
    // Uses the bus error's message when there is one, else the fixed "no session bus" text.
    throw KeychainSecretStore::Error(
        KeychainSecretStore::Failure::noBus,
        std::string(what) + ": " + (error && error->message ? error->message : "no session bus"));
}

}  // namespace

KeychainSecretStore::Failure KeychainSecretStore::failureOf(unsigned domain, int code) {
    // D-Bus errors meaning the secret service is absent or could not be started map to noService.
    // Any other D-Bus code, and any domain or code not listed below, map to other.
    if (domain == G_DBUS_ERROR) {
        switch (code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
            case G_DBUS_ERROR_SPAWN_FORK_FAILED:
            case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
            case G_DBUS_ERROR_SPAWN_SERVICE_INVALID: return Failure::noService;
            default: return Failure::other;
        }
    }
    if (domain == SECRET_ERROR && code == SECRET_ERROR_IS_LOCKED) return Failure::locked;
    // The unlock prompt was dismissed.
    if (domain == G_IO_ERROR && code == G_IO_ERROR_CANCELLED) return Failure::locked;
    return Failure::other;
}

std::optional<std::string> KeychainSecretStore::read(std::string_view account) const {
    ErrorPointer busError;
    // Without a bus, a read reports none instead of throwing, just as for a key that was never
    // stored.
    if (!hasSessionBus(busError)) return std::nullopt;
    const std::string name(account);
    GError* raw = nullptr;
    std::unique_ptr<SecretValue, ValueUnref> value(secret_password_lookup_binary_sync(
        schema(), nullptr, &raw, "service", service_.c_str(), "account", name.c_str(), nullptr));
    ErrorPointer error(raw);
    // A lookup error and a missing item both give none, so a caller cannot tell a locked keyring
    // from an absent key.
    if (error || !value) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    if (!bytes) return std::nullopt;
    // Copied with its length, so a secret containing zero bytes survives intact.
    return std::string(bytes, length);
}

void KeychainSecretStore::save(const std::optional<std::string>& data, std::string_view account) const {
    // An absent or empty key deletes the item instead, so an empty secret is never stored; this
    // path throws as remove() does.
    if (!data || data->empty()) return remove(account);
    requireBus("the key could not be saved");
    const std::string name(account);
    const std::string label = "Quorlat Check: API key (" + name + ")";
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_value_new(data->data(), static_cast<gssize>(data->size()), "text/plain"));
    GError* raw = nullptr;
    // One call: an item with equal attributes is replaced, so a failed save
    // leaves the old key in place.
    const gboolean stored =
        secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr,
                                          &raw, "service", service_.c_str(), "account", name.c_str(), nullptr);
    ErrorPointer error(raw);
    if (error) fail(error.get(), "the key could not be saved");
    // A false result without a GError still counts as a failure and is reported as other.
    if (!stored) throw Error(Failure::other, "the key could not be saved");
}

void KeychainSecretStore::remove(std::string_view account) const {
    requireBus("the key could not be deleted");
    const std::string name(account);
    GError* raw = nullptr;
    // False without an error: there was nothing to remove.
    secret_password_clear_sync(schema(), nullptr, &raw, "service", service_.c_str(), "account", name.c_str(), nullptr);
    ErrorPointer error(raw);
    // Only a reported error throws; whether an item existed does not matter.
    if (error) fail(error.get(), "the key could not be deleted");
}

const char* caseName(KeychainSecretStore::Failure failure) noexcept {
    // The switch names every Failure value; the final return only serves values outside the
    // enumeration.
    switch (failure) {
        case KeychainSecretStore::Failure::noBus: return "noBus";
        case KeychainSecretStore::Failure::noService: return "noService";
        case KeychainSecretStore::Failure::locked: return "locked";
        case KeychainSecretStore::Failure::other: return "other";
    }
    return "";
}

}  // namespace QuorlatCheck
