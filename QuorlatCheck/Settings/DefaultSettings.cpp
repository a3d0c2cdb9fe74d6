#include "QuorlatCheck/Settings/DefaultSettings.h"

namespace QuorlatCheck {

void registerDefaultSettings(SettingsStore& store) {
    // Nothing leaves the machine before the user allows it: the reference
    // services are asked, and usage is reported, only once the user has
    // switched it on (on the welcome screen or in the settings).
    store.registerDefault(SettingsKey::lookUpOnline, false);
    store.registerDefault(SettingsKey::useModel, true);
    store.registerDefault(SettingsKey::shareUsage, false);
    store.registerDefault(SettingsKey::welcomeSeen, false);
    store.registerDefault(SettingsKey::readingGuideSeen, false);
    store.registerDefault(SettingsKey::appearance, "system");
}

void registerDefaultSettings() { registerDefaultSettings(SettingsStore::standard()); }

}  // namespace QuorlatCheck
