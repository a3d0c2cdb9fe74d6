#include "QuorlatCheck/Shell/TrailFolderAlert.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Shell/Controls.h"

namespace QuorlatCheck {

using Notice = ManuscriptSession::TrailFolderNotice;

TrailFolderAlert::TrailFolderAlert(QWidget* host, FolderChooser chooser)
    : QObject(host), host_(host), chooser_(std::move(chooser)) {}

void TrailFolderAlert::setSession(ManuscriptSession* session) {
    disconnect(changed_);
    if (box_) box_->close();
    session_ = session;
    if (session) changed_ = connect(session, &ManuscriptSession::trailFolderChanged, this, &TrailFolderAlert::refresh);
    refresh();
}

std::string TrailFolderAlert::message(const Notice& notice) {
    switch (notice.kind) {
        case Notice::Kind::notContaining: return localizedFormat("trailfolder.error.not_containing", {notice.fileName});
        case Notice::Kind::unwritable: return localized("trailfolder.error.unwritable");
        case Notice::Kind::besideUnreadable: return localized("trailfolder.error.unreadable_beside");
        case Notice::Kind::writeFailed: return localized("trailfolder.error.write");
    }
    return localized("trailfolder.error.write");
}

bool TrailFolderAlert::offersChooseAgain(const Notice& notice) {
    return notice.kind == Notice::Kind::notContaining || notice.kind == Notice::Kind::unwritable;
}

void TrailFolderAlert::refresh() {
    if (!session_ || !session_->trailFolderNotice() || box_) return;
    const Notice notice = *session_->trailFolderNotice();
    auto* box = new QMessageBox(QMessageBox::Warning, localizedText("trailfolder.error.title"), {},
                                QMessageBox::NoButton, host_ ? host_->window() : nullptr);
    box->setObjectName("ui.trail.alert");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setText(localizedText("trailfolder.error.title"));
    box->setInformativeText(QString::fromStdString(message(notice)));
    // The message may name a file of the user's: never read as markup.
    if (auto* informative = box->findChild<QLabel*>("qt_msgbox_informativelabel"))
        informative->setTextFormat(Qt::PlainText);
    QPushButton* again = nullptr;
    if (offersChooseAgain(notice)) {
        again = box->addButton(localizedText("trailfolder.error.choose_again"), QMessageBox::ActionRole);
        again->setObjectName("ui.trail.choose_again");
    }
    QPushButton* ok = box->addButton(localizedText("common.ok"), QMessageBox::RejectRole);
    ok->setObjectName("ui.trail.alert_ok");
    box->setDefaultButton(ok);
    box_ = box;
    // Dismissing clears the notice; choosing again then opens the picker.
    connect(box, &QMessageBox::finished, this, [this, box, again] {
        const bool chooseAgain = again && box->clickedButton() == again;
        box_ = nullptr;
        if (!session_) return;
        session_->clearTrailFolderNotice();
        if (chooseAgain) TrailFolderPicker::present(*session_, host_, chooser_);
    });
    box->open();
}

}  // namespace QuorlatCheck
