#pragma once
// The judge engines of the application: the on-device model through the
// shared runtime, and the own-key path as given.

#include <filesystem>
#include <functional>
#include <memory>

#include "QuorlatCheck/Session/JudgeEngines.h"
#include "QuorlatCheck/Settings/SettingsStore.h"

namespace QuorlatCheck {

// The settings key of the on-device runtime's thread count (0: the rule).
inline constexpr char modelThreadsKey[] = "check.model.threads";

// `modelInstalled` tells whether the model store holds the model;
// `modelFile` is the model's place. An on-device run sets the runtime's
// threads from `settings` when it starts and unloads the model when it
// finished.
JudgeEngines standardJudgeEngines(std::function<bool()> modelInstalled, std::filesystem::path modelFile,
                                  std::shared_ptr<OwnKeyPath> ownKey, SettingsStore& settings);

}  // namespace QuorlatCheck
