#pragma once
// The one application-wide model of the user interface: the navigation
// path, the open manuscript's session, the flags that present the settings
// sheet, the welcome screen and the file importer, and the message of the
// last failed attempt to open a manuscript. Every way of opening a
// manuscript ends here. Lives on the UI thread; each change of a property
// is announced by its signal.
//
// Opening runs detection and unpacking on a worker thread and applies the
// result on the UI thread. When several opens overlap, the one started last
// wins: an open that finishes after a later one was started is dropped
// without a trace (no recent entry, no session, no message). Showing a new
// session closes the previous one, so a manuscript still being read never
// goes on to start its check.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuorlatCheck/App/ManuscriptSessionHandle.h"
#include "QuorlatCheck/App/RecentStore.h"
#include "QuorlatCheck/Manuscripts/ManuscriptSource.h"

namespace QuorlatCheck {

class SettingsStore;

// A screen on the navigation stack above the home screen.
struct Route {
    enum class Kind { manuscript, compare };
    Kind kind = Kind::manuscript;
    int index = 0;  // compare: the result's index in the current check run

    static Route manuscript() { return {Kind::manuscript, 0}; }
    static Route compare(int index) { return {Kind::compare, index}; }
    friend bool operator==(const Route&, const Route&) = default;
};

class AppModel : public QObject {
    Q_OBJECT
public:
    struct Services {
        SessionMaker makeSession;
        RecentStore* recents = nullptr;
        SettingsStore* settings = nullptr;
        // manuscriptFolder(id): the manuscript's work folder.
        std::function<std::filesystem::path(const UUID&)> workFolder;
        // Runs a job on a worker thread (default: Qt's global thread pool).
        std::function<void(std::function<void()>)> runInBackground;
        // One pass of the sibling-application exchange with nothing wanted;
        // blocking, run on a worker thread. May be empty.
        std::function<void()> exchangeFamilyTexts;
        std::function<std::chrono::system_clock::time_point()> now;
        // Called once as the model is created (the first window is shown),
        // on the interface thread: the application starts what runs beside
        // the windows (the own key's network monitor and region record).
        std::function<void()> started;
        // The application's resource folder, where the built-in sample lies
        // (default: ManuscriptLoader::resourcesFolder()).
        std::filesystem::path resources;
    };

    explicit AppModel(Services services, QObject* parent = nullptr);

    const std::vector<Route>& path() const noexcept { return path_; }
    void setPath(std::vector<Route> path);
    const std::shared_ptr<ManuscriptSessionHandle>& session() const noexcept { return session_; }
    bool showsSettings() const noexcept { return showsSettings_; }
    void setShowsSettings(bool shows);
    // The page the settings sheet opens on (a settings page's name).
    const std::optional<std::string>& settingsStart() const noexcept { return settingsStart_; }
    void setSettingsStart(std::optional<std::string> page);
    bool showsWelcome() const noexcept { return showsWelcome_; }
    void setShowsWelcome(bool shows);
    bool isImporting() const noexcept { return isImporting_; }
    void setImporting(bool importing);
    // The localised message of the last failed open.
    const std::optional<std::string>& openError() const noexcept { return openError_; }
    void setOpenError(std::optional<std::string> message);

    // Opens files, a folder or a zip archive (picked, dropped or handed to
    // the application). Returns at once; an empty list does nothing.
    void open(std::vector<std::filesystem::path> urls);
    // Opens a recent entry again. Returns at once.
    void openRecent(const RecentManuscript& entry);
    // Opens the built-in sample, before it returns.
    void openSample();
    // Makes `session` current in place of the previous one (which is
    // closed), shows it and starts loading it.
    void show(std::shared_ptr<ManuscriptSessionHandle> session);
    // Forgets a recent entry. When it is the open manuscript, its session is
    // closed and released (and the home screen shown) before the entry's
    // work folder is deleted.
    void forget(const UUID& id);

    // A sibling application's text-ready reply, and the application becoming
    // active: refresh the open manuscript's sibling texts (and, for a reply,
    // wake the next sibling application); without one, run one exchange.
    void receiveTextReady();
    void becameActive();

    // What detection finds for a non-empty list: how it was opened, the
    // source (for a zip archive a placeholder until it is unpacked) and the
    // URLs to remember. Runs on any thread; throws what detection throws
    // (QuorlatSupport::Error<ManuscriptSource::Failure> when no manuscript is found).
    struct Detection {
        RecentManuscript::OpenedAs openedAs = RecentManuscript::OpenedAs::files;
        ManuscriptSource source;
        std::vector<std::filesystem::path> urls;
    };
    static Detection detectSource(const std::vector<std::filesystem::path>& urls);

Q_SIGNALS:
    void pathChanged();
    void sessionChanged();
    void showsSettingsChanged();
    void settingsStartChanged();
    void showsWelcomeChanged();
    void isImportingChanged();
    void openErrorChanged();

private:
    struct Opening;
    void finishDetection(std::shared_ptr<Opening> opening);
    void finishOpen(std::shared_ptr<Opening> opening);
    void finishReopen(std::shared_ptr<Opening> opening);
    void familyEvent(bool textReady);
    // Runs `job` on a worker thread, then `then` on the UI thread unless the
    // model is gone by then.
    void inBackground(std::function<void()> job, std::function<void(AppModel&)> then);
    bool isCurrent(std::uint64_t ticket) const noexcept { return ticket == latestOpen_; }

    Services services_;
    std::vector<Route> path_;
    std::shared_ptr<ManuscriptSessionHandle> session_;
    bool showsSettings_ = false;
    std::optional<std::string> settingsStart_;
    bool showsWelcome_ = false;
    bool isImporting_ = false;
    std::optional<std::string> openError_;
    std::uint64_t latestOpen_ = 0;
};

}  // namespace QuorlatCheck
