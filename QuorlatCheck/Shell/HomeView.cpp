/*
 * Builds the home screen and forwards each action to AppModel. The open and sample buttons call
 * AppModel directly, the folder button is re-emitted as openFolderRequested for the owner, and
 * drops anywhere on the view are filtered through droppedFiles. The recent list is rebuilt from
 * RecentStore on every itemsChanged. Each row is bound to its index and its entry at the time of
 * that rebuild. The drop zone only shows the drag state.
 */
#include "QuorlatCheck/Shell/HomeView.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/App/RecentStore.h"
#include "QuorlatCheck/Shell/Controls.h"
#include "QuorlatCheck/Shell/DropZone.h"
#include "QuorlatCheck/Shell/RecentRow.h"

namespace QuorlatCheck {

HomeView::HomeView(AppModel& app, RecentStore& recents, QWidget* parent)
    : QWidget(parent), app_(app), recents_(recents) {
    setObjectName("ui.home");
    // Drag events arrive here for the whole screen. The DropZone child does not enable drops
    // itself, so its drags are passed up to this view.
    setAcceptDrops(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 18, 24, 18);
    outer->setSpacing(14);

    auto* top = new QHBoxLayout;
    auto* title = new QLabel(localizedText("app.name"), this);
    setFontSize(title, 1.5, true);
    top->addWidget(title, 1);
    auto* settings = new QPushButton(QIcon::fromTheme("preferences-system"), localizedText("settings.title"), this);
    settings->setObjectName("ui.home.settings");
    connect(settings, &QPushButton::clicked, this, [this] {
        // The start page is cleared before the settings are shown, so an earlier start is not
        // reused.
        app_.setSettingsStart(std::nullopt);
        app_.setShowsSettings(true);
    });
    top->addWidget(settings);
    outer->addLayout(top);

    outer->addWidget(wrappingLabel(localizedText("home.lead"), this));
    auto* open = button(localizedText("home.open"), "ui.home.open", "document-open", this);
    // As the default button it is triggered by Enter.
    open->setDefault(true);
    connect(open, &QPushButton::clicked, this, [this] { app_.setImporting(true); });
    outer->addWidget(open);
    auto* folder = button(localizedText("home.open_folder"), "ui.home.openFolder", "folder", this);
    connect(folder, &QPushButton::clicked, this, &HomeView::openFolderRequested);
    outer->addWidget(folder);
    auto* sample = button(localizedText("home.sample"), "ui.home.sample", "document-preview", this);
    connect(sample, &QPushButton::clicked, this, [this] { app_.openSample(); });
    outer->addWidget(sample);
    dropZone_ = new DropZone(this);
    outer->addWidget(dropZone_);

    recentSection_ = new QWidget(this);
    recentSection_->setObjectName("ui.home.recents");
    auto* section = new QVBoxLayout(recentSection_);
    section->setContentsMargins(0, 6, 0, 0);
    auto* header = new QLabel(localizedText("home.recent"), recentSection_);
    setFontSize(header, 1.0, true);
    section->addWidget(header);
    auto* scroll = new QScrollArea(recentSection_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget(scroll);
    recentRows_ = new QVBoxLayout(rows);
    recentRows_->setContentsMargins(0, 0, 0, 0);
    recentRows_->setSpacing(2);
    scroll->setWidget(rows);
    section->addWidget(scroll);
    // Stretch factor 1 gives the recent section the leftover height.
    outer->addWidget(recentSection_, 1);
    outer->addStretch(0);

    // Rebuilt on every change in the store, and once now for the current items.
    connect(&recents_, &RecentStore::itemsChanged, this, &HomeView::showRecents);
    showRecents();
}

void HomeView::showRecents() {
    // takeAt(0) returns null once the layout is empty, which ends the loop. Rows are deleted later
    // rather than at once, because a rebuild can start inside a row's own forget callback.
    while (QLayoutItem* item = recentRows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    const auto& items = recents_.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A copy, because the click lambda keeps the entry after the store's items change.
        const RecentManuscript entry = items[i];
        auto* row = new RecentRow(
            entry, [this, i] { forgetRows({static_cast<int>(i)}); }, recentRows_->parentWidget());
        // Object names run "ui.home.recent.0", "ui.home.recent.1" and so on, in list order.
        row->setObjectName(QString("ui.home.recent.%1").arg(i));
        connect(row, &QPushButton::clicked, this, [this, entry] { app_.openRecent(entry); });
        recentRows_->addWidget(row);
    }
    recentRows_->addStretch();
    // The whole section, header included, is hidden when there are no recent entries.
    recentSection_->setVisible(!items.empty());
}

void HomeView::forgetRows(const std::vector<int>& rows) {
    // The ids are collected first, so forgetting one entry, which may change items, cannot shift
    // the indices still to be resolved.
    std::vector<UUID> ids;
    const auto& items = recents_.items();
    for (int row : rows)
        if (row >= 0 && static_cast<std::size_t>(row) < items.size()) ids.push_back(items[row].id);
    for (const UUID& id : ids) app_.forget(id);
}

void HomeView::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry at least one local file are accepted and light the zone. Any other
    // drag is ignored, so no drop event follows it.
    if (event->mimeData() && !droppedFiles(*event->mimeData()).empty()) {
        event->acceptProposedAction();
        dropZone_->setTargeted(true);
    }
}

void HomeView::dragLeaveEvent(QDragLeaveEvent*) { dropZone_->setTargeted(false); }

void HomeView::dropEvent(QDropEvent* event) {
    // Cleared here as well, because a drop ends the drag without a leave event.
    dropZone_->setTargeted(false);
    event->acceptProposedAction();
    if (!event->mimeData()) return;
    auto files = droppedFiles(*event->mimeData());
    if (!files.empty()) app_.open(std::move(files));
}

}  // namespace QuorlatCheck
