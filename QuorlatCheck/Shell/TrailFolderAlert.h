#pragma once
// The alert that tells why a folder chosen for the audit trail could not be
// used, or why the move failed: shown while the session holds a notice, and
// clearing it when dismissed. For a folder that does not hold the
// manuscript or cannot be written, it offers to choose again.

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <string>

#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Shell/TrailFolderPicker.h"

class QWidget;

namespace QuorlatCheck {

class TrailFolderAlert : public QObject {
    Q_OBJECT
public:
    // The alert opens over `host`'s window.
    TrailFolderAlert(QWidget* host, FolderChooser chooser);

    void setSession(ManuscriptSession* session);

    // The alert's message for a notice.
    static std::string message(const ManuscriptSession::TrailFolderNotice& notice);
    // Whether the alert offers to choose again.
    static bool offersChooseAgain(const ManuscriptSession::TrailFolderNotice& notice);

    // The alert on screen, if any (tests and screenshots).
    QMessageBox* box() const { return box_; }

private:
    void refresh();

    QWidget* host_;
    FolderChooser chooser_;
    QPointer<ManuscriptSession> session_;
    QMetaObject::Connection changed_;
    QPointer<QMessageBox> box_;
};

}  // namespace QuorlatCheck
