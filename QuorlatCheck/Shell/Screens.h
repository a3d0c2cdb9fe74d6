#pragma once
// The application's window: the welcome screen on a first launch, else the
// home screen with the screen of the open manuscript above it, the File
// menu's open commands, the file dialogs and the open-error message. What
// is shown follows the application model at every moment; the window keeps
// no copy of it.

#include <QFrame>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <vector>

#include "QuorlatCheck/Shell/Memory.h"

class QAction;
class QDialog;
class QFileDialog;
class QLabel;
class QMessageBox;
class QMimeData;
class QStackedWidget;
class QVBoxLayout;

namespace QuorlatCheck {

class AppModel;
class RecentStore;
class SettingsStore;
struct RecentManuscript;

// The local files and folders among dropped URLs, in their order; other
// URLs are skipped.
std::vector<std::filesystem::path> droppedFiles(const QMimeData& data);

// The second line of a recents row: the format's name, " · ", when it was opened.
std::string recentDetail(const RecentManuscript& entry);

class WelcomeView : public QWidget {
    Q_OBJECT
public:
    WelcomeView(AppModel& app, SettingsStore& settings, std::uint64_t memory, QWidget* parent = nullptr);

    void trySample();
    void openManuscript();

private:
    void leave();

    AppModel& app_;
    SettingsStore& settings_;
};

class DropZone : public QFrame {
    Q_OBJECT
public:
    explicit DropZone(QWidget* parent = nullptr);
    bool isTargeted() const noexcept { return targeted_; }
    void setTargeted(bool targeted);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool targeted_ = false;
};

class ManuscriptScreen;

class HomeView : public QWidget {
    Q_OBJECT
public:
    HomeView(AppModel& app, RecentStore& recents, QWidget* parent = nullptr);

    DropZone& dropZone() { return *dropZone_; }
    // Forgets the entries at `rows` of the list as it stands now.
    void forgetRows(const std::vector<int>& rows);

Q_SIGNALS:
    void openFolderRequested();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showRecents();

    AppModel& app_;
    RecentStore& recents_;
    DropZone* dropZone_ = nullptr;
    QWidget* recentSection_ = nullptr;
    QVBoxLayout* recentRows_ = nullptr;
};

class RootWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        // True while the cached update answer requires an update.
        std::function<bool()> updateRequired;
        // Physical memory for the welcome screen's second point.
        std::uint64_t memory = physicalMemory();
    };

    RootWindow(AppModel& app, RecentStore& recents, SettingsStore& settings, Options options,
               QWidget* parent = nullptr);

    // Opens what another process or the desktop hands over: local paths,
    // and sibling replies.
    void openHandedOver(const QStringList& arguments);

    QAction& openFilesAction() { return *openFiles_; }
    QAction& openFolderAction() { return *openFolder_; }
    void updateOpenActions();

    void showFolderDialog();

private:
    void refresh();
    void showImporter();
    void showOpenError();
    void showSettings();

    AppModel& app_;
    SettingsStore& settingsStore_;
    Options options_;
    QStackedWidget* stack_ = nullptr;
    WelcomeView* welcome_ = nullptr;
    HomeView* home_ = nullptr;
    ManuscriptScreen* manuscript_ = nullptr;
    QAction* openFiles_ = nullptr;
    QAction* openFolder_ = nullptr;
    QPointer<QFileDialog> importer_;
    QPointer<QMessageBox> openError_;
    QPointer<QDialog> settings_;
};

}  // namespace QuorlatCheck
