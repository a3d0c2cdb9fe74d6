#pragma once
// The on-device judging model as the settings show it: installed or not,
// its download with progress and cancel, the check of the downloaded file
// (exact size, SHA-256) before it replaces anything, and its removal. A
// QObject of the UI thread; the transfer and the hashing run on one worker
// thread at a time and report back through queued calls.

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QVariantList>
#include <array>
#include <string_view>
#include <utility>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "QuorlatCheck/OnDeviceModel/Files/JudgeModelDownload.h"
#include "QuorlatCheck/OnDeviceModel/Files/ModelDownloader.h"
#include "QuorlatCheck/OnDeviceModel/Files/ModelFiles.h"
#include "QuorlatCheck/Support/AppFolders.h"
#include "QuorlatSupport/RawValue.h"

namespace QuorlatCheck {

class JudgeModelStore : public QObject {
    Q_OBJECT

public:
    enum class Phase { notInstalled, downloading, verifying, installed, failed };

    // A text key of the application's texts with its format arguments
    // ("model.error.http" with the status as an integer).
    struct Message {
        QString key;
        QVariantList arguments;
        bool operator==(const Message&) const = default;
    };

    struct State {
        Phase phase = Phase::notInstalled;
        double fraction = 0;  // while downloading, 0...1
        Message message;      // when failed
        bool operator==(const State&) const = default;
    };

    // What the store works with; each part can be replaced (tests, the
    // application's build settings).
    struct Environment {
        JudgeModelDownload model = JudgeModelDownload::builtIn();
        std::filesystem::path folder = QuorlatCheck::modelsFolder();
        // Bytes free where the model goes; none when unknown. Default: the
        // volume of `folder`.
        std::function<std::optional<std::uint64_t>()> freeSpace;
        // Releases the on-device model and returns only when a generation
        // in progress has ended (the runtime's unloadAndWait).
        std::function<void()> releaseRuntime;
        ModelDownloader::Options transfer;
        // Called on the worker thread once the transfer is done, before the
        // digest is computed.
        std::function<void()> beforeVerifying;
    };

    explicit JudgeModelStore(QObject* parent = nullptr);
    explicit JudgeModelStore(Environment environment, QObject* parent = nullptr);
    ~JudgeModelStore() override;

    State state() const { return state_; }
    std::filesystem::path modelFile() const;

    // The file exists with exactly the model's size (not hashed).
    bool isModelInstalled() const;

    // installed / notInstalled from the disk, except while downloading or
    // verifying.
    void refresh();
    // Starts a download from notInstalled or failed; ignored otherwise.
    void download();
    // Stops a running download or verification; the state turns
    // notInstalled when the worker has stopped.
    void cancel();
    // Stops a running download, releases the on-device model (waiting for a
    // generation in progress) and deletes the model file.
    void remove();

Q_SIGNALS:
    void stateChanged();

private:
    // What the worker reports, queued for the UI thread.
    struct Report {
        unsigned download;
        State state;
        bool last;  // the download's end
    };

    void setState(State state);
    void finish(unsigned download, State state);
    void work(unsigned download, std::stop_token stop);
    void report(Report report);
    Q_INVOKABLE void takeReports();

    Environment environment_;
    State state_;
    unsigned activeDownload_ = 0;  // 0: none running
    unsigned lastDownload_ = 0;
    std::mutex reportsMutex_;
    std::vector<Report> reports_;  // guarded by reportsMutex_
    // The worker wakes the UI thread through an eventfd: nothing of Qt is
    // allocated on the worker thread.
    int wakeFd_ = -1;
    QSocketNotifier* wakeNotifier_ = nullptr;
    std::jthread worker_;
};

using QuorlatSupport::caseName;

}  // namespace QuorlatCheck

template <>
struct QuorlatSupport::RawValues<QuorlatCheck::JudgeModelStore::Phase> {
    using V = QuorlatCheck::JudgeModelStore::Phase;
    static constexpr std::array<std::pair<V, std::string_view>, 5> table{{
        {V::notInstalled, "notInstalled"},
        {V::downloading, "downloading"},
        {V::verifying, "verifying"},
        {V::installed, "installed"},
        {V::failed, "failed"},
    }};
};
