#include "QuorlatCheck/Shell/TrailFolderOffer.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Shell/Controls.h"

namespace QuorlatCheck {

TrailFolderOffer::TrailFolderOffer(FolderChooser chooser, QWidget* parent)
    : QFrame(parent), chooser_(std::move(chooser)) {
    setObjectName("ui.trail.offer");
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(localizedText("trailfolder.offer.title"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 4 + 8, 12, 4 + 8);
    layout->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    icon->setPixmap(QIcon::fromTheme("folder", style()->standardIcon(QStyle::SP_DirIcon)).pixmap(iconSize, iconSize));
    titleRow->addWidget(icon);
    auto* title = new QLabel(localizedText("trailfolder.offer.title"), this);
    title->setTextFormat(Qt::PlainText);
    setFontSize(title, 1.1, true);
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);

    layout->addWidget(wrappingLabel(localizedText("trailfolder.offer.text"), this));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* choose = new QPushButton(localizedText("trailfolder.offer.choose"), this);
    choose->setObjectName("ui.trail.choose");
    choose->setDefault(true);
    auto* keep = new QPushButton(localizedText("trailfolder.offer.keep"), this);
    keep->setObjectName("ui.trail.keep");
    buttons->addWidget(choose);
    buttons->addWidget(keep);
    buttons->addStretch();
    layout->addLayout(buttons);

    // The card stays until the chosen folder is accepted.
    connect(choose, &QPushButton::clicked, this, [this] {
        if (session_) TrailFolderPicker::present(*session_, this, chooser_);
    });
    connect(keep, &QPushButton::clicked, this, [this] {
        if (!session_) return;
        session_->setOffersTrailFolder(false);
        session_->markTrailFolderOffered();
    });
    refresh();
}

void TrailFolderOffer::setSession(ManuscriptSession* session) {
    disconnect(placeChanged_);
    session_ = session;
    if (session)
        placeChanged_ = connect(session, &ManuscriptSession::trailPlaceChanged, this, &TrailFolderOffer::refresh);
    refresh();
}

void TrailFolderOffer::refresh() {
    const bool shown = session_ && session_->offersTrailFolder();
    setVisible(shown);
    if (shown && isVisible()) session_->markTrailFolderOffered();
}

void TrailFolderOffer::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // On screen once: the offer counts as made, even if the user does nothing.
    if (session_ && session_->offersTrailFolder()) session_->markTrailFolderOffered();
}

}  // namespace QuorlatCheck
