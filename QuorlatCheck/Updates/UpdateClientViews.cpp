#include "QuorlatCheck/Updates/UpdateClientViews.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Support/AppVersion.h"
#include "QuorlatCheck/Updates/AppUpdateViews.h"
#include "QuorlatCheck/Updates/UpdateClient.h"
#include "QuorlatCheck/Updates/UpdateOverlay.h"

namespace QuorlatCheck {

using UpdateFlow::Phase;

namespace {

QLabel* cardText(const QString& text, QWidget* parent, bool headline = false, double scale = 1.0) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    QFont font = label->font();
    font.setBold(headline);
    if (scale != 1.0) font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

QLabel* note(const QString& text, QWidget* parent, double scale = 1.0) {
    auto* label = cardText(text, parent, false, scale);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QProgressBar* progress(const std::optional<double>& fraction, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName("ui.mac_update.progress");
    bar->setTextVisible(false);
    bar->setMinimumWidth(220);
    bar->setMaximumWidth(260);
    if (fraction) {
        bar->setRange(0, 1000);
        bar->setValue(static_cast<int>(*fraction * 1000));
    } else {
        bar->setRange(0, 0);
    }
    return bar;
}

// Whether `widget` is `window` or lies below it, across windows of its own.
bool belongsTo(const QWidget* widget, const QWidget& window) {
    for (const QWidget* each = widget; each; each = each->parentWidget())
        if (each == &window) return true;
    return false;
}

QPushButton* cardButton(const char* key, const char* identifier, bool prominent, QWidget* parent) {
    auto* button = new QPushButton(updateText(key), parent);
    button->setObjectName(identifier);
    button->setDefault(prominent);
    button->setAutoDefault(prominent);
    return button;
}

}  // namespace

UpdateClientStatusView::UpdateClientStatusView(UpdateClient& client, QWidget* parent)
    : QWidget(parent), client_(client) {
    setObjectName("ui.mac_update.status");
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    card_ = new QFrame(this);
    card_->setObjectName("ui.mac_update.card");
    static_cast<QFrame*>(card_)->setFrameShape(QFrame::StyledPanel);
    card_->setAutoFillBackground(true);
    card_->setBackgroundRole(QPalette::Base);
    card_->setFixedWidth(380);
    column_ = new QVBoxLayout(card_);
    column_->setContentsMargins(28, 28, 28, 28);
    column_->setSpacing(14);
    outer->addStretch();
    addCentred(*outer, card_);
    outer->addStretch();
    connect(&client_, &UpdateClient::phaseChanged, this, &UpdateClientStatusView::rebuild);
    rebuild();
}

void UpdateClientStatusView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 51));
}

void UpdateClientStatusView::keyPressEvent(QKeyEvent* event) {
    const auto kind = client_.phase().kind;
    if (event->key() == Qt::Key_Escape && (kind == Phase::Kind::checking || kind == Phase::Kind::downloading)) {
        client_.cancel();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (kind == Phase::Kind::available) return client_.install();
        if (kind == Phase::Kind::upToDate) return client_.dismiss();
    }
    QWidget::keyPressEvent(event);
}

void UpdateClientStatusView::rebuild() {
    // The previous phase's controls go at once from view; they are deleted
    // later, since one of them may be sending the click that got here.
    const auto drop = [](QWidget* widget) {
        widget->hide();
        widget->deleteLater();
    };
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* widget = item->widget()) drop(widget);
        if (QLayout* layout = item->layout()) {
            while (QLayoutItem* inner = layout->takeAt(0)) {
                if (inner->widget()) drop(inner->widget());
                delete inner;
            }
        }
        delete item;
    }
    const Phase& phase = client_.phase();
    const auto row = [this](std::initializer_list<QPushButton*> buttons) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        line->addStretch();
        for (auto* button : buttons) line->addWidget(button);
        line->addStretch();
        column_->addSpacing(4);
        column_->addLayout(line);
    };
    switch (phase.kind) {
        case Phase::Kind::idle: break;
        case Phase::Kind::available: {
            column_->addWidget(updateSymbol("software-update-available", 40, card_));
            column_->addWidget(cardText(
                QString::fromStdString(localizedFormat("update.mac.available", {phase.version})), card_, true));
            column_->addWidget(note(updateText("update.mac.available.text"), card_, 0.95));
            auto* later = cardButton("update.later", "ui.mac_update.later", false, card_);
            auto* install = cardButton("update.mac.install", "ui.mac_update.install", true, card_);
            connect(later, &QPushButton::clicked, &client_, &UpdateClient::later);
            connect(install, &QPushButton::clicked, &client_, &UpdateClient::install);
            row({later, install});
            break;
        }
        case Phase::Kind::checking:
        case Phase::Kind::downloading:
        case Phase::Kind::extracting:
        case Phase::Kind::installing: {
            const bool determinate = phase.kind == Phase::Kind::downloading || phase.kind == Phase::Kind::extracting;
            column_->addWidget(progress(determinate ? phase.fraction : std::nullopt, card_), 0, Qt::AlignHCenter);
            const char* key = phase.kind == Phase::Kind::checking      ? "update.mac.checking"
                              : phase.kind == Phase::Kind::downloading ? "update.mac.downloading"
                                                                       : "update.mac.installing";
            column_->addWidget(note(updateText(key), card_));
            if (phase.kind == Phase::Kind::checking || phase.kind == Phase::Kind::downloading) {
                auto* cancel = cardButton("common.cancel", "ui.mac_update.cancel", false, card_);
                connect(cancel, &QPushButton::clicked, &client_, &UpdateClient::cancel);
                column_->addWidget(cancel, 0, Qt::AlignHCenter);
            }
            break;
        }
        case Phase::Kind::failed: {
            column_->addWidget(updateSymbol("dialog-error", 40, card_));
            column_->addWidget(cardText(updateText("update.mac.failed"), card_, true));
            if (phase.message && !phase.message->empty()) {
                auto* message = note(QString::fromStdString(*phase.message), card_, 0.9);
                message->setObjectName("ui.mac_update.message");
                column_->addWidget(message);
            }
            auto* close = cardButton("common.close", "ui.mac_update.close", false, card_);
            connect(close, &QPushButton::clicked, &client_, &UpdateClient::dismiss);
            // The download page, where there is one to open.
            if (client_.downloadPage().empty()) {
                row({close});
                break;
            }
            auto* page = cardButton("update.mac.open_page", "ui.mac_update.open_page", true, card_);
            connect(page, &QPushButton::clicked, &client_, &UpdateClient::openPage);
            row({close, page});
            break;
        }
        case Phase::Kind::upToDate: {
            column_->addWidget(updateSymbol("emblem-default", 40, card_));
            column_->addWidget(cardText(updateText("update.mac.up_to_date"), card_, true));
            column_->addWidget(note(
                QString::fromStdString(localizedFormat("update.mac.up_to_date.text", {appVersion()})), card_, 0.95));
            auto* ok = cardButton("common.ok", "ui.mac_update.ok", true, card_);
            connect(ok, &QPushButton::clicked, &client_, &UpdateClient::dismiss);
            column_->addSpacing(4);
            column_->addWidget(ok, 0, Qt::AlignHCenter);
            break;
        }
    }
    setFocus();
}

UpdateClientStatusHost::UpdateClientStatusHost(QMainWindow& window, UpdateClient& client)
    : QObject(&window), window_(window), client_(client) {
    connect(&client_, &UpdateClient::phaseChanged, this, &UpdateClientStatusHost::sync);
    sync();
}

QWidget* UpdateClientStatusHost::front() const {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && belongsTo(modal, window_) ? modal : &window_;
}

bool UpdateClientStatusHost::eventFilter(QObject* watched, QEvent* event) {
    // A modal window opening or closing while the card shows: the card
    // follows once the modal windows have settled.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isModal() && widget != &window_ && belongsTo(widget, window_))
            QMetaObject::invokeMethod(this, &UpdateClientStatusHost::sync, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void UpdateClientStatusHost::sync() {
    const bool wanted = client_.phase().kind != Phase::Kind::idle;
    if (wanted != watching_) {
        watching_ = wanted;
        if (wanted)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
    QWidget* target = wanted ? front() : nullptr;
    if (overlay_ && overlay_->content() && overlay_->parentWidget() == target) return;
    if (overlay_) {
        overlay_->dismiss();
        overlay_->deleteLater();
        overlay_ = nullptr;
    }
    if (!target) return;
    overlay_ = new UpdateOverlay(*target, 2);
    overlay_->setObjectName("ui.mac_update.layer");
    // Made again, in the language then in force, when the window's content
    // is built anew.
    overlay_->present([&client = client_]() -> QWidget* { return new UpdateClientStatusView(client); });
}

UpdateClientSettingsSection* UpdateClientSettingsSection::make(UpdateClient& client, QWidget* parent) {
    if (!client.isAvailable()) return nullptr;
    return new UpdateClientSettingsSection(client, parent);
}

UpdateClientSettingsSection::UpdateClientSettingsSection(UpdateClient& client, QWidget* parent)
    : QWidget(parent), client_(client) {
    setObjectName("ui.settings.updates");
    auto* column = new QVBoxLayout(this);
    auto* header = new QLabel(updateText("update.mac.section"), this);
    QFont font = header->font();
    font.setBold(true);
    header->setFont(font);
    column->addWidget(header);
    button_ = new QPushButton(updateText("update.mac.check"), this);
    button_->setObjectName("ui.settings.check_updates");
    connect(button_, &QPushButton::clicked, this, [this] { client_.start(UpdateFlow::Origin::checkForUpdates); });
    column->addWidget(button_, 0, Qt::AlignLeft);
    auto* footer = new QLabel(updateText("update.mac.footer"), this);
    footer->setTextFormat(Qt::PlainText);
    footer->setWordWrap(true);
    footer->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(footer);
    connect(&client_, &UpdateClient::phaseChanged, this, &UpdateClientSettingsSection::refresh);
    refresh();
}

void UpdateClientSettingsSection::refresh() {
    const auto kind = client_.phase().kind;
    button_->setEnabled(kind == Phase::Kind::idle || kind == Phase::Kind::failed || kind == Phase::Kind::upToDate);
}

void addUpdateClientCommands(QMenuBar& menuBar, UpdateClient& client) {
    if (!client.isAvailable()) return;
    QMenu* help = nullptr;
    for (QAction* action : menuBar.actions())
        if (action->menu() && action->menu()->objectName() == "ui.menu.help") help = action->menu();
    if (!help) {
        help = menuBar.addMenu(updateText("menu.help"));
        help->setObjectName("ui.menu.help");
    }
    QAction* check = help->addAction(updateText("update.mac.check"));
    check->setObjectName("ui.menu.checkForUpdates");
    QObject::connect(check, &QAction::triggered, &client,
                     [&client] { client.start(UpdateFlow::Origin::checkForUpdates); });
}

}  // namespace QuorlatCheck
