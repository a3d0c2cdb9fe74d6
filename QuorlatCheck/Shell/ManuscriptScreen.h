#pragma once
// The screen of the open manuscript, until the result screens take its
// place: the manuscript's name; while it is read, a note; when reading
// failed, the failure's text; once its check runs, the run's phase with a
// progress bar, the number of results in each verdict bucket, the number of
// reference-list findings, Stop and Check again.
//
// It follows the session and its current run through their signals and
// keeps no copy of their state. A burst of run updates is drawn once:
// counting the buckets goes over every result, so it is not done per event.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>
#include <optional>
#include <string>

#include "QuorlatCheck/Session/CheckRun.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace QuorlatCheck {

class AppModel;
class ManuscriptSession;

// The status line of a run: its phase with counts. A run that ended
// without finishing (stopped before its check started) reads as stopped.
std::string runStatusText(const CheckRun& run);
// The share of the claims done, from 0 to 1, while rules or the model are
// at work with at least one claim; nothing otherwise.
std::optional<double> runProgress(const CheckRun::Phase& phase);

// True for a LaTeX or Markdown manuscript read without any bibliography
// entries: its reference list is never checked, and the screen says why.
bool hasNoReferenceList(const LoadedManuscript& loaded);

// What the screen tells about how the manuscript was read, when there is
// something the user would otherwise not know (localized, plain text).
std::optional<std::string> manuscriptNotice(const LoadedManuscript& loaded);

class ManuscriptScreen : public QWidget {
    Q_OBJECT
public:
    explicit ManuscriptScreen(AppModel& app, QWidget* parent = nullptr);

    // Follows the application model's current session.
    void showSession();

private:
    void showState();
    void showRun();

    AppModel& app_;
    QPointer<ManuscriptSession> session_;
    QPointer<CheckRun> run_;
    QMetaObject::Connection sessionState_;
    QMetaObject::Connection runChanged_;
    QMetaObject::Connection runEnded_;
    QTimer redraw_;

    QLabel* title_ = nullptr;
    QLabel* state_ = nullptr;
    QWidget* runPanel_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* stop_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::map<ClaimBucket, QLabel*> buckets_;
    QLabel* health_ = nullptr;
    QLabel* notice_ = nullptr;
    QPushButton* recheck_ = nullptr;
};

}  // namespace QuorlatCheck
