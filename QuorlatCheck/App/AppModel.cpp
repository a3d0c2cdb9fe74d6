#include "QuorlatCheck/App/AppModel.h"

#include <QPointer>
#include <system_error>

#include "QuorlatCheck/App/Bookmarks.h"
#include "QuorlatCheck/App/HandOff.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Manuscripts/ManuscriptLoader.h"
#include "QuorlatCheck/Manuscripts/ZipUnpacker.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Support/AppFolders.h"

namespace fs = std::filesystem;

namespace QuorlatCheck {

namespace {

// The text key of a failed new open.
std::string openErrorKey(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const QuorlatSupport::Error<ManuscriptSource::Failure>& e) {
        return e.failure() == ManuscriptSource::Failure::emptyFolder ? "open.error.empty_folder"
                                                                     : "open.error.not_manuscript";
    } catch (...) {
    }
    return "open.error.unreadable";
}

}  // namespace

// One open in flight: what it was given and what it found so far.
struct AppModel::Opening {
    std::uint64_t ticket = 0;
    std::vector<fs::path> urls;
    Detection detection;
    std::exception_ptr error;
    std::optional<RecentManuscript> existing;  // new open: the entry of the same manuscript
    UUID id;
    RecentManuscript reopened;  // reopen: the entry being reopened
};

AppModel::AppModel(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {
    if (!services_.recents) services_.recents = &RecentStore::shared();
    if (!services_.settings) services_.settings = &SettingsStore::standard();
    if (!services_.workFolder) services_.workFolder = [](const UUID& id) { return manuscriptFolder(id); };
    if (!services_.runInBackground)
        services_.runInBackground = [](std::function<void()> job) { HandOff::toPool(std::move(job)); };
    if (!services_.now) services_.now = [] { return std::chrono::system_clock::now(); };
    if (services_.resources.empty()) services_.resources = ManuscriptLoader::resourcesFolder();
    showsWelcome_ = !services_.settings->boolean(SettingsKey::welcomeSeen);
    if (services_.started) services_.started();
}

void AppModel::setPath(std::vector<Route> path) {
    if (path == path_) return;
    path_ = std::move(path);
    emit pathChanged();
}

void AppModel::setShowsSettings(bool shows) {
    if (shows == showsSettings_) return;
    showsSettings_ = shows;
    emit showsSettingsChanged();
}

void AppModel::setSettingsStart(std::optional<std::string> page) {
    if (page == settingsStart_) return;
    settingsStart_ = std::move(page);
    emit settingsStartChanged();
}

void AppModel::setShowsWelcome(bool shows) {
    if (shows == showsWelcome_) return;
    showsWelcome_ = shows;
    emit showsWelcomeChanged();
}

void AppModel::setImporting(bool importing) {
    if (importing == isImporting_) return;
    isImporting_ = importing;
    emit isImportingChanged();
}

void AppModel::setOpenError(std::optional<std::string> message) {
    openError_ = std::move(message);
    emit openErrorChanged();  // a repeated message is shown again
}

void AppModel::inBackground(std::function<void()> job, std::function<void(AppModel&)> then) {
    QPointer<QObject> context(this);
    services_.runInBackground([job = std::move(job), then = std::move(then), context, self = this]() mutable {
        job();
        // Back to the interface thread, unless the model is gone by then.
        HandOff::toInterface(context, [then = std::move(then), self] { then(*self); });
    });
}

AppModel::Detection AppModel::detectSource(const std::vector<fs::path>& urls) {
    Detection d;
    if (urls.size() == 1) {
        const fs::path& url = urls.front();
        std::error_code ec;
        if (fs::is_directory(url, ec)) {  // a failure to tell counts as not a folder
            d.openedAs = RecentManuscript::OpenedAs::folder;
            d.source = ManuscriptSource::fromFolder(url);
            d.urls = {url};
            return d;
        }
        if (ManuscriptSource::extension(url) == "zip") {
            d.openedAs = RecentManuscript::OpenedAs::zip;
            d.source = ManuscriptSource{ManuscriptSource::Kind::latex, url, {}, std::nullopt};  // until unpacked
            d.urls = {url};
            return d;
        }
    }
    d.openedAs = RecentManuscript::OpenedAs::files;
    d.source = ManuscriptSource::fromFiles(urls);
    d.urls.push_back(d.source.main);
    d.urls.insert(d.urls.end(), d.source.bibs.begin(), d.source.bibs.end());
    return d;
}

void AppModel::open(std::vector<fs::path> urls) {
    if (urls.empty()) return;
    auto opening = std::make_shared<Opening>();
    opening->ticket = ++latestOpen_;
    opening->urls = std::move(urls);
    inBackground(
        [opening] {
            try {
                opening->detection = detectSource(opening->urls);
            } catch (...) {
                opening->error = std::current_exception();
            }
        },
        [opening](AppModel& model) { model.finishDetection(opening); });
}

void AppModel::finishDetection(std::shared_ptr<Opening> opening) {
    if (!isCurrent(opening->ticket)) return;  // a later open has taken over
    if (opening->error) {
        setOpenError(localized(openErrorKey(opening->error)));
        return;
    }
    std::vector<std::string> paths;
    for (const auto& url : opening->detection.urls) paths.push_back(url.string());
    opening->existing = services_.recents->entry(paths);
    opening->id = opening->existing ? opening->existing->id : UUID::random();
    if (opening->detection.openedAs != RecentManuscript::OpenedAs::zip) {
        finishOpen(opening);
        return;
    }
    const fs::path destination = services_.workFolder(opening->id) / "source";
    inBackground(
        [opening, destination] {
            try {
                ZipUnpacker::unpack(opening->detection.urls.front(), destination);
                opening->detection.source = ManuscriptSource::fromFolder(destination);
            } catch (...) {
                opening->error = std::current_exception();
            }
        },
        [opening](AppModel& model) {
            if (!model.isCurrent(opening->ticket)) return;
            if (opening->error) {
                model.setOpenError(localized(openErrorKey(opening->error)));
                return;
            }
            model.finishOpen(opening);
        });
}

void AppModel::finishOpen(std::shared_ptr<Opening> opening) {
    const Detection& d = opening->detection;
    const std::optional<RecentManuscript>& existing = opening->existing;
    RecentManuscript entry;
    entry.id = opening->id;
    entry.name = d.urls.front().filename().string();
    entry.kind = d.source.kind;
    entry.openedAs = d.openedAs;
    for (const auto& url : d.urls) {
        entry.paths.push_back(url.string());
        if (auto bookmark = makeBookmark(url)) entry.bookmarks.push_back(*bookmark);
    }
    entry.openedAt = services_.now();
    if (existing) {
        entry.paperFolders = existing->paperFolders;
        entry.trailInApp = existing->trailInApp;
        entry.trailFolder = existing->trailFolder;
        entry.trailFolderOffered = existing->trailFolderOffered;
        entry.trailManuscriptID = existing->trailManuscriptID;
    }
    services_.recents->remember(entry);
    show(services_.makeSession(entry, d.source));
}

void AppModel::openRecent(const RecentManuscript& entry) {
    if (entry.openedAs == RecentManuscript::OpenedAs::sample) {
        openSample();
        return;
    }
    auto opening = std::make_shared<Opening>();
    opening->ticket = ++latestOpen_;
    opening->reopened = entry;
    for (const auto& bookmark : entry.bookmarks)
        if (auto url = resolveBookmark(bookmark)) opening->urls.push_back(*url);
    if (entry.bookmarks.empty() || opening->urls.size() < entry.bookmarks.size()) {
        setOpenError(localized("open.error.bookmark"));
        return;
    }
    const fs::path destination = services_.workFolder(entry.id) / "source";
    inBackground(
        [opening, destination] {
            try {
                switch (opening->reopened.openedAs) {
                    case RecentManuscript::OpenedAs::folder:
                        opening->detection.source = ManuscriptSource::fromFolder(opening->urls.front());
                        break;
                    case RecentManuscript::OpenedAs::zip:
                        ZipUnpacker::unpack(opening->urls.front(), destination);
                        opening->detection.source = ManuscriptSource::fromFolder(destination);
                        break;
                    case RecentManuscript::OpenedAs::files:
                    case RecentManuscript::OpenedAs::sample:
                        opening->detection.source = ManuscriptSource::fromFiles(opening->urls);
                        break;
                }
            } catch (...) {
                opening->error = std::current_exception();
            }
        },
        [opening](AppModel& model) { model.finishReopen(opening); });
}

void AppModel::finishReopen(std::shared_ptr<Opening> opening) {
    if (!isCurrent(opening->ticket)) return;
    if (opening->error) {
        // Whatever went wrong, the listed manuscript is no longer readable as
        // it was.
        setOpenError(localized("open.error.unreadable"));
        return;
    }
    RecentManuscript entry = opening->reopened;
    entry.openedAt = services_.now();
    services_.recents->remember(entry);
    show(services_.makeSession(entry, opening->detection.source));
}

void AppModel::openSample() {
    ++latestOpen_;  // any open still in flight is superseded
    ManuscriptSource source;
    try {
        source = ManuscriptLoader::sampleSource(services_.resources);
    } catch (...) {
        setOpenError(localized("open.error.unreadable"));
        return;
    }
    const std::optional<RecentManuscript> existing = services_.recents->sampleEntry();
    RecentManuscript entry;
    entry.id = existing ? existing->id : UUID::random();
    entry.name = localized("sample.name");
    entry.kind = ManuscriptSource::Kind::latex;
    entry.openedAs = RecentManuscript::OpenedAs::sample;
    entry.paths = {source.main.string()};
    if (existing) entry.paperFolders = existing->paperFolders;
    entry.openedAt = services_.now();
    services_.recents->remember(entry);
    show(services_.makeSession(entry, source));
}

void AppModel::show(std::shared_ptr<ManuscriptSessionHandle> session) {
    if (session_) session_->close();
    session_ = std::move(session);
    emit sessionChanged();
    setPath({Route::manuscript()});
    if (session_) session_->load();
}

void AppModel::forget(const UUID& id) {
    if (session_ && session_->recent().id == id) {
        session_->close();
        session_.reset();
        emit sessionChanged();
        setPath({});
    }
    services_.recents->forget(id);
}

void AppModel::receiveTextReady() { familyEvent(true); }
void AppModel::becameActive() { familyEvent(false); }

void AppModel::familyEvent(bool textReady) {
    if (!session_) {
        if (services_.exchangeFamilyTexts) services_.runInBackground(services_.exchangeFamilyTexts);
        return;
    }
    // The same session is served to the end, even if another becomes current.
    std::shared_ptr<ManuscriptSessionHandle> session = session_;
    session->clearFamilyCalling();
    session->scheduleFamilyRefresh([session, textReady] {
        if (textReady) session->wakeNextFamilyApp();
    });
}

}  // namespace QuorlatCheck
