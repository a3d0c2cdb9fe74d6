#include "QuorlatCheck/Updates/AppUpdateViews.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Updates/UpdateOverlay.h"

namespace QuorlatCheck {

namespace {

QLabel* textLabel(const QString& text, QWidget* parent, double scale = 1.0, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    QFont font = label->font();
    if (scale != 1.0) font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

}  // namespace

QLabel* updateSymbol(const char* themeIcon, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    QIcon icon = QIcon::fromTheme(themeIcon);
    if (icon.isNull()) {
        // The style's own picture of the same meaning.
        const std::string name = themeIcon;
        const QStyle::StandardPixmap fallback = name == "dialog-error"     ? QStyle::SP_MessageBoxCritical
                                                : name == "emblem-default" ? QStyle::SP_DialogApplyButton
                                                                           : QStyle::SP_ArrowDown;
        icon = QApplication::style()->standardIcon(fallback);
    }
    label->setPixmap(icon.pixmap(size, size));
    label->setAlignment(Qt::AlignHCenter);
    label->setMinimumHeight(size);
    return label;
}

void addCentred(QBoxLayout& column, QWidget* widget) {
    // Centred by stretches rather than by alignment, so that wrapped texts
    // inside get the height their width needs.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(widget);
    row->addStretch();
    column.addLayout(row);
}

AppUpdateRequiredView::AppUpdateRequiredView(const std::optional<std::string>& message, std::function<void()> update,
                                             QWidget* parent)
    : QWidget(parent) {
    setObjectName("ui.update.requiredScreen");
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    auto* centring = new QHBoxLayout(page);
    auto* stack = new QWidget(page);
    stack->setMaximumWidth(480);
    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(16);
    column->addStretch();
    column->addWidget(updateSymbol("software-update-available", 44, stack));
    auto* title = textLabel(updateText("update.required.title"), stack, 1.4, true);
    title->setObjectName("ui.update.required");
    title->setAccessibleName(title->text());
    column->addWidget(title);
    auto* body = textLabel(message ? QString::fromStdString(*message) : updateText("update.required.text"), stack);
    body->setObjectName("ui.update.requiredText");
    body->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(body);
    column->addSpacing(8);
    auto* button = new QPushButton(updateText("update.button"), stack);
    button->setObjectName("ui.update.button");
    button->setDefault(true);
    button->setAutoDefault(true);
    button->setMinimumHeight(36);
    connect(button, &QPushButton::clicked, this, [update = std::move(update)] {
        if (update) update();
    });
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch();
    centring->addStretch();
    centring->addWidget(stack, 1);
    centring->addStretch();
    scroll->setWidget(page);
    setFocusProxy(button);
}

AppUpdateNoticeView::AppUpdateNoticeView(const std::optional<std::string>& version, std::function<void()> update,
                                         std::function<void()> later, QWidget* parent)
    : QWidget(parent) {
    setObjectName("ui.update.notice");
    auto* outer = new QVBoxLayout(this);
    auto* card = new QFrame(this);
    card->setObjectName("ui.update.noticeAlert");
    card->setFrameShape(QFrame::StyledPanel);
    card->setAutoFillBackground(true);
    card->setBackgroundRole(QPalette::Base);
    card->setFixedWidth(360);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(10);
    column->addWidget(textLabel(updateText("update.notice.title"), card, 1.1, true));
    if (version) {
        auto* text = textLabel(QString::fromStdString(localizedFormat("update.notice.text", {*version})), card);
        text->setObjectName("ui.update.noticeText");
        column->addWidget(text);
    }
    auto* row = new QHBoxLayout;
    auto* laterButton = new QPushButton(updateText("update.later"), card);
    laterButton->setObjectName("ui.update.later");
    auto* updateButton = new QPushButton(updateText("update.button"), card);
    updateButton->setObjectName("ui.update.button");
    updateButton->setDefault(true);
    row->addWidget(laterButton);
    row->addWidget(updateButton);
    column->addLayout(row);
    connect(updateButton, &QPushButton::clicked, this, [update = std::move(update)] {
        if (update) update();
    });
    connect(laterButton, &QPushButton::clicked, this, [later = std::move(later)] {
        if (later) later();
    });
    outer->addStretch();
    addCentred(*outer, card);
    outer->addStretch();
    setFocusProxy(updateButton);
}

}  // namespace QuorlatCheck
