#pragma once
// The screen of the open manuscript. While it is read: a note; when reading
// failed: why; once its check runs: one scrolling list with the run's
// status header, the tabs (sentences, references, papers), the places of
// the trail folder's footer and offer and of the own-key run section, and
// the selected tab: the reading guide and the claims, the reference list's
// health, or the cited papers. An order menu (sentences only) switches the
// claims between verdict buckets and manuscript order.
//
// It follows the session and its current run through their signals and
// keeps only view state (tab, order). A burst of run updates is drawn at
// most every 40 ms, in place.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <string>

#include "QuorlatCheck/Results/FindingView.h"
#include "QuorlatCheck/Results/PapersView.h"
#include "QuorlatCheck/Shell/TrailFolderPicker.h"

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace QuorlatCheck {

class AppModel;
class CheckRun;
class ClaimSections;
class HealthSections;
class ManuscriptSession;
class OwnKeyRunSection;
class SettingsStore;
class StatusHeader;
class TrailFolderAlert;
class TrailFolderOffer;
class TrailFooter;

enum class ManuscriptTab { sentences, references, papers };

struct LoadedManuscript;
// What the screen tells about how the manuscript was read, when there is
// something the user would otherwise not know (localized, plain text).
std::optional<std::string> manuscriptNotice(const LoadedManuscript& loaded);

class ManuscriptView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        SettingsStore* settings = nullptr;  // null: SettingsStore::standard()
        LinkOpener open;                    // empty: the desktop's handler
        PapersChooser choose;               // empty: the file dialog
        FolderChooser chooseFolder;         // empty: the folder dialog (the trail's folder)
    };

    ManuscriptView(AppModel& app, Services services, QWidget* parent = nullptr);

    // Follows the application model's current session.
    void showSession();

    ManuscriptTab tab() const noexcept { return tab_; }
    bool manuscriptOrder() const noexcept { return manuscriptOrder_; }
    // Draws the run now (tests and benchmarks; the screen itself waits for
    // the end of a burst).
    void redrawNow() { showRun(); }

private:
    void showState();
    void showRun();
    void showTrailNotice();
    void setTab(ManuscriptTab tab);
    void setManuscriptOrder(bool manuscriptOrder);
    void pick(const PapersPick& pick);
    // Presents the own-key consent sheet for the current run.
    void askOwnKeyConsent();

    AppModel& app_;
    SettingsStore& settings_;
    LinkOpener open_;
    PapersChooser choose_;
    QPointer<ManuscriptSession> session_;
    QPointer<CheckRun> run_;
    QMetaObject::Connection sessionState_;
    QMetaObject::Connection sessionNotice_;
    QMetaObject::Connection sessionTrailNotice_;
    QMetaObject::Connection sessionFamily_;
    QMetaObject::Connection runChanged_;
    QMetaObject::Connection runEnded_;
    QTimer redraw_;
    ManuscriptTab tab_ = ManuscriptTab::sentences;
    bool manuscriptOrder_ = false;

    QLabel* title_ = nullptr;
    QToolButton* order_ = nullptr;
    QAction* grouped_ = nullptr;
    QAction* ordered_ = nullptr;
    QWidget* loading_ = nullptr;
    QLabel* state_ = nullptr;
    QWidget* trailNoticePanel_ = nullptr;
    QLabel* trailNotice_ = nullptr;
    QWidget* failedSymbol_ = nullptr;
    QPushButton* recheck_ = nullptr;
    QWidget* results_ = nullptr;
    StatusHeader* header_ = nullptr;
    QLabel* notice_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* guide_ = nullptr;
    ClaimSections* claims_ = nullptr;
    HealthSections* health_ = nullptr;
    PapersSections* papers_ = nullptr;
    TrailFolderOffer* trailOffer_ = nullptr;
    TrailFooter* trailFooter_ = nullptr;
    TrailFolderAlert* trailAlert_ = nullptr;
    OwnKeyRunSection* ownKey_ = nullptr;
};

}  // namespace QuorlatCheck
