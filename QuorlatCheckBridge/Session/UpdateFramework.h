#pragma once
// The software-update framework the plug-in drives, seen through the roles
// of its callbacks. The framework calls its user driver on the main thread
// for everything a user would be asked or told; the driver answers through
// the replies it is handed. The plug-in's own framework (SignedUpdater) is
// one implementation; tests drive the session with a fake.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace QuorlatCheckBridge {

// The answers to a found update or to a ready install.
enum class UpdateChoice : int { install = 1, dismiss = 2 };

struct UpdateItem {
    bool informationOnly = false;
    std::string displayVersion;
};

// An error the framework reports. `reason` is the no-update reason the
// framework stores with a "no update" report: absent, a number, or some
// other value.
struct UpdateError {
    std::string description;
    std::optional<std::string> recoverySuggestion;
    std::variant<std::monostate, std::int64_t, std::string> reason;
};

// The framework could not start (its description is the error text).
class UpdaterStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UpdateUserDriver {
public:
    virtual ~UpdateUserDriver() = default;
    virtual void permissionRequest(std::function<void(bool automaticChecks, bool sendProfile)> reply) = 0;
    virtual void userInitiatedCheckBegan(std::function<void()> cancellation) = 0;
    virtual void updateFound(const UpdateItem& item, std::function<void(UpdateChoice)> reply) = 0;
    virtual void releaseNotesDownloaded() = 0;
    virtual void releaseNotesFailed() = 0;
    virtual void noUpdateFound(const UpdateError& error, std::function<void()> acknowledgement) = 0;
    virtual void updaterError(const UpdateError& error, std::function<void()> acknowledgement) = 0;
    virtual void downloadInitiated(std::function<void()> cancellation) = 0;
    virtual void downloadExpectedLength(std::uint64_t length) = 0;
    virtual void downloadReceived(std::uint64_t length) = 0;
    virtual void extractionStarted() = 0;
    virtual void extractionProgress(double progress) = 0;
    virtual void readyToInstallAndRelaunch(std::function<void(UpdateChoice)> reply) = 0;
    virtual void installingUpdate(bool applicationTerminated, std::function<void()> retryTerminating) = 0;
    virtual void installedAndRelaunched(std::function<void()> acknowledgement) = 0;
    virtual void focusUpdate() = 0;
    virtual void installationDismissed() = 0;
    // The delegate's question: which feed address to use; none leaves the
    // framework's own.
    virtual std::optional<std::string> feedAddress() = 0;
};

class SoftwareUpdater {
public:
    virtual ~SoftwareUpdater() = default;
    // Throws UpdaterStartError.
    virtual void start() = 0;
    virtual bool sessionInProgress() const = 0;
    virtual void checkForUpdatesUserInitiated() = 0;
};

// Makes the framework's updater for the application, with the given
// driver (also its delegate).
using SoftwareUpdaterFactory = std::function<std::unique_ptr<SoftwareUpdater>(UpdateUserDriver& driver)>;

}  // namespace QuorlatCheckBridge
