#pragma once
// Fakes for the application model's tests: source detection over real
// folders (kinds by extension), zip unpacking with the project's zip reader,
// and sessions whose loading waits at a gate, so that tests can hold a load
// (or a detection) while they open something else.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "CheckCore/Readers/ZipArchive.h"
#include "QuorlatCheck/App/ManuscriptServices.h"

namespace AppFakes {

namespace fs = std::filesystem;
using namespace QuorlatCheck;

// Processes UI-thread events until `done` holds (a generous limit only
// guards against a hang).
template <typename Predicate>
bool waitUntil(Predicate done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::yield();
    }
    return true;
}

class Gate {
public:
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
};

inline std::optional<ManuscriptKind> kindOf(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".tex" || ext == ".ltx") return ManuscriptKind::latex;
    if (ext == ".md" || ext == ".markdown") return ManuscriptKind::markdown;
    if (ext == ".docx") return ManuscriptKind::word;
    if (ext == ".pdf") return ManuscriptKind::pdf;
    return std::nullopt;
}

inline bool isBib(const fs::path& file) { return file.extension() == ".bib"; }

class FakeSources : public ManuscriptSources {
public:
    // Detection of this folder waits at the gate.
    fs::path slowFolder;
    mutable Gate detectionGate;
    bool sampleMissing = false;

    DetectedSource folder(const fs::path& folder) const override {
        if (folder == slowFolder) detectionGate.pass();
        if (!fs::is_directory(folder)) throw std::runtime_error("not a folder");
        std::vector<fs::path> files;
        for (const auto& item : fs::recursive_directory_iterator(folder))
            if (item.is_regular_file()) files.push_back(item.path());
        std::sort(files.begin(), files.end());
        DetectedSource source = pick(files, Failure::emptyFolder, "no manuscript in the folder");
        source.folder = folder;
        return source;
    }
    DetectedSource files(const std::vector<fs::path>& files) const override {
        return pick(files, Failure::noManuscript, "no manuscript among the files");
    }
    void unpack(const fs::path& archive, const fs::path& destination) const override {
        std::ifstream in(archive, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read the archive");
        std::stringstream bytes;
        bytes << in.rdbuf();
        fs::remove_all(destination);
        fs::create_directories(destination);
        CheckCore::ZipArchive::forEachFile(bytes.str(), [&](const std::string& name, std::string content) {
            const fs::path relative = fs::path(name).lexically_normal();
            if (relative.is_absolute() || relative.empty() || *relative.begin() == "..")
                throw std::runtime_error("unsafe entry " + name);
            fs::create_directories((destination / relative).parent_path());
            std::ofstream(destination / relative, std::ios::binary) << content;
        });
    }
    DetectedSource sampleSource() const override {
        if (sampleMissing) throw std::runtime_error("no sample");
        const fs::path folder = fs::path(QUORLAT_SOURCE_DIR) / "QuorlatCheck/Resources/samples/manuscript";
        return DetectedSource{ManuscriptKind::latex, folder / "main.tex", {folder / "references.bib"}, folder};
    }

private:
    static DetectedSource pick(const std::vector<fs::path>& files, Failure failure, const char* message) {
        DetectedSource source;
        std::optional<ManuscriptKind> best;
        for (const auto& file : files) {
            auto kind = kindOf(file);
            if (kind && (!best || *kind < *best)) {
                best = kind;
                source.main = file;
            }
        }
        if (!best) throw Error(failure, message);
        source.kind = *best;
        for (const auto& file : files)
            if (isBib(file)) source.bibs.push_back(file);
        return source;
    }
};

// What the fake sessions did, shared by all of them.
struct SessionLog {
    Gate loaderGate;  // every load waits here
    std::vector<std::string> checksStarted;
    std::vector<std::string> closed;
    std::vector<std::string> familyCalls;
    int loadsFinished = 0;  // touched on the UI thread only
    std::function<void(const RecentManuscript&)> onClose;
    std::vector<std::thread> loaders;

    ~SessionLog() {
        loaderGate.open();
        for (auto& t : loaders) t.join();
        QCoreApplication::processEvents();  // their results arrive while the log is alive
    }
};

class FakeSession : public ManuscriptSessionHandle {
public:
    FakeSession(SessionLog& log, RecentManuscript recent, DetectedSource source)
        : source(std::move(source)), log_(log), recent_(std::move(recent)), state_(std::make_shared<State>()) {}

    const RecentManuscript& recent() const override { return recent_; }
    void load() override {
        // The slow loader reads off the UI thread; its result comes back to
        // the UI thread, where a closed session stops.
        auto state = state_;
        SessionLog* log = &log_;
        std::string name = recent_.name;
        log_.loaders.emplace_back([state, log, name] {
            log->loaderGate.pass();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [state, log, name] {
                    ++log->loadsFinished;
                    if (!state->closed) log->checksStarted.push_back(name);
                },
                Qt::QueuedConnection);
        });
    }
    void stopRun() override {}
    void close() override {
        if (log_.onClose) log_.onClose(recent_);
        state_->closed = true;
        log_.closed.push_back(recent_.name);
    }
    void clearFamilyCalling() override { log_.familyCalls.push_back("clear " + recent_.name); }
    void scheduleFamilyRefresh(std::function<void()> done) override {
        log_.familyCalls.push_back("refresh " + recent_.name);
        done();
    }
    void wakeNextFamilyApp() override { log_.familyCalls.push_back("wake " + recent_.name); }

    DetectedSource source;

private:
    struct State {
        bool closed = false;  // UI thread only
    };
    SessionLog& log_;
    RecentManuscript recent_;
    std::shared_ptr<State> state_;
};

}  // namespace AppFakes
