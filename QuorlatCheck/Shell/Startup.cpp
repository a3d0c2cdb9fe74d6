#include "QuorlatCheck/Shell/Startup.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include "QuorlatCheck/App/AppLanguageStore.h"
#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatCheck/Observability/CheckObservability.h"
#include "QuorlatCheck/OnDeviceModel/JudgeModelStore.h"
#include "QuorlatCheck/OnDeviceModel/Runtime/LlamaRuntime.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Shell/AppearancePalettes.h"
#include "QuorlatCheck/Shell/CrashBreadcrumbs.h"
#include "QuorlatCheck/Shell/FamilyFolderFiles.h"
#include "QuorlatCheck/Shell/QtTranslations.h"

namespace QuorlatCheck {

namespace {
Q_LOGGING_CATEGORY(observabilityLog, "com.quorlat.check.observability")
}  // namespace

std::unique_ptr<JudgeModelStore> startUp() {
    registerDefaultSettings();

    CheckObservability& observability = CheckObservability::shared();
    observability.setErrorLog([](const std::string& entry) { qCCritical(observabilityLog, "%s", entry.c_str()); });
    recordQtMessagesAsBreadcrumbs();
    observability.startAnalytics();
    observability.applyConsent();
    observability.sendSignal("App.launched", {});
    // The siblings sharing the family folder learn that this application is
    // here (in the background; never under the test runner).
    FamilyFolderFiles::writeAppFile();

    SettingsStore& settings = SettingsStore::standard();
    AppLanguageStore::installLaunchLanguage(settings, systemLanguages());
    applyInterfaceLanguage(UILanguage::language());
    applyAppearance(settings.string(SettingsKey::appearance));

    JudgeModelStore::Environment environment;
    environment.releaseRuntime = [] { LlamaRuntime::shared().unloadAndWait(); };
    auto store = std::make_unique<JudgeModelStore>(std::move(environment));
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { LlamaRuntime::shared().shutdown(); });
    return store;
}

}  // namespace QuorlatCheck
