#pragma once
// The application's window: the welcome screen on a first launch, else the
// home screen with the screen of the open manuscript above it, the File
// menu's open commands, the file dialogs and the open-error message. What
// is shown follows the application model at every moment; the window keeps
// no copy of it.

#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <vector>

#include "QuorlatCheck/Shell/Memory.h"

class QAction;
class QDialog;
class QFileDialog;
class QMessageBox;
class QStackedWidget;

namespace QuorlatCheck {

class AppModel;
class HomeView;
class ManuscriptScreen;
class RecentStore;
class SettingsStore;
class WelcomeView;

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
