#include "QuorlatCheck/Session/StandardEngines.h"

#include <climits>

#include "QuorlatCheck/OnDeviceModel/Runtime/LlamaRuntime.h"
#include "QuorlatCheck/OnDeviceModel/Runtime/LlamaTextModel.h"

namespace QuorlatCheck {

JudgeEngines standardJudgeEngines(const JudgeModelStore& store, std::shared_ptr<OwnKeyPath> ownKey,
                                  SettingsStore& settings) {
    JudgeEngines engines;
    engines.ownKey = std::move(ownKey);
    engines.modelPhase = [&store] { return store.state().phase; };
    engines.modelInstalled = [&store] { return store.isModelInstalled(); };
    engines.makeTextModel = [modelFile = store.modelFile()]() -> std::shared_ptr<CheckCore::TextModel> {
        return std::make_shared<LlamaTextModel>(modelFile);
    };
    engines.onDeviceRunStarting = [&settings] {
        const std::int64_t threads = settings.integer(modelThreadsKey);
        LlamaRuntime::shared().setThreads(threads > 0 && threads <= INT_MAX ? static_cast<int>(threads) : 0);
    };
    engines.onDeviceRunFinished = [] { LlamaRuntime::shared().unload(); };
    return engines;
}

}  // namespace QuorlatCheck
