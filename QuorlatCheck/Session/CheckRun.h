#pragma once
// The model of one check of an opened manuscript, on the interface thread.
// start() assembles the request and runs the core's check session on a
// worker thread; every event comes back through a queued call and is
// applied by handle() in the order received: the phase, the results per
// claim, the health report, the trail and the reused answers. The
// interface thread never waits on the worker.
//
// The user's decisions go into the session's one decision source at once,
// which the core applies to every trail it writes under the file's lock (so
// a decision made before the first save is in the first file); a decision
// on a claim the trail file already holds is also written there at once.
// At the end of the run the decisions made in this session are set on the
// file whole, so that one taken back stays taken back. Every file access
// runs on the session's disk queue, in the order the user acted.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "CheckCore/Judges/OwnKeyQuote.h"
#include "CheckCore/Judges/OwnKeyRunGate.h"
#include "CheckCore/Session/CheckEvent.h"
#include "CheckCore/Session/UserDecisions.h"
#include "QuorlatCheck/Session/CheckRequestParts.h"
#include "QuorlatCheck/Session/DiskQueue.h"
#include "QuorlatCheck/Session/JudgeEngines.h"
#include "QuorlatCheck/Session/SessionFiles.h"
#include "QuorlatCheck/Session/VerdictBuckets.h"

namespace QuorlatCheck {

class CheckRun : public QObject {
    Q_OBJECT
public:
    struct Phase {
        struct Rules {
            std::int64_t done = 0, total = 0;
            bool operator==(const Rules&) const = default;
        };
        struct Model {
            std::int64_t done = 0, total = 0;
            bool operator==(const Model&) const = default;
        };
        struct Finished {
            bool complete = false;
            bool operator==(const Finished&) const = default;
        };
        struct Preparing {
            bool operator==(const Preparing&) const = default;
        };
        struct Confirming {
            bool operator==(const Confirming&) const = default;
        };
        std::variant<Preparing, Rules, Model, Finished, Confirming> value;
        bool operator==(const Phase&) const = default;
    };

    struct Setup {
        CheckRequestParts parts;  // loaded manuscript, library, sources, plan, trail, engines
        // The sibling catalogs the library was joined with: their links.
        FamilyLibrary::Loaded family;
        VerdictPolicy policy;
        bool policyModelJudged = false;
        std::shared_ptr<SessionFiles> files;
        std::shared_ptr<OwnKeyRunContext> ownKey;                         // present when the own key judges
        std::map<std::string, CheckCore::Trail::UserDecision> decisions;  // of the previous trail
        std::function<void()> onDeviceRunFinished = [] {};
        // Told of every trail the run publishes.
        std::function<void(const CheckCore::Trail&)> onTrailSaved;
        // Told, on the interface thread, where a trail file that could not
        // be read was moved before a write.
        std::function<void(const std::filesystem::path&)> onTrailMovedAside;
        // The usage signal "Run.finished".
        UsageSignal usageSignal;
        // Starts the check again without the own key, after the user chose
        // the on-device model over the cost; empty: nothing to start.
        std::function<void()> onDecline;
        // The session's file work; null: the run's own.
        std::shared_ptr<DiskQueue> disk;
    };

    explicit CheckRun(Setup setup, QObject* parent = nullptr);
    ~CheckRun() override;

    const Phase& phase() const noexcept { return phase_; }
    const std::vector<std::optional<CheckCore::CheckResult>>& results() const noexcept { return results_; }
    const std::optional<ReferenceHealth::HealthReport>& health() const noexcept { return health_; }
    const std::optional<CheckCore::Trail>& trail() const noexcept { return trail_; }
    const std::map<std::string, CheckCore::Trail::UserDecision>& decisions() const noexcept { return decisions_; }
    std::int64_t reusedAnswers() const noexcept { return reusedAnswers_; }
    // The own-key run's cost quote, once made.
    const std::optional<CheckCore::OwnKeyQuote>& quote() const noexcept { return quote_; }
    // What the own-key gate did so far, once it was prepared.
    const std::optional<CheckCore::OwnKeyRunGate::Report>& ownKeyReport() const noexcept { return ownKeyReport_; }
    // The run's own-key context; null without an own key.
    const std::shared_ptr<OwnKeyRunContext>& ownKey() const noexcept { return setup_.ownKey; }
    // What declining the own key starts (the session's); may be empty.
    const std::function<void()>& onDecline() const noexcept { return setup_.onDecline; }
    const LoadedManuscript& loaded() const noexcept { return setup_.parts.loaded; }
    const JudgingPlan& plan() const noexcept { return setup_.parts.plan; }
    const VerdictPolicy& policy() const noexcept { return setup_.policy; }
    bool policyModelJudged() const noexcept { return setup_.policyModelJudged; }
    const std::filesystem::path& trailURL() const noexcept { return setup_.parts.trailURL; }
    const std::shared_ptr<CheckCore::PaperTextProvider>& sources() const noexcept { return setup_.parts.sources; }
    // The references of the run: the bibliography's joined by the sibling
    // catalogs' papers.
    const CheckCore::LibraryIndex& library() const noexcept { return setup_.parts.library; }
    // The sibling catalogs, for the links of their papers.
    const FamilyLibrary::Loaded& family() const noexcept { return setup_.family; }
    bool started() const noexcept { return started_; }
    // When the run was made; texts that reach the shelf later are new to it.
    std::chrono::system_clock::time_point startedAt() const noexcept { return startedAt_; }
    // Whether the worker has ended (the stream ended or the run gave up).
    bool ended() const noexcept { return ended_; }

    // Starts the worker once; later calls do nothing.
    void start();
    // Answers a waiting cost confirmation; nothing when none waits.
    void confirm(bool yes);
    // The user agreed to the own-key terms: the consent is recorded, and a
    // run waiting for the cost confirmation goes on when it is on record.
    void consentGiven();
    // Asks the core to stop at its next claim; the run still receives its
    // outcome. Returns at once.
    void stop();
    // Stops as stop() does; `ended` runs on the interface thread once the
    // worker has ended and its events are applied (soon, when it never
    // started or has ended already), or once the run is destroyed before
    // that: it always runs, later, from the event loop.
    void stop(std::function<void()> ended);
    // Gives the run up: answers a waiting confirmation with no and cancels
    // the core's run and its event stream. Returns at once.
    void cancel();

    // Applies one event of the core's stream. Indexes outside the results
    // are ignored.
    void handle(const CheckCore::CheckEvent& event);

    // Records the user's decision on a result, with the passage chosen as
    // its evidence (kept only for an accepted or rejected claim).
    void decide(const CheckCore::CheckResult& result, CheckCore::Trail::UserDecision::Status status,
                const std::string& note, const std::optional<CheckCore::Paragraph>& passage = std::nullopt);
    std::optional<CheckCore::Trail::UserDecision> decision(const CheckCore::CheckResult& result) const;

    // The trail file moved to `url`: the run's trail is read there, and
    // the decisions of this session dated later than the file's are
    // written into it. Returns at once; the disk work runs off the
    // interface thread.
    void reloadTrail(const std::filesystem::path& url);

    // The text of a cited paper for the in-paper search, read off the
    // interface thread; `done` runs on the interface thread, not at all
    // when the run is gone by then.
    void paperText(const CheckCore::Reference& reference,
                   std::function<void(std::optional<CheckCore::PaperText>)> done);

    std::optional<ClaimBucket> bucket(std::size_t position) const;
    std::vector<std::optional<ClaimBucket>> buckets() const;
    std::vector<BucketGroup> bucketGroups() const;

    // The key of a claim's decisions: the core's claim hash.
    static std::string claimHash(const CheckCore::Claim& claim);
    // The note as kept: trimmed at both ends, cut to 280 characters.
    static std::string decisionNote(const std::string& note);

    struct Worker;

Q_SIGNALS:
    // After every change of the published state.
    void changed();
    // The worker ended.
    void runEnded();

private:
    void publishTrail(CheckCore::Trail trail);
    void streamEnded();
    void trailMovedAside(const std::filesystem::path& movedTo);
    void refreshOwnKeyReport(bool final);
    const std::string& hashAt(std::size_t position) const;
    void forgetHash(std::size_t position);
    void sendRunFinished(bool complete);
    // Calls `call` from the interface thread's event loop, apart from this run.
    static void afterwards(std::function<void()> call);

    Setup setup_;
    Phase phase_;
    std::vector<std::optional<CheckCore::CheckResult>> results_;
    mutable std::vector<std::string> hashes_;  // claim hashes by position, "" until asked for
    std::optional<ReferenceHealth::HealthReport> health_;
    std::optional<CheckCore::Trail> trail_;
    std::map<std::string, CheckCore::Trail::UserDecision> decisions_;
    std::map<std::string, CheckCore::Trail::UserDecision> madeHere_;
    std::optional<CheckCore::OwnKeyQuote> quote_;
    std::optional<CheckCore::OwnKeyRunGate::Report> ownKeyReport_;
    std::int64_t reusedAnswers_ = 0;
    std::int64_t modelTotal_ = 0;
    std::int64_t modelDone_ = 0;
    bool ended_ = false;
    bool started_ = false;
    std::chrono::system_clock::time_point startedAt_ = std::chrono::system_clock::now();
    std::vector<std::function<void()>> whenEnded_;
    std::shared_ptr<Worker> worker_;
};

}  // namespace QuorlatCheck
