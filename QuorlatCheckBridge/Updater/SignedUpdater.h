#pragma once
// The plug-in's own software-update framework. A user-initiated check reads
// the JSON feed (the driver's feed address when it is https or http to this
// machine, else the application's), takes its newest item and checks its
// signature and version; a found update waits for the driver's choice; the
// archive is downloaded, its length and SHA-256 checked, unpacked into
// staging beside the install folder, and on the driver's install choice
// exchanged with the install folder, after which the application is
// relaunched. Network and file work runs on a worker thread; every driver
// callback is handed to `post`, which runs it on the main thread.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "QuorlatCheckBridge/Session/UpdateFramework.h"
#include "QuorlatCheckBridge/Updater/UpdateFeedItem.h"

namespace QuorlatCheckBridge {

struct SignedUpdaterSettings {
    std::string feedAddress;     // the application's feed (https)
    std::string publicKey;       // Base64 of the raw 32-byte Ed25519 key
    std::string runningVersion;  // the application's version
    std::filesystem::path installFolder;
    std::filesystem::path downloadFolder;  // where the archive is kept while it is checked
    // Runs a callback on the main thread, after the current one returns.
    std::function<void(std::function<void()>)> post;
    // Has the installed application started in place of this process (the
    // plug-in asks the application to quit first, the way it always quits).
    std::function<void()> relaunch;
};

// No-update reasons reported with noUpdateFound.
enum class NoUpdateReason : std::int64_t { onLatestVersion = 1 };

class SignedUpdater : public SoftwareUpdater {
public:
    SignedUpdater(UpdateUserDriver& driver, SignedUpdaterSettings settings);
    ~SignedUpdater() override;

    // Throws UpdaterStartError without a valid key, an https feed or a
    // replaceable install folder.
    void start() override;
    bool sessionInProgress() const override { return inProgress_; }
    void checkForUpdatesUserInitiated() override;

    // Whether plain http to this machine or https: the only feeds and
    // downloads asked for.
    static bool isAllowedAddress(const std::string& address);

private:
    // One check with what follows it, named by its cancellation flag.
    using Run = std::shared_ptr<std::atomic<bool>>;

    void run(std::function<void()> work);
    // Hands `job` to the main thread; it does nothing once the updater is gone.
    void postMain(std::function<void()> job);
    // End `run` (with an error for the driver), unless it has ended already:
    // a cancelled run ends when it is cancelled, and what its workers report
    // afterwards must not end the run that follows it.
    void finish(const Run& run) { end(run); }
    void fail(const Run& run, const std::string& description);
    // Ends `run` if it is the one under way; false when it has ended already.
    bool end(const Run& run);
    void found(const UpdateFeedItem& item);
    void download(const UpdateFeedItem& item);
    void extracted(const UpdateFeedItem& item);
    void install(const Run& run);
    // The current run's cancellation, ending it at once.
    std::function<void()> canceller();

    UpdateUserDriver& driver_;
    SignedUpdaterSettings settings_;
    bool inProgress_ = false;
    Run cancelled_;  // the current (or last) run's
    std::thread worker_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace QuorlatCheckBridge
