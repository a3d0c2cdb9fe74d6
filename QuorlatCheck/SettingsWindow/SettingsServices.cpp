#include "QuorlatCheck/SettingsWindow/SettingsServices.h"

#include <QDesktopServices>

#include "QuorlatCheck/App/AppLanguageStore.h"
#include "QuorlatCheck/Observability/CheckObservability.h"
#include "QuorlatCheck/OwnKey/MainlandKeyConfig.h"
#include "QuorlatCheck/Session/Files/FileHealthCache.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Shell/Memory.h"

namespace QuorlatCheck {

SettingsServices SettingsServices::completed() const {
    SettingsServices result = *this;
    if (!result.settings) result.settings = &SettingsStore::standard();
    if (!result.languages) result.languages = &AppLanguageStore::shared();
    if (!result.observability) result.observability = &CheckObservability::shared();
    if (!result.memory) result.memory = [] { return physicalMemory(); };
    if (!result.openURL) result.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!result.clearHealthCache) result.clearHealthCache = [] { return FileHealthCache::shared().clear(); };
    if (!result.mainland) {
        SettingsStore* settings = result.settings;
        result.mainland = [settings] { return MainlandKeyConfig::isMainland(*settings); };
    }
    if (!result.device) result.device = [] { return DeviceInfo::current(); };
    return result;
}

SettingsStore& SettingsServices::settingsStore() const { return settings ? *settings : SettingsStore::standard(); }

AppLanguageStore& SettingsServices::languageStore() const {
    return languages ? *languages : AppLanguageStore::shared();
}

CheckObservability& SettingsServices::observabilityState() const {
    return observability ? *observability : CheckObservability::shared();
}

}  // namespace QuorlatCheck
