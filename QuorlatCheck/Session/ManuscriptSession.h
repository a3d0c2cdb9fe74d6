#pragma once
// The open manuscript: reads it on a worker thread, decides the judge
// engine, creates the check run and starts it; serves checking again and
// stopping. Lives on the interface thread, which never waits on the disk or
// the network: reading, trail placement, paper sources and the previous
// trail are handled by worker threads that report back through queued
// calls. A closed (or destroyed) session never starts a check.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "QuorlatCheck/App/ManuscriptSessionHandle.h"
#include "QuorlatCheck/Manuscripts/ManuscriptLoader.h"
#include "QuorlatCheck/Manuscripts/ManuscriptSource.h"
#include "QuorlatCheck/Session/CheckRun.h"
#include "QuorlatCheck/Session/DiskQueue.h"
#include "QuorlatCheck/Session/FamilyTextExchange.h"
#include "QuorlatCheck/Session/Files/TrailMove.h"
#include "QuorlatCheck/Session/JudgeEngines.h"
#include "QuorlatCheck/Session/SessionFiles.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "ReferenceHealth/Online/HealthTransport.h"

namespace QuorlatCheck {

class ManuscriptSession : public QObject, public ManuscriptSessionHandle {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<SessionFiles> files;
        JudgeEngines engines;
        // Reads a manuscript (on a worker thread).
        std::function<LoadedManuscript(const ManuscriptSource&)> loader = [](const ManuscriptSource& source) {
            return ManuscriptLoader::load(source);
        };
        // The settings read at each start of a check.
        SettingsStore* settings = nullptr;  // null: SettingsStore::standard()
        // Carries the online reference checks' requests (only while
        // "check.lookUpOnline" is on); null: the system's.
        std::shared_ptr<ReferenceHealth::HealthTransport> healthTransport;
        // The exchange of paper texts with the sibling applications, which
        // also shares every saved trail's summary; none: nothing is asked
        // or shared.
        std::shared_ptr<FamilyTextExchange> family;
        // Opens a sibling application's wake URL (on the interface thread);
        // only URLs of the known sibling schemes are handed to it.
        std::function<void(const std::string& url)> openURL;
        // Told of every change of the session's recent entry (the trail's
        // place, the papers folders), on the interface thread; the
        // application remembers it in the recent manuscripts.
        std::function<void(const RecentManuscript&)> entryChanged = [](const RecentManuscript&) {};
        // The usage signals "Manuscript.opened" and "Run.finished".
        UsageSignal usageSignal;
    };

    struct Loading {};
    struct Failed {
        std::string message;
    };
    using State = std::variant<Loading, CheckRun*, Failed>;

    ManuscriptSession(RecentManuscript recent, ManuscriptSource source, Services services, QObject* parent = nullptr);
    ~ManuscriptSession() override;

    // The session maker of the application model over these services.
    static SessionMaker maker(std::function<Services()> services);

    const State& state() const noexcept { return state_; }
    CheckRun* run() const;
    const ManuscriptSource& source() const noexcept { return source_; }
    bool isClosed() const noexcept { return closed_; }

    // ManuscriptSessionHandle
    const RecentManuscript& recent() const override { return recent_; }
    void load() override;
    void stopRun() override;
    void close() override;
    void clearFamilyCalling() override;
    void scheduleFamilyRefresh(std::function<void()> done) override;
    // Wakes the next sibling application of the running chain that has an
    // unanswered request; ends the chain when none is left.
    void wakeNextFamilyApp() override;
    // Starts a fresh chain of wakes (the family section's fetch button).
    void startFamilyChain();

    // The progress of asking the sibling applications for paper texts.
    const FamilyTextProgress& family() const noexcept { return family_; }
    // The editions woken in the running chain; nothing when none runs.
    const std::optional<std::set<std::string>>& familyChain() const noexcept { return familyChain_; }

    // Builds a new run for the loaded manuscript, makes it current and
    // starts it.
    void startCheck(LoadedManuscript loaded, bool useOwnKey);
    // Checks the loaded manuscript again, or reads it again when it failed.
    void recheck();
    // Copies `pdf` into the manuscript's picks folder as the paper of the
    // reference `key` (off the interface thread), then checks again. A copy
    // that fails checks nothing again and raises pickFailure().
    void pickPDF(const std::filesystem::path& pdf, const std::string& key);
    // Adds a papers folder to the recent entry (remembered), then checks
    // again; the folder serves from the next start of a check on.
    void addPaperFolder(const std::filesystem::path& folder);
    // The notice of the last picked PDF that could not be kept (localized,
    // naming the file); cleared by the next pick that is kept.
    const std::optional<std::string>& pickFailure() const noexcept { return pickFailure_; }

    // The trail's place as the last start of a check decided it: the file
    // the trail is named after, and whether the user is offered to choose
    // the manuscript's folder for it (the placement raises the offer, the
    // views lower it).
    const std::optional<std::filesystem::path>& trailAnchor() const noexcept { return trailAnchor_; }
    bool offersTrailFolder() const noexcept { return offersTrailFolder_; }
    void setOffersTrailFolder(bool offers);
    // Whether choosing a folder for the trail applies: a zip or single
    // files whose trail lives in the application's storage.
    bool canOfferTrailFolder() const;
    // The entry remembers that the offer was shown (once).
    void markTrailFolderOffered();

    // What went wrong with a folder the user chose for the trail.
    struct TrailFolderNotice {
        enum class Kind { notContaining, unwritable, besideUnreadable, writeFailed };
        Kind kind = Kind::writeFailed;
        std::string fileName;  // notContaining: the manuscript's (or archive's) file name
        bool operator==(const TrailFolderNotice& other) const = default;
    };
    const std::optional<TrailFolderNotice>& trailFolderNotice() const noexcept { return trailFolderNotice_; }
    void clearTrailFolderNotice();
    // The outcome of the last successful move of the trail in this session.
    const std::optional<TrailMove::Outcome>& trailMoved() const noexcept { return trailMoved_; }

    // The user chose `folder` for the trail: when it holds the manuscript
    // and can be written, it is remembered and the trail moves there (off
    // the interface thread, with the run stopped first); the check then
    // starts again, or a finished run reads the moved file. Otherwise a
    // notice says why not.
    void useTrailFolder(const std::filesystem::path& folder);

    // The notice shown when a trail file that could not be read was moved
    // aside (localized, plain text); nothing when there is none to show.
    const std::optional<std::string>& trailNotice() const noexcept { return trailNotice_; }
    void dismissTrailNotice();
    // The notice's text for a file moved to `movedTo`; `tooLarge` is the
    // file's size when it was not read for being larger than a trail may be.
    static std::string movedAsideNotice(const std::filesystem::path& movedTo,
                                        std::optional<std::uintmax_t> tooLarge = std::nullopt);

    static std::string failureMessage(ManuscriptLoader::Failure failure);

    struct Relay;

Q_SIGNALS:
    void stateChanged();
    // The recent entry changed (after entryChanged was told).
    void recentChanged();
    // The trail's anchor or the trail-folder offer changed.
    void trailPlaceChanged();
    void trailNoticeChanged();
    // The trail-folder notice or the move's outcome changed.
    void trailFolderChanged();
    // The sibling-text progress or the chain changed.
    void familyChanged();
    void pickFailureChanged();

private:
    struct Prepared;
    void loaded(std::variant<LoadedManuscript, std::string> outcome);
    void checkPrepared(std::shared_ptr<Prepared> prepared, std::uint64_t generation);
    SettingsStore& settings() const;
    void refreshFamilyOnce();
    // One refresh of the sibling-text progress for the current run; `done`
    // runs on the interface thread when it is over.
    void refreshFamilyTexts(std::function<void()> done);
    void familyPassDone(std::optional<FamilyTextExchange::Pass> pass, std::uint64_t runSerial,
                        FamilyTextExchange::Availability availability,
                        std::vector<std::pair<std::string, FamilyWantedPaper>> wanted, FamilyTextProgress before,
                        std::function<void()> done);
    // Texts arrived after the run started: stop it and check again, once.
    void recheckForArrivedTexts(std::uint64_t runSerial, std::function<void()> done);
    void setFamily(FamilyTextProgress family);
    // A run saved `trail`: its summary goes to the sibling applications
    // (never the built-in sample's) and the recent entry keeps the
    // identifier it was published under.
    void publishTrailSummary(const CheckCore::Trail& trail);
    struct FolderCheck;
    void trailFolderChecked(FolderCheck checked);
    void trailMoveEnded(std::variant<TrailMove::Outcome, TrailMove::Failure> result, FolderCheck checked,
                        bool wasFinished);
    void setTrailFolderNotice(TrailFolderNotice notice);
    void rememberEntry();
    void raiseTrailNotice(const std::filesystem::path& movedTo, std::optional<std::uintmax_t> tooLarge = std::nullopt);

    RecentManuscript recent_;
    ManuscriptSource source_;
    Services services_;
    State state_ = Loading{};
    std::unique_ptr<CheckRun> run_;
    // Counts the runs made current, so that work begun for one run knows
    // when another has taken its place.
    std::uint64_t runSerial_ = 0;
    std::shared_ptr<Relay> relay_;
    std::uint64_t generation_ = 0;
    bool closed_ = false;
    bool familyRefreshing_ = false;
    bool familyRefreshAgain_ = false;
    std::vector<std::function<void()>> familyWaiting_;
    FamilyTextProgress family_;
    std::optional<std::set<std::string>> familyChain_;
    // The run a check again for arrived texts was begun for: once per run.
    std::optional<std::uint64_t> recheckedRun_;
    std::optional<TrailFolderNotice> trailFolderNotice_;
    std::optional<TrailMove::Outcome> trailMoved_;
    std::optional<std::filesystem::path> trailAnchor_;
    bool offersTrailFolder_ = false;
    std::optional<std::string> trailNotice_;
    std::optional<std::string> pickFailure_;
    // The manuscript's file work, in order: decision writes of every run,
    // picked PDFs, trail reloads.
    std::shared_ptr<DiskQueue> disk_ = std::make_shared<DiskQueue>();
    // The user's decisions, shared by every run of this session so that a
    // decision not yet saved survives a stop or a recheck.
    std::shared_ptr<CheckCore::UserDecisions> decisions_ = std::make_shared<CheckCore::UserDecisions>();
};

}  // namespace QuorlatCheck
