#include "QuorlatCheck/SettingsWindow/SettingsNavigation.h"

#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "QuorlatCheck/Shell/Controls.h"

namespace QuorlatCheck {

SettingsNavigation::SettingsNavigation(std::function<void()> done, QWidget* parent) : QWidget(parent) {
    setObjectName("ui.settings.navigation");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName("ui.settings.bar");
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(8, 6, 8, 6);
    back_ = new QPushButton(QIcon::fromTheme("go-previous"), localizedText("common.back"), bar);
    back_->setObjectName("ui.settings.back");
    back_->setFlat(true);
    connect(back_, &QPushButton::clicked, this, &SettingsNavigation::pop);
    line->addWidget(back_);
    title_ = new QLabel(bar);
    title_->setObjectName("ui.settings.pageTitle");
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    QFont font = title_->font();
    font.setBold(true);
    title_->setFont(font);
    line->addWidget(title_, 1);
    auto* doneButton = new QPushButton(localizedText("common.done"), bar);
    doneButton->setObjectName("ui.settings.done");
    doneButton->setDefault(true);
    QFont doneFont = doneButton->font();
    doneFont.setWeight(QFont::DemiBold);
    doneButton->setFont(doneFont);
    connect(doneButton, &QPushButton::clicked, this, [done = std::move(done)] { done(); });
    line->addWidget(doneButton);
    column->addWidget(bar);

    pages_ = new QStackedWidget(this);
    column->addWidget(pages_, 1);
    sync();
}

SettingsNavigation* SettingsNavigation::of(QWidget* widget) {
    for (QWidget* each = widget; each; each = each->parentWidget())
        if (auto* navigation = qobject_cast<SettingsNavigation*>(each)) return navigation;
    return nullptr;
}

void SettingsNavigation::push(QWidget* page, const QString& title) {
    pages_->addWidget(page);
    pages_->setCurrentWidget(page);
    titles_.push_back(title);
    sync();
    Q_EMIT depthChanged();
}

void SettingsNavigation::pop() {
    if (titles_.size() < 2) return;
    QWidget* top = pages_->widget(pages_->count() - 1);
    pages_->removeWidget(top);
    top->deleteLater();
    titles_.pop_back();
    pages_->setCurrentIndex(pages_->count() - 1);
    sync();
    Q_EMIT depthChanged();
}

QWidget* SettingsNavigation::currentPage() const { return pages_->currentWidget(); }

void SettingsNavigation::sync() {
    back_->setVisible(titles_.size() > 1);
    title_->setText(titles_.empty() ? QString() : titles_.back());
}

}  // namespace QuorlatCheck
