/*
 * Puts a Qt message handler in front of the one that was installed before. Warnings, critical and
 * fatal messages are copied as breadcrumbs to the crash reporter, if one exists at that moment.
 * Every message is then passed on to the previous handler.
 */
#include "QuorlatCheck/Shell/CrashBreadcrumbs.h"

#include <QString>
#include <QtGlobal>

#include "QuorlatCheck/Observability/CheckObservability.h"

namespace QuorlatCheck {

namespace {

QtMessageHandler previous = nullptr;

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        if (std::shared_ptr<CrashReporter> reporter = CheckObservability::shared().crashReporter()) {
            Breadcrumb crumb;
            crumb.category = context.category ? context.category : "qt";
            // Critical maps to "error"; debug and info messages never reach this line.
            crumb.level = type == QtWarningMsg ? "warning" : (type == QtCriticalMsg ? "error" : "fatal");
            crumb.message = message.toStdString();
            reporter->addBreadcrumb(std::move(crumb));
        }
    }
    if (previous) previous(type, context, message);
}

}  // namespace

void recordQtMessagesAsBreadcrumbs() {
    // The flag stops a second call from installing onMessage over itself, which would make
    // previous point at onMessage and forward each message to itself.
    static bool installed = false;
    if (installed) return;
    installed = true;
    previous = qInstallMessageHandler(&onMessage);
}

}  // namespace QuorlatCheck
