#include "QuorlatCheck/OwnKey/OwnKeySettings.h"

#include <algorithm>

#include "CheckCore/Judges/OwnKeySecret.h"
#include "QuorlatCheck/OwnKey/KeychainSecretStore.h"
#include "QuorlatSupport/Unicode.h"

namespace QuorlatCheck {

namespace {

std::string statusText(OwnKeySettings::Status status) { return caseName(status); }

const std::shared_ptr<const KeychainSecretStore>& keyring() {
    static const auto store = std::make_shared<const KeychainSecretStore>(OwnKeySettings::keychainService);
    return store;
}

}  // namespace

const std::vector<double>& OwnKeySettings::allowedLimits() {
    static const std::vector<double> limits{1, 2, 5, 10, 20};
    return limits;
}

OwnKeySettings OwnKeySettings::standard() { return OwnKeySettings(SettingsStore::standard(), keyring()); }

double OwnKeySettings::limitUSD() const {
    if (!defaults_->isStored(SettingsKey::ownKeyLimitUSD)) return 5;
    const double stored = defaults_->number(SettingsKey::ownKeyLimitUSD);
    const auto& allowed = allowedLimits();
    return std::find(allowed.begin(), allowed.end(), stored) != allowed.end() ? stored : 5;
}

OwnKeyProvider OwnKeySettings::provider() const {
    if (const auto id = defaults_->optionalString(SettingsKey::ownKeyProvider))
        if (auto found = OwnKeyProvider::find(*id)) return *found;
    return OwnKeyProvider::all().front();
}

OwnKeyModel OwnKeySettings::model(const OwnKeyProvider& provider) const {
    if (const auto id = defaults_->optionalString(SettingsKey::ownKeyModelPrefix + provider.id))
        if (auto found = provider.model(*id)) return *found;
    return provider.models.front();
}

OwnKeySettings::Status OwnKeySettings::status(const OwnKeyProvider& provider) const {
    const auto text = defaults_->optionalString(SettingsKey::ownKeyStatusPrefix + provider.id);
    if (text == "works") return Status::works;
    if (text == "invalid") return Status::invalid;
    return Status::unknown;
}

bool OwnKeySettings::isEnabled() const { return defaults_->boolean(SettingsKey::ownKeyEnabled); }

bool OwnKeySettings::hasKey(const OwnKeyProvider& provider) const { return cache_->hasKey(provider.id); }

bool OwnKeySettings::isOn() const { return isEnabled() && hasKey(provider()); }

std::optional<std::string> OwnKeySettings::storedKey(std::string_view providerID) const {
    std::optional<std::string> key = secrets_->read(providerID);
    if (key && (!QuorlatSupport::isValidUTF8(*key) || key->empty())) key.reset();
    // What the keyring said is what the interface knows from now on.
    cache_->set(providerID, key);
    return key;
}

void OwnKeySettings::setEnabled(bool enabled) {
    defaults_->set(SettingsKey::ownKeyEnabled, enabled);
    if (!enabled) defaults_->remove(SettingsKey::ownKeyConsentPrefix + provider().id);
}

void OwnKeySettings::saveKey(std::string_view key, const OwnKeyProvider& provider) {
    const std::string trimmed(CheckCore::trimmingWhitespaceAndNewlines(key));
    if (trimmed.empty()) return;
    secrets_->save(trimmed, provider.id);
    cache_->set(provider.id, trimmed);
    defaults_->set(SettingsKey::ownKeyStatusPrefix + provider.id, statusText(Status::unknown));
    defaults_->set(SettingsKey::ownKeyEnabled, true);
}

void OwnKeySettings::deleteKey(const OwnKeyProvider& provider) {
    secrets_->remove(provider.id);
    cache_->set(provider.id, std::nullopt);
    defaults_->set(SettingsKey::ownKeyStatusPrefix + provider.id, statusText(Status::unknown));
    defaults_->set(SettingsKey::ownKeyEnabled, false);
    defaults_->remove(SettingsKey::ownKeyConsentPrefix + this->provider().id);
    defaults_->remove(SettingsKey::ownKeyConsentPrefix + provider.id);
}

void OwnKeySettings::setStatus(const OwnKeyProvider& provider, Status status) {
    defaults_->set(SettingsKey::ownKeyStatusPrefix + provider.id, statusText(status));
}

bool OwnKeySettings::hasConsent(const OwnKeyProvider& provider) const {
    return defaults_->integer(SettingsKey::ownKeyConsentPrefix + provider.id) > 0;
}

void OwnKeySettings::recordConsent(const OwnKeyProvider& provider) {
    defaults_->set(SettingsKey::ownKeyConsentPrefix + provider.id, 1);
}

const char* caseName(OwnKeySettings::Status status) noexcept {
    switch (status) {
        case OwnKeySettings::Status::unknown: return "unknown";
        case OwnKeySettings::Status::works: return "works";
        case OwnKeySettings::Status::invalid: return "invalid";
    }
    return "unknown";
}

void refreshStoredKeys() {
    std::vector<std::string> accounts;
    for (const OwnKeyProvider& provider : OwnKeyProvider::all()) accounts.push_back(provider.id);
    StoredKeyCache::shared().refresh(*keyring(), accounts);
}

}  // namespace QuorlatCheck
