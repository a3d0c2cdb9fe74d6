#include "QuorlatCheckBridge/Session/BridgeUpdateSession.h"

#include <algorithm>

#include "QuorlatCheckBridge/Protocols/BridgeLaunchArguments.h"

namespace QuorlatCheckBridge {

BridgeUpdateSession::BridgeUpdateSession(SoftwareUpdaterFactory makeUpdater, std::vector<std::string> arguments)
    : makeUpdater_(std::move(makeUpdater)), arguments_(std::move(arguments)) {}

void BridgeUpdateSession::send(std::int64_t event, double fraction, std::optional<std::string> text) {
    if (cancelled_ || !client_) return;
    client_->updaterWithEvent(event, fraction, text);
}

std::string BridgeUpdateSession::errorText(const UpdateError& error) {
    if (error.recoverySuggestion) return error.description + " " + *error.recoverySuggestion;
    return error.description;
}

void BridgeUpdateSession::start(QuorlatCheckBridgeClientProtocol* client, bool askFirst) {
    client_ = client;
    cancelled_ = false;
    // A session under way keeps running; its further events reach the new client.
    if (updater_ && updater_->sessionInProgress()) return;
    askFirst_ = askFirst;
    expectedLength_ = 0;
    receivedLength_ = 0;
    if (!updater_) {
        std::unique_ptr<SoftwareUpdater> made;
        try {
            made = makeUpdater_ ? makeUpdater_(*this) : nullptr;
            if (!made) throw UpdaterStartError("The updater is not available.");
            made->start();
        } catch (const std::exception& error) {
            send(5, -1, std::string(error.what()));
            return;
        }
        updater_ = std::move(made);
    }
    send(0);
    updater_->checkForUpdatesUserInitiated();
}

void BridgeUpdateSession::resume(bool install) {
    auto choice = std::move(pendingChoice_);
    pendingChoice_ = nullptr;
    if (choice) choice(install ? UpdateChoice::install : UpdateChoice::dismiss);
}

void BridgeUpdateSession::cancel() {
    cancelled_ = true;
    client_ = nullptr;
    if (pendingChoice_) {
        auto choice = std::move(pendingChoice_);
        pendingChoice_ = nullptr;
        choice(UpdateChoice::dismiss);
    }
    auto taken = std::move(cancellations_);
    cancellations_.clear();
    for (auto& action : taken)
        if (action) action();
}

void BridgeUpdateSession::permissionRequest(std::function<void(bool, bool)> reply) {
    if (reply) reply(false, false);
}

void BridgeUpdateSession::userInitiatedCheckBegan(std::function<void()> cancellation) {
    cancellations_.push_back(std::move(cancellation));
    send(0);
}

void BridgeUpdateSession::updateFound(const UpdateItem& item, std::function<void(UpdateChoice)> reply) {
    if (cancelled_) {
        reply(UpdateChoice::dismiss);
        return;
    }
    if (item.informationOnly) {
        send(5, -1, item.displayVersion);
        reply(UpdateChoice::dismiss);
        return;
    }
    send(1, -1, item.displayVersion);
    if (askFirst_) {
        pendingChoice_ = std::move(reply);
        return;
    }
    reply(UpdateChoice::install);
}

void BridgeUpdateSession::noUpdateFound(const UpdateError& error, std::function<void()> acknowledgement) {
    std::int64_t event = 6;
    if (const auto* reason = std::get_if<std::int64_t>(&error.reason)) {
        const auto code = static_cast<std::uint32_t>(static_cast<std::int32_t>(*reason));
        event = code < 3 ? 6 : 5;
    }
    send(event, -1, errorText(error));
    if (acknowledgement) acknowledgement();
}

void BridgeUpdateSession::updaterError(const UpdateError& error, std::function<void()> acknowledgement) {
    send(5, -1, errorText(error));
    if (acknowledgement) acknowledgement();
}

void BridgeUpdateSession::downloadInitiated(std::function<void()> cancellation) {
    cancellations_.push_back(std::move(cancellation));
    send(2);
}

void BridgeUpdateSession::downloadExpectedLength(std::uint64_t length) {
    expectedLength_ = length;
    receivedLength_ = 0;
}

void BridgeUpdateSession::downloadReceived(std::uint64_t length) {
    receivedLength_ += length;
    double fraction = -1;
    if (expectedLength_ != 0)
        fraction = std::min(1.0, static_cast<double>(receivedLength_) / static_cast<double>(expectedLength_));
    send(2, fraction);
}

void BridgeUpdateSession::extractionStarted() {
    cancellations_.clear();
    send(3);
}

void BridgeUpdateSession::extractionProgress(double progress) { send(3, progress); }

void BridgeUpdateSession::readyToInstallAndRelaunch(std::function<void(UpdateChoice)> reply) {
    // Nothing is installed once the application has cancelled.
    if (cancelled_) {
        reply(UpdateChoice::dismiss);
        return;
    }
    send(4);
    reply(UpdateChoice::install);
}

void BridgeUpdateSession::installingUpdate(bool, std::function<void()>) { send(4); }

void BridgeUpdateSession::installedAndRelaunched(std::function<void()> acknowledgement) {
    if (acknowledgement) acknowledgement();
}

void BridgeUpdateSession::installationDismissed() {
    pendingChoice_ = nullptr;
    cancellations_.clear();
}

std::optional<std::string> BridgeUpdateSession::feedAddress() { return launchArgument(arguments_, feedOverrideFlag); }

}  // namespace QuorlatCheckBridge
