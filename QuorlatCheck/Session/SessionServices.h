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
#include "CheckCore/Session/UserDecisions.h"
#include "CheckCore/Trail/Trail.h"
#include "QuorlatCheck/App/RecentManuscript.h"
#include "QuorlatCheck/Manuscripts/ManuscriptLoader.h"
#include "QuorlatCheck/Session/JudgingPlan.h"
#include "QuorlatCheck/SessionFiles/FamilyLibrary.h"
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
    // The library catalogs the sibling applications publish, read afresh
    // for each check; none without a family folder.
    virtual FamilyLibrary::Loaded familyCatalogs() = 0;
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

    // What the run's gate did so far, read under the gate's lock.
    struct Report {
        // The failure that stopped the run's requests, by its raw value
        // ("invalidKey", "billing", ...).
        std::optional<std::string> stoppedBy;
        std::int64_t skippedByLimit = 0;  // requests refused by the spending limit
        bool operator==(const Report&) const = default;
    };
    // Any thread; nothing while the gate has no budget (before prepare()).
    virtual std::optional<Report> report() { return std::nullopt; }
    // Interface thread: the provider refused the key; the stored key is
    // marked as not working.
    virtual void markKeyInvalid() {}
    // Interface thread: the user agreed to the own-key terms; whether the
    // consent is on record.
    virtual void recordConsent() {}
    virtual bool hasConsent() { return false; }
};

// A usage signal: its name ("Run.finished") and parameters. Sent only
// through the application's observability, which drops it without consent.
using UsageSignal = std::function<void(const std::string& name, const std::map<std::string, std::string>& parameters)>;

// The "ownKey" parameter of "Run.finished": "not_used_<reason>" when the
// plan says why the key was not used; nothing for the on-device engine;
// "not_sent" without a report; the stopping failure; "limit" when the
// spending limit refused requests; otherwise "ok".
std::optional<std::string> ownKeyRunSignalValue(const JudgingPlan& plan,
                                                const std::optional<OwnKeyPath::Report>& report);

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
