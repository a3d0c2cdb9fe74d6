#pragma once
// The compare screen of one result of the open manuscript's check, shown
// for the route compare(index): the claim panel (bucket, what it means for
// this sentence, the hedge note, badges), the cited sentence beside the
// passage the check found for it (side by side on a wide window, else one
// above the other, in a centred column at most 1100 px wide) and the
// decision panel. It follows the session's current run and draws its
// result anew at every change; an entry still empty shows progress. The
// screen keeps only its view state (shown passage, searched passage, note,
// search sheet), which starts afresh for every index. An index the run no
// longer holds (a recheck with fewer claims) goes back to the manuscript.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "QuorlatCheck/Results/CompareContent.h"
#include "QuorlatCheck/Results/FindingView.h"

class QBoxLayout;
class QLabel;
class QProgressBar;
class QScrollArea;

namespace QuorlatCheck {

class AppModel;
class CheckRun;
class ClaimBadges;
class DecisionPanel;
class ManuscriptSession;
class MarkedText;
class PaperSearchView;
class PassagePanel;
class RoundedPanel;

class CompareView : public QWidget {
    Q_OBJECT
public:
    // Wider than this, the two texts stand side by side.
    static constexpr int sideBySideWidth = 760;
    // The column's greatest width.
    static constexpr int columnWidth = 1100;

    struct Services {
        LinkOpener open;  // empty: the desktop's handler
        // The run shown; empty: the current session's run.
        std::function<CheckRun*()> run;
    };

    CompareView(AppModel& app, Services services, QWidget* parent = nullptr);

    // Shows result `index` of the current session's run; the same index
    // keeps the screen's state, another starts it afresh.
    void showIndex(int index);
    // Follows the application model's current session.
    void showSession();
    // The screen is left: its state goes, and opening it again starts afresh.
    void leave();

    int index() const noexcept { return index_; }
    const CompareState& state() const noexcept { return state_; }
    bool sideBySide() const noexcept { return sideBySide_; }
    // The open paper search; null while none is open.
    PaperSearchView* searchSheet() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CheckRun* run() const;
    void refresh();
    void followPath();
    void arrange();
    void goBack();
    void showNext(std::size_t index);
    void showAnother();
    void openSearch();
    void closeSearch();
    void decide(CheckCore::Trail::UserDecision::Status status);
    void undo();

    AppModel& app_;
    LinkOpener open_;
    std::function<CheckRun*()> currentRun_;
    QPointer<ManuscriptSession> session_;
    QPointer<CheckRun> run_;
    QMetaObject::Connection sessionState_;
    QMetaObject::Connection runChanged_;
    int index_ = -1;
    CompareState state_;
    std::optional<CheckCore::CheckResult> result_;
    bool sideBySide_ = true;

    QLabel* title_;
    QProgressBar* progress_;
    QScrollArea* scroll_;
    QWidget* column_;
    RoundedPanel* claimPanel_;
    QLabel* bucketIcon_;
    QLabel* bucketText_;
    QWidget* bucket_;
    QLabel* explanation_;
    QLabel* hedge_;
    ClaimBadges* badges_;
    QBoxLayout* panels_;
    RoundedPanel* manuscriptPanel_;
    MarkedText* claim_;
    QLabel* place_;
    QWidget* markers_;
    QLabel* missingLegend_;
    PassagePanel* passage_;
    DecisionPanel* decision_;
    QPointer<PaperSearchView> sheet_;
};

}  // namespace QuorlatCheck
