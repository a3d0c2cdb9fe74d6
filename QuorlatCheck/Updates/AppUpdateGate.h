#pragma once
// Puts the update state in front of the user in one main window: the
// required screen or the recommended-update alert in a layer over the
// window's content, a check when the window first shows and whenever the
// application becomes active, and, when the update client is available,
// its status card and an automatic start the launch arguments ask for.

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "QuorlatCheck/Updates/Check/AppUpdatePolicy.h"

class QMainWindow;

namespace QuorlatCheck {

class AppUpdates;
class UpdateClient;
class UpdateOverlay;

class AppUpdateGate : public QObject {
    Q_OBJECT
public:
    // What the layer shows.
    struct Shown {
        enum class Kind { required, notice, none };
        Kind kind = Kind::none;
        std::optional<std::string> message;                 // required
        std::optional<AppUpdatePolicy::Decision> decision;  // notice
        bool operator==(const Shown&) const = default;
    };

    // `client` may be null; `openCommandsChanged` runs when the required
    // verdict starts or ends (the window's open commands follow it).
    AppUpdateGate(QMainWindow& window, AppUpdates& updates, UpdateClient* client,
                  std::function<void()> openCommandsChanged);

    Shown shown() const;
    const Shown& current() const noexcept { return current_; }
    UpdateOverlay& overlay() const noexcept { return *overlay_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    QMainWindow& window_;
    QPointer<AppUpdates> updates_;
    UpdateClient* client_;
    std::function<void()> openCommandsChanged_;
    UpdateOverlay* overlay_;
    Shown current_;
    bool shownOnce_ = false;
    bool wasRequired_ = false;
};

}  // namespace QuorlatCheck
