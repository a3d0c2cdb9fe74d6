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
#include "CheckCore/Judges/TextModel.h"
#include "CheckCore/PaperSources/PaperTextProvider.h"
#include "CheckCore/Session/CheckRequest.h"
#include "CheckCore/Trail/Trail.h"
#include "QuorlatCheck/App/RecentManuscript.h"
#include "QuorlatCheck/Manuscripts/ManuscriptLoader.h"
#include "QuorlatCheck/Session/JudgingPlan.h"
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
    // application's storage).
    virtual std::filesystem::path placeTrail(const RecentManuscript& recent, const LoadedManuscript& loaded) = 0;
    // The paper-text provider of one check.
    virtual std::shared_ptr<CheckCore::PaperTextProvider> paperSources(const PaperSourceFolders& folders) = 0;
    // The previous trail at a place; nothing when missing or unreadable.
    virtual std::optional<CheckCore::Trail> readTrail(const std::filesystem::path& trailURL) = 0;
    // The user's decisions a trail holds, by claim hash.
    virtual std::map<std::string, CheckCore::Trail::UserDecision> decisions(const CheckCore::Trail& trail) = 0;
    // Writes a trail that carries a new decision; failures are ignored.
    virtual void writeDecisions(const std::filesystem::path& trailURL, const CheckCore::Trail& trail) = 0;
    // The persistent cache of online health answers and its flush.
    virtual std::shared_ptr<ReferenceHealth::HealthCache> healthCache() = 0;
    virtual void flushHealthCache() = 0;
};

// The own-key path of the judging engines.
class OwnKeyPath {
public:
    struct Resolution {
        // The provider and model when the key is usable.
        std::optional<JudgeEngine> usable;
        // Why it is not used; nothing when it is off or usable.
        std::optional<JudgingPlan::KeyNotUsed> notUsed;
        // The run's transport (its gate) when usable.
        std::shared_ptr<CheckCore::OwnKeyTransport> transport;
    };
    virtual ~OwnKeyPath() = default;
    // Interface thread; reads settings and the network state only.
    virtual Resolution resolve() = 0;
    // Worker thread: the number of sentences the run would send, or nothing
    // when the model has no price.
    virtual std::optional<std::int64_t> quote(const CheckCore::CheckRequest& request) = 0;
    // Worker thread: sets up the run's budget from the quote.
    virtual void prepare(std::int64_t sentences) = 0;
};

// The judge engines and the machine, as the session sees them.
struct JudgeEngines {
    std::shared_ptr<OwnKeyPath> ownKey;  // null: the own key is not offered
    std::function<bool()> modelInstalled = [] { return false; };
    std::function<std::shared_ptr<CheckCore::TextModel>()> makeTextModel = [] { return nullptr; };
    // Called on the interface thread when an on-device model run starts
    // (it sets the runtime's threads) and when it finished (it unloads).
    std::function<void()> onDeviceRunStarting = [] {};
    std::function<void()> onDeviceRunFinished = [] {};
    std::uint64_t physicalMemory = physicalMemoryBytes();
};

}  // namespace QuorlatCheck
