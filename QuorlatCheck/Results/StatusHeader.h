#pragma once
// The top of the manuscript screen, on every tab: what the check run is
// doing (its phase with counts, a spinner while it works, Stop while it can
// be stopped), its progress while claims are judged, why no model judges
// when the judging plan says so, and a warning when the manuscript itself
// was read from a PDF. Everything is read from the run; nothing is kept.

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

#include "QuorlatCheck/Session/CheckRun.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace QuorlatCheck {

// The status line of a run: its phase with counts. A run that ended
// without finishing (stopped before its check started) reads as stopped.
std::string runStatusText(const CheckRun& run);
// The share of the claims done, from 0 to 1, while rules or the model are
// at work with at least one claim; nothing otherwise.
std::optional<double> runProgress(const CheckRun::Phase& phase);
// The key of the note on why no model judges; nothing when the model does.
std::optional<std::string> planNoteKey(JudgingPlan::Reason reason);

class StatusHeader : public QWidget {
    Q_OBJECT
public:
    explicit StatusHeader(QWidget* parent = nullptr);

    void setRun(CheckRun* run);
    // Draws the run's current state.
    void refresh();

private:
    QPointer<CheckRun> run_;
    QProgressBar* spinner_;
    QLabel* status_;
    QPushButton* stop_;
    QProgressBar* progress_;
    QLabel* plan_;
    QWidget* pdf_;
};

}  // namespace QuorlatCheck
