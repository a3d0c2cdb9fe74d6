/*
 * Drives one open manuscript from loading through repeated checks. load reads the source on a
 * worker; loaded reports it and calls startCheck, which gathers files, model state and the own-key
 * resolution on a second worker; checkPrepared then decides the plan and builds the CheckRun that
 * replaces the previous one. Workers reach the session only through the shared Relay, and each
 * callback rechecks closed_ and generation_ or runSerial_ so stale results are dropped. The
 * trail-folder path runs useTrailFolder, trailFolderChecked and trailMoveEnded; the sibling-text
 * path runs scheduleFamilyRefresh, refreshFamilyTexts and familyPassDone.
 */
#include "QuorlatCheck/Session/ManuscriptSession.h"

#include <QMetaObject>
#include <QPointer>
#include <mutex>
#include <thread>

#include "CheckCore/Trail/TrailFile.h"
#include "QuorlatCheck/App/Bookmarks.h"
#include "QuorlatCheck/App/HandOff.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Session/Files/PaperSources.h"
#include "QuorlatCheck/Session/Files/TrailMove.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Support/AppFolders.h"
#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"

namespace QuorlatCheck {

using namespace CheckCore;

// Carries results of worker threads back to the session. The session
// clears `target` under the lock when it goes away, so nothing reaches a
// session that is gone.
struct ManuscriptSession::Relay {
    // Guards target between worker threads and the destructor.
    std::mutex mutex;
    ManuscriptSession* target = nullptr;

    void post(std::function<void(ManuscriptSession&)> apply) {
        std::lock_guard lock(mutex);
        // Holding the lock through the hand-off means the destructor cannot clear target between
        // this check and the call to HandOff::toInterface.
        if (!target) return;
        HandOff::toInterface(target, [session = target, apply = std::move(apply)] { apply(*session); });
    }
};

// What a start of a check gathers off the interface thread.
struct ManuscriptSession::Prepared {
    LoadedManuscript loaded;
    // False when the user declined the own key, which makes the plan record declined.
    bool useOwnKey = true;
    TrailPlacement::Placement placement;
    std::shared_ptr<PaperTextProvider> sources;
    LibraryIndex library;
    FamilyLibrary::Loaded family;
    TrailPlacement::Previous previous;
    // The model store's state, refined on the worker by the disk.
    JudgeModelStore::Phase modelPhase = JudgeModelStore::Phase::notInstalled;
    // The own key's resolution, made on the worker: it reads the keyring.
    std::optional<OwnKeyPath::Resolution> ownKey;
};

// A folder the user chose for the trail, as examined off the interface
// thread.
struct ManuscriptSession::FolderCheck {
    std::filesystem::path anchor;
    // Compared with runSerial_ when the result comes back, to drop a choice made for a run since
    // replaced.
    std::uint64_t runSerial = 0;
    std::optional<TrailFolderNotice> notice;
    std::filesystem::path beside;  // the trail's file beside the anchor
    std::string bookmark;          // of the chosen folder
};

ManuscriptSession::ManuscriptSession(RecentManuscript recent, ManuscriptSource source, Services services,
                                     QObject* parent)
    : QObject(parent),
      recent_(std::move(recent)),
      source_(std::move(source)),
      services_(std::move(services)),
      relay_(std::make_shared<Relay>()) {
    relay_->target = this;
}

ManuscriptSession::~ManuscriptSession() {
    // Taking the lock waits for any post in progress; posts after this find no target.
    std::lock_guard lock(relay_->mutex);
    relay_->target = nullptr;
}

SessionMaker ManuscriptSession::maker(std::function<Services()> services) {
    return [services = std::move(services)](const RecentManuscript& recent, const ManuscriptSource& source) {
        // services() is called once per session made, so each session gets its own Services value.
        return std::make_shared<ManuscriptSession>(recent, source, services());
    };
}

SettingsStore& ManuscriptSession::settings() const {
    // Without its own store the session reads and writes the standard one.
    return services_.settings ? *services_.settings : SettingsStore::standard();
}

CheckRun* ManuscriptSession::run() const {
    const auto* run = std::get_if<CheckRun*>(&state_);
    // Null while loading, after a failure, or before any run was published.
    return run ? *run : nullptr;
}

std::string ManuscriptSession::failureMessage(ManuscriptLoader::Failure failure) {
    switch (failure) {
        case ManuscriptLoader::Failure::unreadable: return localized("open.error.unreadable");
        case ManuscriptLoader::Failure::pdfEncrypted: return localized("open.error.pdf_encrypted");
        case ManuscriptLoader::Failure::pdfNoText: return localized("open.error.pdf_no_text");
    }
    // Reached only for a value outside the listed cases.
    return localized("open.error.unreadable");
}

void ManuscriptSession::load() {
    if (closed_) return;
    // The state shows Loading before the worker starts.
    state_ = Loading{};
    Q_EMIT stateChanged();
    // The thread captures the relay, the source and the loader, never this, so it reaches the
    // session only through the relay.
    std::thread([relay = relay_, source = source_, loader = services_.loader] {
        std::variant<LoadedManuscript, std::string> outcome;
        try {
            outcome = loader(source);
        } catch (const QuorlatSupport::Error<ManuscriptLoader::Failure>& error) {
            // Known loader failures get their own message; any other exception falls back to the
            // unreadable message.
            outcome = failureMessage(error.failure());
        } catch (...) {
            outcome = localized("open.error.unreadable");
        }
        relay->post(
            [outcome = std::move(outcome)](ManuscriptSession& session) mutable { session.loaded(std::move(outcome)); });
    }).detach();
}

void ManuscriptSession::loaded(std::variant<LoadedManuscript, std::string> outcome) {
    if (closed_) return;
    if (auto* message = std::get_if<std::string>(&outcome)) {
        state_ = Failed{std::move(*message)};
        Q_EMIT stateChanged();
        return;
    }
    auto& loaded = std::get<LoadedManuscript>(outcome);
    // The usage signal is optional; without it nothing is sent.
    if (services_.usageSignal) {
        const bool sample = recent_.openedAs == RecentManuscript::OpenedAs::sample;
        services_.usageSignal("Manuscript.opened",
                              {{"format", std::string(QuorlatSupport::rawValue(loaded.manuscript.format))},
                               {"sample", sample ? "yes" : "no"}});
    }
    // The first check after loading always offers the own key.
    startCheck(std::move(loaded), true);
}

void ManuscriptSession::startCheck(LoadedManuscript loaded, bool useOwnKey) {
    if (closed_) return;
    // checkPrepared compares this number; a later start makes the results of every earlier pending
    // start drop.
    const std::uint64_t generation = ++generation_;

    // On this thread: the picks folder, the papers folders and what the
    // workers need of the recent entry. The manuscript's own files and the
    // references its papers are found for are read on the worker.
    PaperSourceFolders folders;
    folders.picksFolder = manuscriptFolder(recent_.id) / "papers";
    for (const auto& bookmark : recent_.paperFolders) {
        // Bookmarks that no longer resolve are skipped silently.
        if (auto folder = resolveBookmark(bookmark)) folders.folders.push_back(*folder);
    }
    // The built-in sample does not search the family shelf.
    folders.useFamilyShelf = recent_.openedAs != RecentManuscript::OpenedAs::sample;
    folders.sourceFolder = loaded.source.folder;
    // The first bibliography's folder stands for all of them.
    if (!loaded.source.bibs.empty()) folders.bibFolder = loaded.source.bibs.front().parent_path();
    // Without a source folder, the main file's folder is the project root.
    folders.projectRoot = loaded.source.folder.value_or(loaded.source.main.parent_path());

    auto prepared = std::make_shared<Prepared>();
    prepared->loaded = std::move(loaded);
    prepared->useOwnKey = useOwnKey;
    // Read here; the worker may only lower installed to notInstalled when the file is missing,
    // never raise it.
    prepared->modelPhase = services_.engines.modelPhase();
    // A declined key leaves this null, so the worker resolves nothing and prepared->ownKey stays
    // empty.
    std::shared_ptr<OwnKeyPath> ownKey = useOwnKey ? services_.engines.ownKey : nullptr;
    std::thread([relay = relay_, files = services_.files, modelInstalled = services_.engines.modelInstalled, ownKey,
                 recent = recent_, folders = std::move(folders), prepared, generation]() mutable {
        if (prepared->modelPhase == JudgeModelStore::Phase::installed && !modelInstalled())
            prepared->modelPhase = JudgeModelStore::Phase::notInstalled;
        if (ownKey) prepared->ownKey = ownKey->resolve();
        // An empty manuscript file has nothing to check: no trail is
        // placed, read or written for it.
        const bool keepsTrail = !prepared->loaded.mainFileEmpty;
        // Without a files service only the trail's location beside the main file is set; sources,
        // family catalogs and the previous trail stay empty.
        if (files) {
            if (keepsTrail) prepared->placement = files->placeTrail(recent, prepared->loaded);
            folders.manuscriptFiles = prepared->loaded.ownFiles();
            folders.works = prepared->loaded.citableReferences();
            prepared->sources = files->paperSources(folders);
            prepared->family = files->familyCatalogs();
            if (keepsTrail) prepared->previous = files->previousTrail(prepared->placement);
        } else if (keepsTrail) {
            prepared->placement.location.url = Trail::fileURL(prepared->loaded.source.main);
        }
        // The bibliography's references, joined by the sibling catalogs'
        // papers: a cited reference gains its sibling entry (and link).
        prepared->library = LibraryIndex(prepared->loaded.bibReferences, prepared->family.catalogs);
        relay->post(
            [prepared, generation](ManuscriptSession& session) { session.checkPrepared(prepared, generation); });
    }).detach();
}

void ManuscriptSession::checkPrepared(std::shared_ptr<Prepared> prepared, std::uint64_t generation) {
    // The file was moved whichever start of a check it was for.
    if (prepared->previous.movedAside)
        raiseTrailNotice(*prepared->previous.movedAside, prepared->previous.movedAsideTooLarge);
    // A released session never starts a check; of two starts close
    // together, the later one wins.
    if (closed_ || generation != generation_) return;

    // The placement's word on the entry and the offer.
    const TrailPlacement::Placement& placement = prepared->placement;
    const bool keepsTrail = !prepared->loaded.mainFileEmpty;
    if (services_.files && keepsTrail) {
        // The anchor changed, or the offer is raised now for the first time; the offer is only
        // turned on here, and off through setOffersTrailFolder.
        const bool placeChanged =
            trailAnchor_ != placement.anchor || (placement.offersTrailFolder && !offersTrailFolder_);
        trailAnchor_ = placement.anchor;
        if (placement.offersTrailFolder) offersTrailFolder_ = true;
        if (placeChanged) Q_EMIT trailPlaceChanged();
        // The entry is rewritten only when the in-app flag actually changed.
        if (recent_.trailInApp != placement.trailInApp) {
            recent_.trailInApp = placement.trailInApp;
            rememberEntry();
        }
    }

    JudgingPlan::Inputs inputs;
    std::shared_ptr<OwnKeyRunContext> ownKey;
    // With no resolution at all (no own-key service) neither field is set, and the plan carries no
    // reason.
    if (!prepared->useOwnKey) {
        inputs.keyNotUsed = JudgingPlan::KeyNotUsed::declined;
    } else if (const auto& resolution = prepared->ownKey) {
        // The key is used only when it resolved usable and has both a run context and its gate.
        if (resolution->usable && resolution->context && resolution->context->gate) {
            inputs.ownKey = resolution->usable;
            ownKey = resolution->context;
        } else if (resolution->usable) {
            // A usable key for which no run context could be made.
            inputs.keyNotUsed = JudgingPlan::KeyNotUsed::invalidKey;
        } else {
            inputs.keyNotUsed = resolution->notUsed;
        }
    }
    // The gate doubles as the transport the run sends own-key requests through.
    const std::shared_ptr<OwnKeyTransport> transport = ownKey ? ownKey->gate : nullptr;
    inputs.language = prepared->loaded.language;
    inputs.physicalMemory = services_.engines.physicalMemory;
    inputs.modelPhase = prepared->modelPhase;
    inputs.useModel = settings().boolean(SettingsKey::useModel);
    const JudgingPlan plan = JudgingPlan::decide(inputs);

    // Only the on-device path needs a text model and the start and finish callbacks.
    const bool onDeviceModel = plan.usesModel && !plan.engine.isOwnKey();
    std::shared_ptr<TextModel> textModel = onDeviceModel ? services_.engines.makeTextModel() : nullptr;
    // An own-key plan counts as model-judged only with a transport to send through.
    const bool modelJudged = plan.usesModel && (!plan.engine.isOwnKey() || transport != nullptr);

    CheckRun::Setup setup;
    setup.parts.loaded = std::move(prepared->loaded);
    setup.parts.library = std::move(prepared->library);
    setup.family = std::move(prepared->family);
    setup.parts.sources = std::move(prepared->sources);
    setup.parts.textModel = textModel;
    setup.parts.plan = plan;
    setup.parts.trailURL = placement.location.url;
    setup.parts.previous = std::move(prepared->previous.trail);
    setup.parts.ownKeyTransport = transport;
    // The lookUpOnline setting is read through this pointer each time the health options ask, not
    // fixed at setup.
    SettingsStore* store = &settings();
    auto cache = services_.files ? services_.files->healthCache() : nullptr;
    setup.parts.healthOptions = HealthOptions([store] { return store->boolean(SettingsKey::lookUpOnline); },
                                              services_.healthTransport, std::move(cache), {});
    setup.parts.decisions = decisions_;
    setup.parts.deviceMemory = services_.engines.physicalMemory;
    setup.policy = VerdictPolicy::make(plan.engine, modelJudged, setup.parts.loaded.language);
    setup.policyModelJudged = modelJudged;
    setup.files = services_.files;
    setup.ownKey = ownKey;
    setup.decisions = TrailPlacement::decisions(setup.parts.previous);
    setup.onDeviceRunFinished = services_.engines.onDeviceRunFinished;
    setup.disk = disk_;
    setup.usageSignal = services_.usageSignal;
    // Callbacks from the run may outlive the session; each checks the guarded pointer first.
    QPointer<ManuscriptSession> self(this);
    // Runs with no trail get no save callback, so no summary is published for them.
    if (keepsTrail) {
        setup.onTrailSaved = [self](const Trail& trail) {
            if (self) self->publishTrailSummary(trail);
        };
    }
    // Declining the own key checks the same manuscript again without it.
    setup.onDecline = [self] {
        if (!self) return;
        // Restarts with the own key refused, which the plan records as declined.
        if (CheckRun* current = self->run()) self->startCheck(current->loaded(), false);
    };
    setup.onTrailMovedAside = [self](const std::filesystem::path& movedTo) {
        if (self) self->raiseTrailNotice(movedTo);
    };

    auto run = std::make_unique<CheckRun>(std::move(setup));
    CheckRun* published = run.get();
    // The new run is stored and published before the old one is cancelled, so state_ never points
    // at a cancelled run; the old run is destroyed when replaced leaves scope.
    std::unique_ptr<CheckRun> replaced = std::move(run_);
    run_ = std::move(run);
    // Bumped once per published run; folder checks, family passes and rechecks compare against it.
    ++runSerial_;
    state_ = published;
    Q_EMIT stateChanged();
    // The starting callback fires only when a model was actually made, so it is paired with the
    // run's finishing callback.
    if (onDeviceModel && textModel) services_.engines.onDeviceRunStarting();
    published->start();
    // The replaced run has nobody to report to any more.
    if (replaced) replaced->cancel();
    // Texts the sibling applications hold for papers this run lacks.
    QMetaObject::invokeMethod(
        this,
        [self] {
            // Queued so the refresh begins after checkPrepared has returned, not inside it.
            if (self) self->scheduleFamilyRefresh({});
        },
        Qt::QueuedConnection);
}

void ManuscriptSession::recheck() {
    if (closed_) return;
    if (CheckRun* current = run()) {
        // Cancelled before the restart, so the old run stops even though startCheck's result
        // arrives later.
        current->cancel();
        startCheck(current->loaded(), true);
    } else {
        // With no run (still loading or failed) the manuscript is read again.
        load();
    }
}

void ManuscriptSession::pickPDF(const std::filesystem::path& pdf, const std::string& key) {
    if (closed_) return;
    // Storing the file waits on the disk queue, behind the session's other disk work.
    disk_->post([relay = relay_, picks = manuscriptFolder(recent_.id) / "papers", pdf, key] {
        try {
            PickedPapers(picks).store(pdf, key);
        } catch (...) {
            // The reference keeps what it had; the user is told which file
            // could not be kept, and nothing is checked again.
            relay->post([name = pdf.filename().string()](ManuscriptSession& session) {
                // The failure stays shown until a later pick succeeds.
                session.pickFailure_ = localizedFormat("papers.pick.failed", {name});
                Q_EMIT session.pickFailureChanged();
            });
            return;
        }
        relay->post([](ManuscriptSession& session) {
            // A successful pick clears any earlier failure message before the recheck.
            if (session.pickFailure_) {
                session.pickFailure_.reset();
                Q_EMIT session.pickFailureChanged();
            }
            session.recheck();
        });
    });
}

void ManuscriptSession::addPaperFolder(const std::filesystem::path& folder) {
    if (closed_) return;
    // A folder that cannot be bookmarked is not remembered, yet the manuscript is still rechecked.
    if (auto bookmark = makeBookmark(folder)) {
        recent_.paperFolders.push_back(std::move(*bookmark));
        rememberEntry();
    }
    recheck();
}

void ManuscriptSession::publishTrailSummary(const Trail& trail) {
    // The sample and sessions without a family exchange publish nothing.
    if (recent_.openedAs == RecentManuscript::OpenedAs::sample || !services_.family) return;
    std::optional<std::string> id = services_.family->publishTrailSummary(trail, false);
    // The entry is rewritten only when a new, different id came back.
    if (!id || recent_.trailManuscriptID == id) return;
    recent_.trailManuscriptID = std::move(id);
    rememberEntry();
}

void ManuscriptSession::rememberEntry() {
    // Without an entryChanged service the change is only signalled, not stored.
    if (services_.entryChanged) services_.entryChanged(recent_);
    Q_EMIT recentChanged();
}

void ManuscriptSession::setOffersTrailFolder(bool offers) {
    if (offersTrailFolder_ == offers) return;
    offersTrailFolder_ = offers;
    Q_EMIT trailPlaceChanged();
}

bool ManuscriptSession::canOfferTrailFolder() const {
    using OpenedAs = RecentManuscript::OpenedAs;
    // Offered only for zip or file sets whose trail currently lives in the application.
    return (recent_.openedAs == OpenedAs::zip || recent_.openedAs == OpenedAs::files) && recent_.trailInApp;
}

void ManuscriptSession::markTrailFolderOffered() {
    if (recent_.trailFolderOffered == true) return;
    recent_.trailFolderOffered = true;
    rememberEntry();
}

void ManuscriptSession::setTrailFolderNotice(TrailFolderNotice notice) {
    trailFolderNotice_ = std::move(notice);
    Q_EMIT trailFolderChanged();
}

void ManuscriptSession::clearTrailFolderNotice() {
    if (!trailFolderNotice_) return;
    trailFolderNotice_.reset();
    Q_EMIT trailFolderChanged();
}

void ManuscriptSession::useTrailFolder(const std::filesystem::path& folder) {
    // Needs a current run and a known anchor; the choice is ignored otherwise.
    if (closed_ || !trailAnchor_ || !run()) return;
    FolderCheck check;
    check.anchor = *trailAnchor_;
    check.runSerial = runSerial_;
    // The containment test resolves links and the write test writes a
    // file: both wait on the disk, so neither runs here.
    std::thread([relay = relay_, folder, check = std::move(check)]() mutable {
        using Kind = TrailFolderNotice::Kind;
        // A folder that does not contain the anchor gets a notice naming the anchor's file.
        if (!TrailPlacement::folder(folder, check.anchor)) {
            check.notice = TrailFolderNotice{Kind::notContaining, check.anchor.filename().string()};
        } else {
            check.beside = Trail::fileURL(check.anchor);
            auto bookmark = makeBookmark(folder);
            // Either a failed write test or a failed bookmark gives the same unwritable notice.
            if (!TrailPlacement::canWrite(check.beside) || !bookmark) {
                check.notice = TrailFolderNotice{Kind::unwritable, {}};
            } else {
                check.bookmark = std::move(*bookmark);
            }
        }
        relay->post([check = std::move(check)](ManuscriptSession& session) mutable {
            session.trailFolderChecked(std::move(check));
        });
    }).detach();
}

void ManuscriptSession::trailFolderChecked(FolderCheck checked) {
    // A choice made for a run that is no longer current is dropped.
    CheckRun* current = run();
    // Dropped as well when the anchor changed after the choice was made.
    if (closed_ || !current || checked.runSerial != runSerial_ || trailAnchor_ != checked.anchor) return;
    if (checked.notice) {
        setTrailFolderNotice(*checked.notice);
        return;
    }
    // The offer is withdrawn and marked as made before the move begins.
    setOffersTrailFolder(false);
    markTrailFolderOffered();
    // Read before stopping, since stop changes the phase; it decides later whether to reload or
    // restart.
    const bool wasFinished = std::holds_alternative<CheckRun::Phase::Finished>(current->phase().value);
    // The run ends before any file moves; its last writes to the old file
    // wait on the disk queue ahead of the move.
    QPointer<ManuscriptSession> self(this);
    current->stop([self, checked = std::move(checked), wasFinished]() mutable {
        // The stop callback rechecks the run serial, since another run may have started while
        // stopping.
        if (!self || self->closed_ || !self->run() || self->runSerial_ != checked.runSerial) return;
        const std::filesystem::path from = self->run()->trailURL();
        self->disk_->post([relay = self->relay_, from, checked = std::move(checked), wasFinished]() mutable {
            // Any failure other than a TrailMove error keeps this default, so it reads as a failed
            // write.
            std::variant<TrailMove::Outcome, TrailMove::Failure> result = TrailMove::Failure::writeFailed;
            try {
                result = TrailMove::move(from, checked.beside);
            } catch (const TrailMove::Error& error) {
                result = error.failure();
            } catch (...) {
                // Anything else leaves the old file, as a failed write does.
            }
            relay->post([result, checked = std::move(checked), wasFinished](ManuscriptSession& session) mutable {
                session.trailMoveEnded(result, std::move(checked), wasFinished);
            });
        });
    });
}

void ManuscriptSession::trailMoveEnded(std::variant<TrailMove::Outcome, TrailMove::Failure> result, FolderCheck checked,
                                       bool wasFinished) {
    if (closed_) return;
    CheckRun* current = run();
    // The move may end after a new run took over; sameRun tells the two apart.
    const bool sameRun = current && runSerial_ == checked.runSerial;
    if (const auto* failure = std::get_if<TrailMove::Failure>(&result)) {
        using Kind = TrailFolderNotice::Kind;
        setTrailFolderNotice(TrailFolderNotice{
            *failure == TrailMove::Failure::besideUnreadable ? Kind::besideUnreadable : Kind::writeFailed, {}});
        // The stopped run goes on where its trail was.
        if (sameRun && !wasFinished) startCheck(current->loaded(), true);
        return;
    }
    // Success rewrites the entry: the chosen folder's bookmark is remembered and the trail no
    // longer counts as in the application.
    trailMoved_ = std::get<TrailMove::Outcome>(result);
    recent_.trailFolder = checked.bookmark;
    recent_.trailInApp = false;
    rememberEntry();
    Q_EMIT trailFolderChanged();
    // With no run left there is nothing to reload or restart.
    if (!current) return;
    if (sameRun && wasFinished) {
        // The finished run shows the moved file.
        current->reloadTrail(checked.beside);
    } else {
        // A run that was stopped for the move (or one started meanwhile,
        // placed at the old place) starts again at the new place and reads
        // the moved trail as its previous one.
        startCheck(current->loaded(), true);
    }
}

std::string ManuscriptSession::movedAsideNotice(const std::filesystem::path& movedTo,
                                                std::optional<std::uintmax_t> tooLarge) {
    if (tooLarge) {
        const auto megabytes = [](std::uintmax_t bytes) {
            // Rounds up to whole megabytes: 1,048,577 bytes gives (1,048,577 + 1,048,575) >> 20 =
            // 2, so "2 MB"; exactly 1,048,576 gives "1 MB".
            return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
        };
        return localizedFormat(
            "trail.notice.moved_aside_too_large",
            {megabytes(*tooLarge), megabytes(CheckCore::TrailFile::maxBytes), movedTo.filename().string()});
    }
    return localizedFormat("trail.notice.moved_aside", {movedTo.filename().string()});
}

void ManuscriptSession::raiseTrailNotice(const std::filesystem::path& movedTo, std::optional<std::uintmax_t> tooLarge) {
    // Replaces any notice already shown.
    trailNotice_ = movedAsideNotice(movedTo, tooLarge);
    Q_EMIT trailNoticeChanged();
}

void ManuscriptSession::dismissTrailNotice() {
    if (!trailNotice_) return;
    trailNotice_.reset();
    Q_EMIT trailNoticeChanged();
}

void ManuscriptSession::stopRun() {
    // Cancels only; state_ still points at the cancelled run.
    if (CheckRun* current = run()) current->cancel();
}

void ManuscriptSession::close() {
    // Set before stopping, so callbacks arriving afterwards find the session closed and drop.
    closed_ = true;
    stopRun();
}

void ManuscriptSession::setFamily(FamilyTextProgress family) {
    // Emits only on a real change.
    if (family_ == family) return;
    family_ = std::move(family);
    Q_EMIT familyChanged();
}

void ManuscriptSession::refreshFamilyTexts(std::function<void()> done) {
    CheckRun* current = run();
    // Each early exit still calls done, which the refresh coalescing in refreshFamilyOnce waits
    // for.
    if (closed_ || !current) return done();
    if (recent_.openedAs == RecentManuscript::OpenedAs::sample) {
        // The built-in sample never uses sibling texts.
        setFamily(FamilyTextProgress{});
        return done();
    }
    using Availability = FamilyTextExchange::Availability;
    const auto& exchange = services_.family;
    const Availability availability = exchange ? exchange->availability() : Availability::unavailable;
    std::vector<std::pair<std::string, Reference>> missing;
    if (exchange) missing = exchange->missingPapers(*current);
    const FamilyTextProgress before = family_;

    // When the exchange is not on, nothing is asked: papers with a family reference are listed as
    // askable, earlier arrivals are kept, and states, calling and wake targets are cleared.
    if (availability != Availability::on) {
        FamilyTextProgress progress;
        progress.availability = availability;
        for (const auto& [key, reference] : missing)
            if (reference.familyRef) progress.askable.insert(key);
        progress.arrived = before.arrived;
        setFamily(std::move(progress));
        return done();
    }

    std::vector<std::string> editions;
    for (const auto& edition : exchange->installedEditions()) editions.push_back(edition.name);
    std::vector<std::pair<std::string, FamilyWantedPaper>> wanted;
    for (const auto& [key, reference] : missing) {
        // Missing papers that cannot be turned into a request are left out.
        if (auto paper = FamilyWantedPaper::make(reference, editions)) wanted.emplace_back(key, std::move(*paper));
    }
    std::vector<FamilyWantedPaper> papers;
    for (const auto& pair : wanted) papers.push_back(pair.second);
    std::thread([relay = relay_, exchange, papers = std::move(papers), wanted = std::move(wanted), before,
                 serial = runSerial_, availability, done = std::move(done)]() mutable {
        std::optional<FamilyTextExchange::Pass> pass;
        try {
            pass = exchange->exchange(papers);
        } catch (...) {
            // An exchange that fails gives nothing, as one that cannot run.
        }
        relay->post([pass = std::move(pass), serial, availability, wanted = std::move(wanted),
                     before = std::move(before), done = std::move(done)](ManuscriptSession& session) mutable {
            session.familyPassDone(std::move(pass), serial, availability, std::move(wanted), std::move(before),
                                   std::move(done));
        });
    }).detach();
}

void ManuscriptSession::familyPassDone(std::optional<FamilyTextExchange::Pass> pass, std::uint64_t serial,
                                       FamilyTextExchange::Availability availability,
                                       std::vector<std::pair<std::string, FamilyWantedPaper>> wanted,
                                       FamilyTextProgress before, std::function<void()> done) {
    // Nothing came, or another check took the run's place meanwhile: the
    // results are dropped.
    CheckRun* current = run();
    // done still runs when results are dropped.
    if (!pass || closed_ || !current || serial != runSerial_) return done();
    FamilyTextProgress progress;
    progress.availability = availability;
    std::set<std::string> arrived;
    for (const auto& [key, paper] : wanted) {
        const std::string exchangeKey = paper.exchangeKey();
        if (const auto state = pass->states.find(exchangeKey); state != pass->states.end())
            progress.states[key] = state->second;
        // Every wanted paper is askable, whether or not the pass reported on it.
        progress.askable.insert(key);
        if (const auto entry = pass->received.find(exchangeKey);
            entry != pass->received.end() && entry->second.receivedAt > current->startedAt()) {
            arrived.insert(key);
        }
    }
    progress.toWake = std::move(pass->toWake);
    // The paper currently being called and earlier arrivals carry over; arrivals accumulate across
    // passes.
    progress.calling = before.calling;
    progress.arrived = before.arrived;
    progress.arrived.insert(arrived.begin(), arrived.end());
    setFamily(std::move(progress));
    // Without new texts the run is left alone.
    if (arrived.empty()) return done();
    recheckForArrivedTexts(serial, std::move(done));
}

void ManuscriptSession::recheckForArrivedTexts(std::uint64_t serial, std::function<void()> done) {
    CheckRun* current = run();
    // recheckedRun_ limits each run to one recheck for arrived texts.
    if (!current || serial != runSerial_ || recheckedRun_ == serial) return done();
    recheckedRun_ = serial;
    QPointer<ManuscriptSession> self(this);
    current->stop([self, serial, done]() {
        if (self && !self->closed_ && self->run() && self->runSerial_ == serial) {
            CheckRun* stopped = self->run();
            // The stopped run is confirmed false and cancelled before the replacement starts with
            // the own key offered.
            stopped->confirm(false);
            stopped->cancel();
            // The new run starts later than these texts arrived, so they do
            // not count as new to it.
            self->startCheck(stopped->loaded(), true);
        }
        done();
    });
}

void ManuscriptSession::clearFamilyCalling() {
    if (!family_.calling) return;
    family_.calling.reset();
    Q_EMIT familyChanged();
}

void ManuscriptSession::startFamilyChain() {
    // An empty set of editions called so far; wakeNextFamilyApp adds each edition it opens.
    familyChain_ = std::set<std::string>{};
    wakeNextFamilyApp();
}

void ManuscriptSession::wakeNextFamilyApp() {
    if (!familyChain_) return;
    for (const auto& target : family_.toWake) {
        // Editions already called in this chain are skipped.
        if (familyChain_->count(target.edition.name)) continue;
        // Only the known siblings are opened, by their own schemes.
        const auto known = CheckCore::FamilyExchange::edition(target.edition.name);
        const auto url = CheckCore::FamilyExchange::checkTextURL(target.edition, target.request);
        // An unknown edition, one differing from the known one, or one without a URL ends the
        // whole chain instead of being skipped.
        if (!known || *known != target.edition || !url) break;
        // Recorded before opening, so a repeat wake moves on to the next target.
        familyChain_->insert(target.edition.name);
        family_.calling = target.edition.name;
        Q_EMIT familyChanged();
        if (services_.openURL) services_.openURL(*url);
        return;
    }
    // Reached when no target is left to open: the chain ends and calling is cleared.
    familyChain_.reset();
    family_.calling.reset();
    Q_EMIT familyChanged();
}

void ManuscriptSession::scheduleFamilyRefresh(std::function<void()> done) {
    // done is queued; it runs when the refresh that takes it from the queue finishes.
    if (done) familyWaiting_.push_back(std::move(done));
    if (familyRefreshing_) {
        // Three requests during a refresh set this flag once and yield one more refresh, whose
        // finish runs all three callbacks.
        familyRefreshAgain_ = true;
        return;
    }
    familyRefreshing_ = true;
    familyRefreshAgain_ = false;
    refreshFamilyOnce();
}

// One refresh; one more when requests came in meanwhile, however many.
void ManuscriptSession::refreshFamilyOnce() {
    auto waiting = std::move(familyWaiting_);
    // Clearing after the move leaves the vector surely empty for the next requests.
    familyWaiting_.clear();
    QPointer<ManuscriptSession> self(this);
    auto finished = [self, waiting = std::move(waiting)] {
        // Waiting callbacks run even when the session is gone.
        for (const auto& done : waiting) done();
        if (!self) return;
        // More requests arrived during this refresh: one more runs, and the refreshing flag stays
        // set meanwhile.
        if (self->familyRefreshAgain_) {
            self->familyRefreshAgain_ = false;
            self->refreshFamilyOnce();
        } else {
            self->familyRefreshing_ = false;
        }
    };
    refreshFamilyTexts(std::move(finished));
}

}  // namespace QuorlatCheck
