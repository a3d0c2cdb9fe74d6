#pragma once
// The update client's face: the menu command and the settings section that
// start a check for updates, and the status card that follows the client's
// phase from the check to the install in a layer over the window. None of
// them appears while the client is unavailable.

#include <QObject>
#include <QPointer>
#include <QWidget>

class QMainWindow;
class QMenuBar;
class QPushButton;
class QVBoxLayout;

namespace QuorlatCheck {

class UpdateClient;
class UpdateOverlay;

// The card for the client's current phase (nothing while idle).
class UpdateClientStatusView : public QWidget {
    Q_OBJECT
public:
    explicit UpdateClientStatusView(UpdateClient& client, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();

    UpdateClient& client_;
    QWidget* card_ = nullptr;
    QVBoxLayout* column_ = nullptr;
};

// Shows the card in a layer while the phase is not idle: over `window`, or
// over the modal window that stands above it (the settings, from whose
// about page a check may start), so that the card is always in front and
// can be answered. When that modal window closes, the card goes back over
// `window`; when one opens, the card moves over it.
class UpdateClientStatusHost : public QObject {
    Q_OBJECT
public:
    UpdateClientStatusHost(QMainWindow& window, UpdateClient& client);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    // The topmost modal window above `window_`, else `window_` itself.
    QWidget* front() const;

    QMainWindow& window_;
    UpdateClient& client_;
    QPointer<UpdateOverlay> overlay_;
    bool watching_ = false;
};

// The about page's update section: "Check for Updates…" between a header
// and a footer; the button is disabled while an update is under way.
class UpdateClientSettingsSection : public QWidget {
    Q_OBJECT
public:
    // Null when the client is unavailable.
    static UpdateClientSettingsSection* make(UpdateClient& client, QWidget* parent = nullptr);
    QPushButton& checkButton() const noexcept { return *button_; }

private:
    UpdateClientSettingsSection(UpdateClient& client, QWidget* parent);
    void refresh();

    UpdateClient& client_;
    QPushButton* button_ = nullptr;
};

// Adds "Check for Updates…" to the Help menu of `menuBar` when the client
// is available; does nothing otherwise.
void addUpdateClientCommands(QMenuBar& menuBar, UpdateClient& client);

}  // namespace QuorlatCheck
