#pragma once
// The judge engines and the machine as the session sees them, and the
// usage signals a session and its runs send. The application connects the
// real ones; tests give fakes.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "CheckCore/Judges/OwnKeyRunGate.h"
#include "CheckCore/Judges/TextModel.h"
#include "QuorlatCheck/OnDeviceModel/JudgeModelStore.h"
#include "QuorlatCheck/Session/JudgingPlan.h"
#include "QuorlatCheck/Session/OwnKeyPath.h"

namespace QuorlatCheck {

// A usage signal: its name ("Run.finished") and parameters. Sent only
// through the application's observability, which drops it without consent.
using UsageSignal = std::function<void(const std::string& name, const std::map<std::string, std::string>& parameters)>;

// The "ownKey" parameter of "Run.finished": "not_used_<reason>" when the
// plan says why the key was not used; nothing for the on-device engine;
// "not_sent" without a report; the stopping failure; "limit" when the
// spending limit refused requests; otherwise "ok".
std::optional<std::string> ownKeyRunSignalValue(const JudgingPlan& plan,
                                                const std::optional<CheckCore::OwnKeyRunGate::Report>& report);

// The judge engines and the machine, as the session sees them.
struct JudgeEngines {
    std::shared_ptr<OwnKeyPath> ownKey;  // null: the own key is not offered
    // The model store's state, read on the interface thread (default: the
    // disk alone decides).
    std::function<JudgeModelStore::Phase()> modelPhase = [] { return JudgeModelStore::Phase::installed; };
    // Whether the model file is in place, asked on a worker thread.
    std::function<bool()> modelInstalled = [] { return false; };
    std::function<std::shared_ptr<CheckCore::TextModel>()> makeTextModel = [] { return nullptr; };
    // Called on the interface thread when an on-device model run starts
    // (it sets the runtime's threads) and when it finished (it unloads).
    std::function<void()> onDeviceRunStarting = [] {};
    std::function<void()> onDeviceRunFinished = [] {};
    std::uint64_t physicalMemory = physicalMemoryBytes();
};

}  // namespace QuorlatCheck
