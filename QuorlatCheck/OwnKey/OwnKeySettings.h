#pragma once
// The own key's settings: the key itself in the secret store (the desktop
// keyring, one item per provider id), everything around it in the settings
// file under "check.ownKey.": switched on, provider, model, spending limit,
// consent and the key's status. Values that are absent or not valid read
// as their defaults; nothing is rewritten on reading.
//
// Reading or writing the key (storedKey, saveKey, deleteKey) may block on
// the keyring and never runs on the interface thread; isOn() and hasKey()
// read the stored-key answer that saves and deletes keep current.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuorlatCheck/OwnKey/OwnKeyProvider.h"
#include "QuorlatCheck/OwnKey/SecretStore.h"
#include "QuorlatCheck/OwnKey/StoredKeyCache.h"
#include "QuorlatCheck/Settings/SettingsStore.h"

namespace QuorlatCheck {

namespace SettingsKey {
inline constexpr char ownKeyEnabled[] = "check.ownKey.enabled";
inline constexpr char ownKeyProvider[] = "check.ownKey.provider";
inline constexpr char ownKeyLimitUSD[] = "check.ownKey.limitUSD";
inline constexpr char ownKeyModelPrefix[] = "check.ownKey.model.";
inline constexpr char ownKeyConsentPrefix[] = "check.ownKey.consent.";
inline constexpr char ownKeyStatusPrefix[] = "check.ownKey.status.";
}  // namespace SettingsKey

class OwnKeySettings {
public:
    enum class Status { unknown, works, invalid };

    // The keyring service of the own key's items.
    static constexpr char keychainService[] = "com.quorlat.check.ownkey";
    // The spending limits on offer, in USD.
    static const std::vector<double>& allowedLimits();

    OwnKeySettings(SettingsStore& defaults, std::shared_ptr<const SecretStore> secrets,
                   StoredKeyCache& cache = StoredKeyCache::shared())
        : defaults_(&defaults), secrets_(std::move(secrets)), cache_(&cache) {}
    // Over the standard settings and the keyring.
    static OwnKeySettings standard();

    SettingsStore& defaults() const noexcept { return *defaults_; }
    // The stored-key answer these settings keep current.
    StoredKeyCache& storedKeys() const noexcept { return *cache_; }

    double limitUSD() const;
    OwnKeyProvider provider() const;
    OwnKeyModel model(const OwnKeyProvider& provider) const;
    Status status(const OwnKeyProvider& provider) const;

    // Switched on and a key stored for the current provider (the stored-key
    // answer, not the keyring).
    bool isOn() const;
    bool isEnabled() const;
    bool hasKey(const OwnKeyProvider& provider) const;

    // The provider's key read from the keyring: the bytes as UTF-8 text;
    // none when there is no item, it is not UTF-8 or it is empty. Blocks.
    std::optional<std::string> storedKey(std::string_view providerID) const;

    void setEnabled(bool enabled);
    // Trims the key; nothing left does nothing. Stores it (throws the
    // store's failure and then changes nothing else), then the status
    // "unknown" and switched on. Blocks.
    void saveKey(std::string_view key, const OwnKeyProvider& provider);
    // Deletes the key (throws the store's failure and then changes nothing
    // else), then the status "unknown", switched off, and the consent of the
    // current and of the given provider removed. Blocks.
    void deleteKey(const OwnKeyProvider& provider);
    void setStatus(const OwnKeyProvider& provider, Status status);
    bool hasConsent(const OwnKeyProvider& provider) const;
    void recordConsent(const OwnKeyProvider& provider);

private:
    SettingsStore* defaults_;
    std::shared_ptr<const SecretStore> secrets_;
    StoredKeyCache* cache_;
};

const char* caseName(OwnKeySettings::Status status) noexcept;

// Reads what the keyring holds for every built-in provider into the
// stored-key answer (at start). Blocks.
void refreshStoredKeys();

}  // namespace QuorlatCheck
