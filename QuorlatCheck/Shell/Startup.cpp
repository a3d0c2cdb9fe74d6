#include "QuorlatCheck/Shell/Startup.h"

#include <QCoreApplication>

#include "QuorlatCheck/OnDeviceModel/JudgeModelStore.h"
#include "QuorlatCheck/OnDeviceModel/Runtime/LlamaRuntime.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"

namespace QuorlatCheck {

std::unique_ptr<JudgeModelStore> startUp() {
    registerDefaultSettings();
    JudgeModelStore::Environment environment;
    environment.releaseRuntime = [] { LlamaRuntime::shared().unloadAndWait(); };
    auto store = std::make_unique<JudgeModelStore>(std::move(environment));
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { LlamaRuntime::shared().shutdown(); });
    return store;
}

}  // namespace QuorlatCheck
