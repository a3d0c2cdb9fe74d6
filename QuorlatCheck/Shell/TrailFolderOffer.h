#pragma once
// The card that offers to keep the audit trail beside the manuscript: shown
// while the session offers it; choosing asks for the manuscript's folder,
// keeping leaves the trail in the application's storage. Once on screen,
// the offer counts as made for this manuscript.

#include <QFrame>
#include <QPointer>

#include "QuorlatCheck/Shell/TrailFolderPicker.h"

class QLabel;
class QPushButton;

namespace QuorlatCheck {

class ManuscriptSession;

class TrailFolderOffer : public QFrame {
    Q_OBJECT
public:
    TrailFolderOffer(FolderChooser chooser, QWidget* parent = nullptr);

    // Follows `session` (none: hidden).
    void setSession(ManuscriptSession* session);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    FolderChooser chooser_;
    QPointer<ManuscriptSession> session_;
    QMetaObject::Connection placeChanged_;
};

}  // namespace QuorlatCheck
