/*
 * Drives the model's life cycle for the UI thread. download() checks the digest and free space,
 * then starts one jthread running work(), which fetches into a part file, verifies it and installs
 * it. The worker never touches state_: it pushes Reports onto a queue guarded by a mutex and wakes
 * the UI thread through an eventfd watched by a QSocketNotifier, with a queued invokeMethod as the
 * fallback. takeReports applies the reports on the UI thread and drops any whose download number
 * is no longer activeDownload_; this is how remove() makes an older run's reports harmless. finish
 * clears activeDownload_ and sets the final state.
 */
#include "QuorlatCheck/OnDeviceModel/JudgeModelStore.h"

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Support/AppFolders.h"

#include <QMetaObject>

#include <sys/eventfd.h>
#include <unistd.h>

#include <system_error>

#include "QuorlatSupport/Cancellation.h"

namespace fs = std::filesystem;

namespace QuorlatCheck {

namespace {

using Phase = JudgeModelStore::Phase;
using State = JudgeModelStore::State;
using Clock = std::chrono::steady_clock;

// Progress reaches the UI thread at most this often.
constexpr auto progressInterval = std::chrono::milliseconds(100);

// A state with no fraction and no message; setState compares all three fields.
State simple(Phase phase) { return State{phase, 0, {}}; }

State failedWith(QString key, QVariantList arguments = {}) {
    return State{Phase::failed, 0, {std::move(key), std::move(arguments)}};
}

// http passes its status as the format argument; network, and any value not listed, fall through
// to the network key.
State failureState(const ModelDownloader::Error& error) {
    switch (error.failure) {
        case ModelDownloader::Failure::http: return failedWith("model.error.http", {error.status});
        case ModelDownloader::Failure::checksum: return failedWith("model.error.checksum");
        case ModelDownloader::Failure::network: break;
    }
    return failedWith("model.error.network");
}

}  // namespace

JudgeModelStore::JudgeModelStore(QObject* parent) : JudgeModelStore(Environment{}, parent) {}

JudgeModelStore::JudgeModelStore(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    state_ = simple(isModelInstalled() ? Phase::installed : Phase::notInstalled);
    // Non-blocking, so the notifier's read never stalls the UI thread; when creation fails,
    // wakeFd_ stays negative and report uses a queued call instead.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ >= 0) {
        wakeNotifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
        connect(wakeNotifier_, &QSocketNotifier::activated, this, [this] {
            std::uint64_t count;
            (void)!::read(wakeFd_, &count, sizeof count);
            takeReports();
        });
    }
}

JudgeModelStore::~JudgeModelStore() {
    // The worker reports to this object: it ends before the object does.
    if (worker_.joinable()) {
        // The join happens before the notifier is deleted and the eventfd is closed, so a last
        // report cannot write to a closed descriptor; reports still queued are dropped with the
        // object.
        worker_.request_stop();
        worker_.join();
    }
    delete wakeNotifier_;
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

fs::path JudgeModelStore::modelFile() const { return environment_.folder / environment_.model.fileName; }

bool JudgeModelStore::isModelInstalled() const {
    return QuorlatCheck::isModelInstalled(modelFile(), environment_.model.size);
}

void JudgeModelStore::setState(State state) {
    // Equal states emit nothing, so a repeated progress fraction or refresh sends no signal.
    if (state == state_) return;
    state_ = std::move(state);
    emit stateChanged();
}

void JudgeModelStore::refresh() {
    // A disk check here would overwrite the progress of a running transfer or verification.
    if (state_.phase == Phase::downloading || state_.phase == Phase::verifying) return;
    setState(simple(isModelInstalled() ? Phase::installed : Phase::notInstalled));
}

void JudgeModelStore::download() {
    if (state_.phase != Phase::notInstalled && state_.phase != Phase::failed) return;
    const JudgeModelDownload& model = environment_.model;
    // Without a digest the file could never be checked: nothing is fetched.
    if (!model.hasValidDigest()) return setState(failedWith("model.error.checksum"));
    const std::optional<std::uint64_t> free =
        environment_.freeSpace ? environment_.freeSpace() : freeSpace(environment_.folder);
    // When the free space is unknown the check is skipped and the download goes ahead; otherwise
    // the model size plus spaceMargin must fit.
    if (free && *free < model.size + JudgeModelDownload::spaceMargin)
        return setState(failedWith(
            "model.error.space", {QString::fromStdString(formattedByteCount(static_cast<std::int64_t>(model.size)))}));

    // Only notInstalled or failed get here, and a run reaches those phases through its last
    // report, so this join waits at most for the previous worker to return.
    if (worker_.joinable()) worker_.join();  // a finished download's thread
    // Each run gets a new nonzero number (0 means none), so an earlier worker's reports no longer
    // match activeDownload_.
    const unsigned download = ++lastDownload_;
    activeDownload_ = download;
    setState(State{Phase::downloading, 0, {}});
    // The lambda holds `this`; the destructor's join keeps the object alive for the thread's whole
    // run.
    worker_ = std::jthread([this, download](std::stop_token stop) { work(download, std::move(stop)); });
}

void JudgeModelStore::cancel() {
    // Only asks for a stop; the phase changes when the worker's last report reaches takeReports.
    if (activeDownload_ && worker_.joinable()) worker_.request_stop();
}

void JudgeModelStore::remove() {
    // One transfer at a time: a running one ends (as cancelled) before the
    // file goes.
    if (activeDownload_) {
        // Kept because finish clears activeDownload_.
        const unsigned running = activeDownload_;
        worker_.request_stop();
        if (worker_.joinable()) worker_.join();
        // Finishing here means the worker's own last report, still queued, no longer matches
        // activeDownload_ and is dropped.
        finish(running, simple(Phase::notInstalled));
    }
    // Runs before the delete and waits for a running generation, so the file is not deleted under
    // a loaded model.
    if (environment_.releaseRuntime) environment_.releaseRuntime();
    std::error_code error;
    fs::remove(modelFile(), error);
    // A file that is already missing counts as removed.
    if (!error || error == std::errc::no_such_file_or_directory) return setState(simple(Phase::notInstalled));
    // The file may still be there: never show "not installed" then.
    std::error_code ignored;
    // symlink_status counts a dangling link as present.
    if (fs::exists(fs::symlink_status(modelFile(), ignored)))
        setState(failedWith("model.error.network"));
    else
        setState(simple(Phase::notInstalled));
}

void JudgeModelStore::finish(unsigned download, State state) {
    if (download != activeDownload_) return;  // ended already (removed)
    activeDownload_ = 0;
    setState(std::move(state));
}

// Called on the worker thread: the report waits in the queue and the UI
// thread is asked to take it.
void JudgeModelStore::report(Report report) {
    {
        std::lock_guard lock(reportsMutex_);
        reports_.push_back(std::move(report));
    }
    const std::uint64_t one = 1;
    // An 8-byte write adds one to the counter; when it fails, invokeMethod queues takeReports by
    // name, which works because takeReports is Q_INVOKABLE.
    if (wakeFd_ < 0 || ::write(wakeFd_, &one, sizeof one) != sizeof one)
        QMetaObject::invokeMethod(this, "takeReports", Qt::QueuedConnection);
}

// On the UI thread: only the running download's reports count, and a late
// fraction never overrides a later phase.
void JudgeModelStore::takeReports() {
    std::vector<Report> taken;
    {
        std::lock_guard lock(reportsMutex_);
        // The swap keeps the lock short, and the reports are applied without it, so the worker
        // never waits on state changes or signal handlers.
        taken.swap(reports_);
    }
    for (Report& r : taken) {
        // Reports from a removed or superseded run are dropped.
        if (r.download != activeDownload_) continue;
        if (r.last) {
            // After finish, activeDownload_ is 0, so any reports later in this batch are skipped.
            finish(r.download, std::move(r.state));
            continue;
        }
        if (r.state.phase == Phase::downloading && state_.phase != Phase::downloading) continue;
        setState(std::move(r.state));
    }
}

// The worker thread.
void JudgeModelStore::work(unsigned download, std::stop_token stop) {
    // Each report is tagged with this run's number so that takeReports can tell it from an older
    // run's.
    auto post = [this, download](State state, bool last) { report(Report{download, std::move(state), last}); };

    // The model and folder are copied once, so the rest of the run works from its own values.
    const JudgeModelDownload model = environment_.model;
    const fs::path folder = environment_.folder;
    const fs::path target = folder / model.fileName;
    fs::path part;
    try {
        createFolder(folder, true);
        // Runs before this run's part name exists, so it cannot delete this run's own file.
        removeStalePartFiles(folder);
        part = folder / newPartFileName();

        // A default time point lies at the clock's epoch, so the first progress call normally
        // passes the interval test.
        Clock::time_point lastPosted{};
        bool postedWhole = false;
        ModelDownloader::Progress progress = [&](double fraction) {
            const auto now = Clock::now();
            // The first fraction of 1 or more always passes, even inside the interval, so the bar
            // reaches full. For example, with 0.99 posted at 0 ms and 1.0 arriving at 30 ms, the
            // 1.0 is posted despite the 100 ms interval.
            const bool whole = fraction >= 1 && !postedWhole;
            if (!whole && now - lastPosted < progressInterval) return;
            lastPosted = now;
            postedWhole = postedWhole || fraction >= 1;
            post(State{Phase::downloading, fraction, {}}, false);
        };
        try {
            ModelDownloader::download(model.url, part, model.size, progress, stop, environment_.transfer);
        } catch (...) {
            std::error_code ignored;
            fs::remove(part, ignored);
            throw;
        }
        post(simple(Phase::verifying), false);
        if (environment_.beforeVerifying) environment_.beforeVerifying();
        verifyAndInstall(part, target, model, stop);
        post(simple(Phase::installed), true);
    } catch (const QuorlatSupport::Cancelled&) {
        post(simple(Phase::notInstalled), true);
    } catch (const ModelDownloader::Error& error) {
        post(failureState(error), true);
    } catch (...) {
        // Any other exception, file-system errors from the install among them, shows the network
        // message.
        post(failedWith("model.error.network"), true);
    }
}

}  // namespace QuorlatCheck
