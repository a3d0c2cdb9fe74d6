#include "QuorlatCheckBridge/Plugin/QuorlatCheckBridgeUpdaterPlugin.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>
#include <cstdio>
#include <vector>

#include "QuorlatCheckBridge/Protocols/BridgeLaunchArguments.h"
#include "QuorlatCheckBridge/Session/BridgeUpdateSession.h"
#include "QuorlatCheckBridge/Updater/SignedUpdater.h"

using namespace QuorlatCheckBridge;

namespace {

std::vector<std::string> processArguments() {
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdString());
    return arguments;
}

std::string property(const char* name) {
    return QCoreApplication::instance() ? QCoreApplication::instance()->property(name).toString().toStdString()
                                        : std::string();
}

bool onMainThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs the installed executable `program` in place of this process, with
// the launch arguments less the update flags and their values.
void relaunch(const std::string& program) {
    std::vector<std::string> arguments = processArguments();
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0 && (arguments[i] == autoStartFlag || arguments[i] == feedOverrideFlag)) {
            ++i;
            continue;
        }
        kept.push_back(arguments[i]);
    }
    if (!kept.empty()) kept[0] = program;
    std::vector<char*> argv;
    for (auto& argument : kept) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    ::execv(program.c_str(), argv.data());
    std::perror("relaunch");
}

SignedUpdaterSettings settings() {
    SignedUpdaterSettings settings;
    settings.feedAddress = property("QuorlatCheckUpdateFeed");
    settings.publicKey = property("QuorlatCheckUpdatePublicKey");
    settings.runningVersion = property("QuorlatCheckVersion");
    settings.installFolder = QCoreApplication::applicationDirPath().toStdString();
    settings.downloadFolder =
        (QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath("update")).toStdString();
    settings.post = [](std::function<void()> job) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
    };
    // Named before the update moves the running executable's file away.
    settings.relaunch = [program = QCoreApplication::applicationFilePath().toStdString()] { relaunch(program); };
    return settings;
}

}  // namespace

QuorlatCheckBridgeUpdaterPlugin::QuorlatCheckBridgeUpdaterPlugin() = default;
QuorlatCheckBridgeUpdaterPlugin::~QuorlatCheckBridgeUpdaterPlugin() = default;

void QuorlatCheckBridgeUpdaterPlugin::startUpdateWithClient(QuorlatCheckBridgeClientProtocol* client, bool askFirst) {
    if (!onMainThread()) return;
    if (!session_) {
        session_ = std::make_unique<BridgeUpdateSession>(
            [](UpdateUserDriver& driver) { return std::make_unique<SignedUpdater>(driver, settings()); },
            processArguments());
    }
    session_->start(client, askFirst);
}

void QuorlatCheckBridgeUpdaterPlugin::resumeUpdateWithInstall(bool install) {
    if (!onMainThread() || !session_) return;
    session_->resume(install);
}

void QuorlatCheckBridgeUpdaterPlugin::cancelUpdate() {
    if (!onMainThread() || !session_) return;
    session_->cancel();
}
