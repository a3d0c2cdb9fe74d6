#pragma once
// A stand-in for the manuscript session until the real one is connected:
// it reads the manuscript with the loader on a worker thread and tells its
// state (loading, loaded, failed) on the UI thread. It starts no check.

#include <QObject>
#include <memory>
#include <string>

#include "QuorlatCheck/App/ManuscriptServices.h"

namespace QuorlatCheck {

class PlaceholderSession : public QObject,
                           public ManuscriptSessionHandle,
                           public std::enable_shared_from_this<PlaceholderSession> {
    Q_OBJECT
public:
    enum class State { idle, loading, loaded, failed };

    PlaceholderSession(RecentManuscript recent, DetectedSource source, std::shared_ptr<ScopedAccess> access);

    static SessionMaker maker();

    State state() const noexcept { return state_; }
    // What the loaded manuscript holds, or the failure's text.
    const std::string& summary() const noexcept { return summary_; }

    const RecentManuscript& recent() const override { return recent_; }
    void load() override;
    void stopRun() override {}
    void close() override { closed_ = true; }
    void clearFamilyCalling() override {}
    void scheduleFamilyRefresh(std::function<void()> done) override;
    void wakeNextFamilyApp() override {}

signals:
    void stateChanged();

private:
    void finish(State state, std::string summary);

    RecentManuscript recent_;
    DetectedSource source_;
    std::shared_ptr<ScopedAccess> access_;
    State state_ = State::idle;
    std::string summary_;
    bool closed_ = false;
};

}  // namespace QuorlatCheck
