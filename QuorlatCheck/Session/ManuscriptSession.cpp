#include "QuorlatCheck/Session/ManuscriptSession.h"

#include <QMetaObject>
#include <QPointer>
#include <mutex>
#include <thread>

#include "QuorlatCheck/App/Bookmarks.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Session/Files/PaperSources.h"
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
    std::mutex mutex;
    ManuscriptSession* target = nullptr;

    void post(std::function<void(ManuscriptSession&)> apply) {
        std::lock_guard lock(mutex);
        if (!target) return;
        QMetaObject::invokeMethod(
            target, [session = target, apply = std::move(apply)] { apply(*session); }, Qt::QueuedConnection);
    }
};

// What a start of a check gathers off the interface thread.
struct ManuscriptSession::Prepared {
    LoadedManuscript loaded;
    bool useOwnKey = true;
    TrailPlacement::Placement placement;
    std::shared_ptr<PaperTextProvider> sources;
    LibraryIndex library;
    FamilyLibrary::Loaded family;
    TrailPlacement::Previous previous;
    bool modelInstalled = false;  // looked up on the worker: it asks the disk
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
    std::lock_guard lock(relay_->mutex);
    relay_->target = nullptr;
}

SessionMaker ManuscriptSession::maker(std::function<Services()> services) {
    return [services = std::move(services)](const RecentManuscript& recent, const ManuscriptSource& source) {
        return std::make_shared<ManuscriptSession>(recent, source, services());
    };
}

SettingsStore& ManuscriptSession::settings() const {
    return services_.settings ? *services_.settings : SettingsStore::standard();
}

CheckRun* ManuscriptSession::run() const {
    const auto* run = std::get_if<CheckRun*>(&state_);
    return run ? *run : nullptr;
}

std::string ManuscriptSession::failureMessage(ManuscriptLoader::Failure failure) {
    switch (failure) {
        case ManuscriptLoader::Failure::unreadable: return localized("open.error.unreadable");
        case ManuscriptLoader::Failure::pdfEncrypted: return localized("open.error.pdf_encrypted");
        case ManuscriptLoader::Failure::pdfNoText: return localized("open.error.pdf_no_text");
    }
    return localized("open.error.unreadable");
}

void ManuscriptSession::load() {
    if (closed_) return;
    state_ = Loading{};
    Q_EMIT stateChanged();
    std::thread([relay = relay_, source = source_, loader = services_.loader] {
        std::variant<LoadedManuscript, std::string> outcome;
        try {
            outcome = loader(source);
        } catch (const QuorlatSupport::Error<ManuscriptLoader::Failure>& error) {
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
    if (services_.usageSignal) {
        const bool sample = recent_.openedAs == RecentManuscript::OpenedAs::sample;
        services_.usageSignal("Manuscript.opened",
                              {{"format", std::string(QuorlatSupport::rawValue(loaded.manuscript.format))},
                               {"sample", sample ? "yes" : "no"}});
    }
    startCheck(std::move(loaded), true);
}

void ManuscriptSession::startCheck(LoadedManuscript loaded, bool useOwnKey) {
    if (closed_) return;
    const std::uint64_t generation = ++generation_;

    // On this thread: the picks folder, the papers folders and what the
    // workers need of the recent entry.
    PaperSourceFolders folders;
    folders.picksFolder = manuscriptFolder(recent_.id) / "papers";
    for (const auto& bookmark : recent_.paperFolders) {
        if (auto folder = resolveBookmark(bookmark)) folders.folders.push_back(*folder);
    }
    folders.useFamilyShelf = recent_.openedAs != RecentManuscript::OpenedAs::sample;
    folders.sourceFolder = loaded.source.folder;
    if (!loaded.source.bibs.empty()) folders.bibFolder = loaded.source.bibs.front().parent_path();
    folders.projectRoot = loaded.source.folder.value_or(loaded.source.main.parent_path());

    auto prepared = std::make_shared<Prepared>();
    prepared->loaded = std::move(loaded);
    prepared->useOwnKey = useOwnKey;
    std::thread([relay = relay_, files = services_.files, modelInstalled = services_.engines.modelInstalled,
                 recent = recent_, folders = std::move(folders), prepared, generation] {
        prepared->modelInstalled = modelInstalled();
        if (files) {
            prepared->placement = files->placeTrail(recent, prepared->loaded);
            prepared->sources = files->paperSources(folders);
            prepared->family = files->familyCatalogs();
            prepared->previous = files->previousTrail(prepared->placement);
        } else {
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
    if (prepared->previous.movedAside) raiseTrailNotice(*prepared->previous.movedAside);
    // A released session never starts a check; of two starts close
    // together, the later one wins.
    if (closed_ || generation != generation_) return;

    // The placement's word on the entry and the offer.
    const TrailPlacement::Placement& placement = prepared->placement;
    if (services_.files) {
        const bool placeChanged =
            trailAnchor_ != placement.anchor || (placement.offersTrailFolder && !offersTrailFolder_);
        trailAnchor_ = placement.anchor;
        if (placement.offersTrailFolder) offersTrailFolder_ = true;
        if (placeChanged) Q_EMIT trailPlaceChanged();
        if (recent_.trailInApp != placement.trailInApp) {
            recent_.trailInApp = placement.trailInApp;
            rememberEntry();
        }
    }

    JudgingPlan::Inputs inputs;
    std::shared_ptr<OwnKeyTransport> transport;
    std::shared_ptr<OwnKeyPath> ownKey = prepared->useOwnKey ? services_.engines.ownKey : nullptr;
    if (!prepared->useOwnKey) {
        inputs.keyNotUsed = JudgingPlan::KeyNotUsed::declined;
    } else if (ownKey) {
        auto resolution = ownKey->resolve();
        if (resolution.usable && resolution.transport) {
            inputs.ownKey = resolution.usable;
            transport = resolution.transport;
        } else if (resolution.usable) {
            inputs.keyNotUsed = JudgingPlan::KeyNotUsed::invalidKey;
        } else {
            inputs.keyNotUsed = resolution.notUsed;
        }
    }
    if (!inputs.ownKey) ownKey = nullptr;
    inputs.language = prepared->loaded.language;
    inputs.physicalMemory = services_.engines.physicalMemory;
    inputs.modelInstalled = prepared->modelInstalled;
    inputs.useModel = settings().boolean(SettingsKey::useModel);
    const JudgingPlan plan = JudgingPlan::decide(inputs);

    const bool onDeviceModel = plan.usesModel && !plan.engine.isOwnKey();
    std::shared_ptr<TextModel> textModel = onDeviceModel ? services_.engines.makeTextModel() : nullptr;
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
    QPointer<ManuscriptSession> self(this);
    setup.onTrailSaved = [self](const Trail& trail) {
        if (self) self->publishTrailSummary(trail);
    };
    setup.onTrailMovedAside = [self](const std::filesystem::path& movedTo) {
        if (self) self->raiseTrailNotice(movedTo);
    };

    auto run = std::make_unique<CheckRun>(std::move(setup));
    CheckRun* published = run.get();
    std::unique_ptr<CheckRun> replaced = std::move(run_);
    run_ = std::move(run);
    state_ = published;
    Q_EMIT stateChanged();
    if (onDeviceModel && textModel) services_.engines.onDeviceRunStarting();
    published->start();
    // The replaced run has nobody to report to any more.
    if (replaced) replaced->cancel();
}

void ManuscriptSession::recheck() {
    if (closed_) return;
    if (CheckRun* current = run()) {
        current->cancel();
        startCheck(current->loaded(), true);
    } else {
        load();
    }
}

void ManuscriptSession::pickPDF(const std::filesystem::path& pdf, const std::string& key) {
    if (closed_) return;
    disk_->post([relay = relay_, picks = manuscriptFolder(recent_.id) / "papers", pdf, key] {
        try {
            PickedPapers(picks).store(pdf, key);
        } catch (...) {
            // The reference keeps what it had; the user is told which file
            // could not be kept, and nothing is checked again.
            relay->post([name = pdf.filename().string()](ManuscriptSession& session) {
                session.pickFailure_ = localizedFormat("papers.pick.failed", {name});
                Q_EMIT session.pickFailureChanged();
            });
            return;
        }
        relay->post([](ManuscriptSession& session) {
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
    if (auto bookmark = makeBookmark(folder)) {
        recent_.paperFolders.push_back(std::move(*bookmark));
        rememberEntry();
    }
    recheck();
}

void ManuscriptSession::publishTrailSummary(const Trail& trail) {
    if (recent_.openedAs == RecentManuscript::OpenedAs::sample || !services_.publishTrailSummary) return;
    std::optional<std::string> id = services_.publishTrailSummary(trail);
    if (!id || recent_.trailManuscriptID == id) return;
    recent_.trailManuscriptID = std::move(id);
    rememberEntry();
}

void ManuscriptSession::rememberEntry() {
    if (services_.entryChanged) services_.entryChanged(recent_);
    Q_EMIT recentChanged();
}

void ManuscriptSession::setOffersTrailFolder(bool offers) {
    if (offersTrailFolder_ == offers) return;
    offersTrailFolder_ = offers;
    Q_EMIT trailPlaceChanged();
}

std::string ManuscriptSession::movedAsideNotice(const std::filesystem::path& movedTo) {
    return localizedFormat("trail.notice.moved_aside", {movedTo.filename().string()});
}

void ManuscriptSession::raiseTrailNotice(const std::filesystem::path& movedTo) {
    trailNotice_ = movedAsideNotice(movedTo);
    Q_EMIT trailNoticeChanged();
}

void ManuscriptSession::dismissTrailNotice() {
    if (!trailNotice_) return;
    trailNotice_.reset();
    Q_EMIT trailNoticeChanged();
}

void ManuscriptSession::stopRun() {
    if (CheckRun* current = run()) current->cancel();
}

void ManuscriptSession::close() {
    closed_ = true;
    stopRun();
}

void ManuscriptSession::scheduleFamilyRefresh(std::function<void()> done) {
    if (done) familyWaiting_.push_back(std::move(done));
    if (familyRefreshing_) {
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
    familyWaiting_.clear();
    QPointer<ManuscriptSession> self(this);
    auto finished = [self, waiting = std::move(waiting)] {
        for (const auto& done : waiting) done();
        if (!self) return;
        if (self->familyRefreshAgain_) {
            self->familyRefreshAgain_ = false;
            self->refreshFamilyOnce();
        } else {
            self->familyRefreshing_ = false;
        }
    };
    if (services_.refreshFamilyTexts) {
        services_.refreshFamilyTexts(std::move(finished));
    } else {
        finished();
    }
}

}  // namespace QuorlatCheck
