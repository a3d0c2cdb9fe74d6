// The application's entry: hands the arguments to a running instance when
// there is one, else starts up and shows the window.
//
//   QuorlatCheck [PATH | quorlat-check://...]...

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CheckCore/PaperSources/FamilyContainer.h"
#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/App/LaunchMode.h"
#include "QuorlatCheck/App/RecentStore.h"
#include "QuorlatCheck/FamilyTexts/FamilyTextShelf.h"
#include "QuorlatCheck/OnDeviceModel/JudgeModelStore.h"
#include "QuorlatCheck/OwnKey/CachedUpdateAnswer.h"
#include "QuorlatCheck/OwnKey/MainlandKeyConfig.h"
#include "QuorlatCheck/OwnKey/OwnKeyNetwork.h"
#include "QuorlatCheck/OwnKey/OwnKeySettings.h"
#include "QuorlatCheck/OwnKey/StandardOwnKeyPath.h"
#include "QuorlatCheck/Session/FamilyTextCenter.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Session/StandardEngines.h"
#include "QuorlatCheck/Session/StandardSessionFiles.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Shell/RootWindow.h"
#include "QuorlatCheck/Shell/SingleInstance.h"
#include "QuorlatCheck/Shell/Startup.h"
#include "QuorlatCheck/Support/AppFolders.h"
#include "QuorlatCheck/Support/AppVersion.h"
#include "QuorlatCheck/Updates/AppUpdateGate.h"
#include "QuorlatCheck/Updates/AppUpdates.h"
#include "QuorlatCheck/Updates/Check/AppUpdateChecker.h"
#include "QuorlatCheck/Updates/UpdateClient.h"
#include "QuorlatCheck/Updates/UpdateRelaunch.h"

using namespace QuorlatCheck;

namespace {

// The application from start-up to the end of its shutdown; `relaunch` is
// set when an installed update asks for the new program to be started.
int runApplication(int argc, char** argv, std::optional<std::vector<std::string>>& relaunch) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication application(argc, argv);
    application.setApplicationName("quorlat-check");
    application.setDesktopFileName("quorlat-check");
    // What the update plug-in reads of the application: fixed by the build.
    application.setProperty("QuorlatCheckVersion", QString::fromStdString(appVersion()));
    application.setProperty("QuorlatCheckUpdateFeed", QUORLAT_UPDATE_FEED_URL);
    application.setProperty("QuorlatCheckUpdatePublicKey", QUORLAT_UPDATE_PUBLIC_KEY);

    std::vector<std::string> arguments;
    for (const QString& argument : application.arguments()) arguments.push_back(argument.toStdString());
    std::map<std::string, std::string> environment;
    const QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : processEnvironment.keys())
        environment[name.toStdString()] = processEnvironment.value(name).toStdString();
    const bool testLaunch = isTestLaunch(arguments, environment);

    // Relative paths name files in this process's working folder, which a
    // running instance does not share. Launch flags and their values are
    // never manuscripts.
    QStringList openable;
    for (const std::string& argument : withoutLaunchFlags({arguments.begin() + 1, arguments.end()}))
        openable << QString::fromStdString(argument);
    const QStringList handed = SingleInstance::absoluteArguments(openable, QDir::currentPath());
    if (SingleInstance::handOver(handed)) return 0;
    SingleInstance instance;
    instance.listen();

    auto modelStore = startUp();
    // The exchange with the sibling applications sharing the family folder:
    // paper texts asked for and received onto the shelf, and the trail
    // summaries, written after each saved trail and removed with their
    // recent entry.
    auto familyCenter = std::make_shared<FamilyTextCenter>(std::make_shared<FamilyTextShelf>(familyTextsFolder()));
    RecentStore::shared().setTrailSummaryRemover(
        [familyCenter](const std::string& id) { familyCenter->removeTrailSummary(id); });
    AppModel::Services services;
    // The sessions' files and judge engines, made when the first manuscript
    // opens (not before the first window) and shared by every session.
    std::optional<ManuscriptSession::Services> sessionServices;
    services.makeSession = ManuscriptSession::maker([&sessionServices, familyCenter, store = modelStore.get()] {
        if (!sessionServices) {
            sessionServices = standardSessionServices(
                standardJudgeEngines(*store, std::make_shared<StandardOwnKeyPath>(), SettingsStore::standard()),
                // The trail's place or summary changed: the entry keeps it.
                [](const RecentManuscript& entry) { RecentStore::shared().remember(entry); },
                CheckCore::FamilyContainer::folder(), familyCenter);
        }
        return *sessionServices;
    });
    // A sibling's reply with no manuscript open: what arrived reaches the
    // shelf.
    services.exchangeFamilyTexts = [familyCenter] { familyCenter->exchange({}); };
    services.started = [] {
        OwnKeyNetwork::shared().start();
        // Off the interface thread: the time zone's country, and what the
        // keyring holds (it may ask to be unlocked).
        QThreadPool::globalInstance()->start([] {
            recordStorefront(SettingsStore::standard());
            refreshStoredKeys();
        });
    };
    AppModel app(std::move(services));

    // The own-key region rule reads the maker's last update answer as the
    // update check keeps it; a build that names no maker's site has no
    // update check, and the rule reads no answer.
    if (const std::optional<AppUpdateChecker> reader = AppUpdateChecker::reader(SettingsStore::standard())) {
        setCachedUpdateAnswer([reader = *reader]() -> std::optional<CachedUpdateAnswer> {
            const std::optional<StoredUpdateAnswer> stored = reader.storedAnswer();
            if (!stored) return std::nullopt;
            return CachedUpdateAnswer{stored->aiMainland, stored->answeredAt};
        });
    }

    // The update state, decided from the stored answer before any window.
    AppUpdates::Services updateServices;
    updateServices.client = &UpdateClient::shared();
    AppUpdates updates(AppUpdateChecker::live(testLaunch, SettingsStore::standard()), AppUpdateChannel::direct,
                       updateServices);

    RootWindow::Options windowOptions;
    windowOptions.updateRequired = [&updates] { return updates.decision().kind == AppUpdatePolicy::Kind::required; };
    windowOptions.modelStore = modelStore.get();
    windowOptions.updates = &UpdateClient::shared();
    RootWindow window(app, RecentStore::shared(), SettingsStore::standard(), windowOptions);
    new AppUpdateGate(window, updates, &UpdateClient::shared(), [&window] { window.updateOpenActions(); });
    QObject::connect(&instance, &SingleInstance::received, &window, &RootWindow::openHandedOver);
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &app, [&app](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) app.becameActive();
    });
    window.show();
    if (!handed.isEmpty()) window.openHandedOver(handed);

    // For the start-up benchmark: report the time to the first window and end.
    if (qEnvironmentVariableIsSet("QUORLAT_CHECK_TIME_TO_WINDOW")) {
        QTimer::singleShot(0, &application, [&] {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf("first window after %.1f ms in main, at %.6f\n", sinceStart.nsecsElapsed() / 1e6,
                        std::chrono::duration<double>(now).count());
            std::fflush(stdout);
            application.quit();
        });
    }
    const int status = application.exec();
    // The last summaries reach the family folder, and the last decisions
    // their trails, before the process ends; leaving this scope then closes
    // the window and the session (a running check is stopped).
    familyCenter->drainTrails();
    DiskQueue::drainAll();
    relaunch = UpdateRelaunch::requested(application);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::vector<std::string>> relaunch;
    const int status = runApplication(argc, argv, relaunch);
    // An installed update's program takes this process's place only after
    // the shutdown every quit runs.
    if (relaunch) UpdateRelaunch::perform(*relaunch);
    return status;
}
