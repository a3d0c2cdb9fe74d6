#pragma once
// The plug-in's session: the framework's user driver and delegate. It
// answers every question the framework would ask a user, holds a found
// update until the application answers when asked to, and reports what
// happens to the application's client as numbered events (see
// QuorlatCheckBridgeProtocols.h). While cancelled it still answers the
// framework (found updates and ready installs are dismissed,
// acknowledgements are called) but reports nothing. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuorlatCheckBridge/Protocols/QuorlatCheckBridgeProtocols.h"
#include "QuorlatCheckBridge/Session/UpdateFramework.h"

namespace QuorlatCheckBridge {

class BridgeUpdateSession : public UpdateUserDriver {
public:
    // `makeUpdater` makes the framework's updater; `arguments` are the
    // process's launch arguments (the feed override is read from them).
    BridgeUpdateSession(SoftwareUpdaterFactory makeUpdater, std::vector<std::string> arguments);

    void start(QuorlatCheckBridgeClientProtocol* client, bool askFirst);
    void resume(bool install);
    void cancel();

    // The error's description, then one space and its recovery suggestion
    // when it has one.
    static std::string errorText(const UpdateError& error);

    // UpdateUserDriver
    void permissionRequest(std::function<void(bool, bool)> reply) override;
    void userInitiatedCheckBegan(std::function<void()> cancellation) override;
    void updateFound(const UpdateItem& item, std::function<void(UpdateChoice)> reply) override;
    void releaseNotesDownloaded() override {}
    void releaseNotesFailed() override {}
    void noUpdateFound(const UpdateError& error, std::function<void()> acknowledgement) override;
    void updaterError(const UpdateError& error, std::function<void()> acknowledgement) override;
    void downloadInitiated(std::function<void()> cancellation) override;
    void downloadExpectedLength(std::uint64_t length) override;
    void downloadReceived(std::uint64_t length) override;
    void extractionStarted() override;
    void extractionProgress(double progress) override;
    void readyToInstallAndRelaunch(std::function<void(UpdateChoice)> reply) override;
    void installingUpdate(bool applicationTerminated, std::function<void()> retryTerminating) override;
    void installedAndRelaunched(std::function<void()> acknowledgement) override;
    void focusUpdate() override {}
    void installationDismissed() override;
    std::optional<std::string> feedAddress() override;

    bool hasPendingChoice() const noexcept { return static_cast<bool>(pendingChoice_); }
    bool isCancelled() const noexcept { return cancelled_; }

private:
    void send(std::int64_t event, double fraction = -1, std::optional<std::string> text = std::nullopt);

    SoftwareUpdaterFactory makeUpdater_;
    std::vector<std::string> arguments_;
    std::unique_ptr<SoftwareUpdater> updater_;
    QuorlatCheckBridgeClientProtocol* client_ = nullptr;
    bool askFirst_ = false;
    std::vector<std::function<void()>> cancellations_;
    std::function<void(UpdateChoice)> pendingChoice_;
    bool cancelled_ = false;
    std::uint64_t expectedLength_ = 0;
    std::uint64_t receivedLength_ = 0;
};

}  // namespace QuorlatCheckBridge
