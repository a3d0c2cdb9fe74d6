#pragma once
// The judge engines of the application: the on-device model through the
// shared runtime and the model store, and the own-key path as given.

#include <filesystem>
#include <functional>
#include <memory>

#include "QuorlatCheck/OnDeviceModel/JudgeModelStore.h"
#include "QuorlatCheck/Session/JudgeEngines.h"
#include "QuorlatCheck/Settings/SettingsStore.h"

namespace QuorlatCheck {

// The settings key of the on-device runtime's thread count (0: the rule).
inline constexpr char modelThreadsKey[] = "check.model.threads";

// The model store tells its state (on the interface thread) and whether the
// model file is in place (on a worker); the model is read from its file. An
// on-device run sets the runtime's threads from `settings` when it starts
// and unloads the model when it finished.
JudgeEngines standardJudgeEngines(const JudgeModelStore& store, std::shared_ptr<OwnKeyPath> ownKey,
                                  SettingsStore& settings);

}  // namespace QuorlatCheck
