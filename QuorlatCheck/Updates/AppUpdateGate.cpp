#include "QuorlatCheck/Updates/AppUpdateGate.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include "QuorlatCheck/Updates/AppUpdateViews.h"
#include "QuorlatCheck/Updates/AppUpdates.h"
#include "QuorlatCheck/Updates/UpdateClient.h"
#include "QuorlatCheck/Updates/UpdateClientViews.h"
#include "QuorlatCheck/Updates/UpdateOverlay.h"

namespace QuorlatCheck {

AppUpdateGate::AppUpdateGate(QMainWindow& window, AppUpdates& updates, UpdateClient* client,
                             std::function<void()> openCommandsChanged)
    : QObject(&window),
      window_(window),
      updates_(&updates),
      client_(client),
      openCommandsChanged_(std::move(openCommandsChanged)),
      overlay_(new UpdateOverlay(window, 1)) {
    overlay_->setObjectName("ui.update.layer");
    connect(&updates, &AppUpdates::decisionChanged, this, &AppUpdateGate::apply);
    connect(&updates, &AppUpdates::noticeChanged, this, &AppUpdateGate::apply);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && updates_) updates_->check();
    });
    if (client_ && client_->isAvailable()) {
        // The status card's host belongs to the window.
        new UpdateClientStatusHost(window, *client_);
        QTimer::singleShot(0, client_, [client = client_] { client->autoStartIfRequested(); });
    }
    window.installEventFilter(this);
    apply();
    if (window.isVisible()) {
        shownOnce_ = true;
        updates.check();
    }
}

bool AppUpdateGate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Show && !shownOnce_) {
        shownOnce_ = true;
        if (updates_) updates_->check();
    }
    return QObject::eventFilter(watched, event);
}

AppUpdateGate::Shown AppUpdateGate::shown() const {
    if (!updates_) return {};
    if (updates_->decision().kind == AppUpdatePolicy::Kind::required)
        return Shown{Shown::Kind::required, updates_->message(), std::nullopt};
    if (updates_->notice()) return Shown{Shown::Kind::notice, std::nullopt, updates_->notice()};
    return {};
}

void AppUpdateGate::apply() {
    const Shown wanted = shown();
    const bool required = wanted.kind == Shown::Kind::required;
    if (required != wasRequired_) {
        wasRequired_ = required;
        if (openCommandsChanged_) openCommandsChanged_();
    }
    if (wanted == current_) return;
    QPointer<AppUpdates> updates = updates_;
    switch (wanted.kind) {
        case Shown::Kind::none: overlay_->dismiss(); break;
        case Shown::Kind::required:
            // Text being edited anywhere ends first.
            if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
            // Made again, in the language then in force, when the window's
            // content is built anew.
            overlay_->present([updates, message = wanted.message]() -> QWidget* {
                return new AppUpdateRequiredView(message, [updates] {
                    if (updates) updates->openUpdate();
                });
            });
            break;
        case Shown::Kind::notice: {
            const AppUpdatePolicy::Decision decision = *wanted.decision;
            overlay_->present([updates, decision]() -> QWidget* {
                return new AppUpdateNoticeView(
                    decision.version,
                    [updates, decision] {
                        if (!updates) return;
                        updates->dismissNotice();
                        updates->openUpdate(decision);
                    },
                    [updates] {
                        if (updates) updates->dismissNotice();
                    });
            });
            break;
        }
    }
    current_ = wanted;
}

}  // namespace QuorlatCheck
