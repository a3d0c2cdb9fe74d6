#include "QuorlatCheck/Settings/DefaultSettings.h"

namespace QuorlatCheck {

void registerDefaultSettings(SettingsStore& store) {
    store.registerDefault(SettingsKey::lookUpOnline, true);
    store.registerDefault(SettingsKey::useModel, true);
    store.registerDefault(SettingsKey::shareUsage, true);
    store.registerDefault(SettingsKey::welcomeSeen, false);
    store.registerDefault(SettingsKey::readingGuideSeen, false);
    store.registerDefault(SettingsKey::appearance, "system");
}

void registerDefaultSettings() { registerDefaultSettings(SettingsStore::standard()); }

}  // namespace QuorlatCheck
