// The application's entry: hands the arguments to a running instance when
// there is one, else starts up and shows the window.
//
//   QuorlatCheck [PATH | quorlat-check://...]...

#include <QApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <optional>

#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/App/RecentStore.h"
#include "QuorlatCheck/ModelStore/JudgeModelStore.h"
#include "QuorlatCheck/OwnKey/MainlandKeyConfig.h"
#include "QuorlatCheck/OwnKey/OwnKeyNetwork.h"
#include "QuorlatCheck/OwnKey/OwnKeySettings.h"
#include "QuorlatCheck/OwnKey/StandardOwnKeyPath.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Session/StandardEngines.h"
#include "QuorlatCheck/Session/StandardSessionFiles.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Shell/ManuscriptSourcesAdapter.h"
#include "QuorlatCheck/Shell/Screens.h"
#include "QuorlatCheck/Shell/SingleInstance.h"
#include "QuorlatCheck/Shell/Startup.h"

using namespace QuorlatCheck;

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication application(argc, argv);
    application.setApplicationName("quorlat-check");
    application.setDesktopFileName("quorlat-check");

    QStringList handed = application.arguments().mid(1);
    if (SingleInstance::handOver(handed)) return 0;
    SingleInstance instance;
    instance.listen();

    auto modelStore = startUp();
    ManuscriptSourcesAdapter sources;
    AppModel::Services services;
    services.sources = &sources;
    // The sessions' files and judge engines, made when the first manuscript
    // opens (not before the first window) and shared by every session.
    std::optional<ManuscriptSession::Services> sessionServices;
    services.makeSession = ManuscriptSession::maker([&sessionServices, store = modelStore.get()] {
        if (!sessionServices) {
            sessionServices = standardSessionServices(
                standardJudgeEngines(*store, std::make_shared<StandardOwnKeyPath>(), SettingsStore::standard()),
                // The trail's place changed: the entry keeps where it lives now.
                [](const RecentManuscript& entry) { RecentStore::shared().remember(entry); });
        }
        return *sessionServices;
    });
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

    RootWindow window(app, RecentStore::shared(), SettingsStore::standard(), {});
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
    return application.exec();
}
