#pragma once
// What the session and its check run use from other areas, as thin
// interfaces: the session's files (trail placement, paper sources, the
// health cache, trail decisions) and the judge engines (the own key and the
// on-device model). The application connects the real ones; tests give
// fakes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CheckCore/Judges/OwnKeyRecords.h"
#include "CheckCore/Judges/OwnKeyRunGate.h"
#include "CheckCore/Judges/TextModel.h"
#include "CheckCore/PaperSources/PaperTextProvider.h"
#include "CheckCore/Session/CheckRequest.h"
#include "CheckCore/Session/UserDecisions.h"
#include "CheckCore/Trail/Trail.h"
#include "QuorlatCheck/App/RecentManuscript.h"
#include "QuorlatCheck/Manuscripts/ManuscriptLoader.h"
#include "QuorlatCheck/ModelStore/JudgeModelStore.h"
#include "QuorlatCheck/Session/JudgingPlan.h"
#include "QuorlatCheck/SessionFiles/TrailPlacement.h"
#include "ReferenceHealth/Cache/HealthCache.h"

namespace QuorlatCheck {

// The folders the paper texts of one check come from.
struct PaperSourceFolders {
    std::filesystem::path picksFolder;  // PDFs picked for single references
    std::optional<std::filesystem::path> sourceFolder;
    std::optional<std::filesystem::path> bibFolder;
    std::filesystem::path projectRoot;
    std::vector<std::filesystem::path> folders;  // the user's papers folders, in order
    bool useFamilyShelf = true;                  // false for the built-in sample
};

// The session's files. Every call runs on a worker thread, never on the
// interface thread, and may touch the disk.
class SessionFiles {
public:
    virtual ~SessionFiles() = default;
    // Where the trail of this manuscript lives (beside it or in the
    // application's storage), with what the recent entry must now hold and
    // the other place an earlier trail may lie at.
    virtual TrailPlacement::Placement placeTrail(const RecentManuscript& recent, const LoadedManuscript& loaded) = 0;
    // The paper-text provider of one check.
    virtual std::shared_ptr<CheckCore::PaperTextProvider> paperSources(const PaperSourceFolders& folders) = 0;
    // The previous trail at the placement's place, taking in an earlier
    // trail at its other place; an unreadable file there is moved aside.
    virtual TrailPlacement::Previous previousTrail(const TrailPlacement::Placement& placement) = 0;
    // The trail at a place (after a move); nothing when missing or unreadable.
    virtual std::optional<CheckCore::Trail> readTrail(const std::filesystem::path& trailURL) = 0;
    // One decision of the user: into the source, then into the trail file
    // when it holds the claim (TrailPlacement::recordDecision).
    virtual TrailPlacement::DecisionWrite recordDecision(CheckCore::UserDecisions& source, const std::string& claimHash,
                                                         const CheckCore::Trail::UserDecision& decision,
                                                         const std::optional<std::filesystem::path>& trailURL) = 0;
    // The decisions made in this session into the trail file (end of a
    // run: they replace the file's; after a move, `onlyNewer`: only those
    // dated later than the file's): TrailPlacement::writeDecisions.
    virtual TrailPlacement::DecisionWrite writeDecisions(const TrailPlacement::DecisionMap& decisions,
                                                         const std::filesystem::path& trailURL, bool onlyNewer) = 0;
    // The persistent cache of online health answers and its flush.
    virtual std::shared_ptr<ReferenceHealth::HealthCache> healthCache() = 0;
    virtual void flushHealthCache() = 0;
};

// The own key of one run (its run context): the gate every request of the
// own-key judge passes (it holds the run's budget and report), the chosen
// provider and model, the spending limit, and the settings actions the run
// takes: whether the user consented to the own-key terms, recording that
// consent, and marking the key as not working after the provider refused it.
struct OwnKeyRunContext {
    std::shared_ptr<CheckCore::OwnKeyRunGate> gate;
    std::string provider;   // the provider id
    std::string model;      // the model id
    std::string modelName;  // the model's display name
    double limitUSD = 5;
    std::function<bool()> hasConsent = [] { return false; };
    std::function<void()> recordConsent = [] {};
    std::function<void()> markKeyInvalid = [] {};
};

// The own-key path of the judging engines.
class OwnKeyPath {
public:
    struct Resolution {
        // The provider and model when the key is usable.
        std::optional<JudgeEngine> usable;
        // Why it is not used; nothing when it is off or usable.
        std::optional<JudgingPlan::KeyNotUsed> notUsed;
        // The run's context when usable; null when none could be made.
        std::shared_ptr<OwnKeyRunContext> context;
    };
    virtual ~OwnKeyPath() = default;
    // Whether the key can be used for the check that starts, with the
    // run's context when it can. Reads the keyring: a worker thread only.
    virtual Resolution resolve() = 0;
};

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
