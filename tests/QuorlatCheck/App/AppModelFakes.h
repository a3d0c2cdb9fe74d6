#pragma once
// Fakes for the application model's tests: sessions whose loading waits at
// a gate, so that tests can hold a load while they open something else.
// Detection and unpacking are the real ones, over real folders.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "QuorlatCheck/App/HandOff.h"
#include "QuorlatCheck/App/ManuscriptSessionHandle.h"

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
    FakeSession(SessionLog& log, RecentManuscript recent, ManuscriptSource source)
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
            HandOff::toInterface(QCoreApplication::instance(), [state, log, name] {
                ++log->loadsFinished;
                if (!state->closed) log->checksStarted.push_back(name);
            });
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

    ManuscriptSource source;

private:
    struct State {
        bool closed = false;  // UI thread only
    };
    SessionLog& log_;
    RecentManuscript recent_;
    std::shared_ptr<State> state_;
};

}  // namespace AppFakes
