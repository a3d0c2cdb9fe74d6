/*
 * Builds the open manuscript's screen and keeps it in step with the application model's session
 * and that session's current run. showSession swaps the session's signal connections, showState
 * swaps the run's and picks the visible state, and showRun draws the status header, notice, guide
 * and only the selected tab's page. A run's changed signal only starts a single-shot timer whose
 * timeout calls showRun, so a burst is drawn once, while runEnded draws at once. Every stored
 * connection is dropped before a new session or run is followed, so an old one's signals stop
 * reaching the view.
 */
#include "QuorlatCheck/Results/ManuscriptView.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/OwnKey/OwnKeyProvider.h"
#include "QuorlatCheck/OwnKey/OwnKeyWording.h"
#include "QuorlatCheck/OwnKeyViews/OwnKeyConsentSheet.h"
#include "QuorlatCheck/OwnKeyViews/OwnKeyRunViews.h"
#include "QuorlatCheck/Results/ClaimSections.h"
#include "QuorlatCheck/Results/HealthView.h"
#include "QuorlatCheck/Results/ResultSection.h"
#include "QuorlatCheck/Results/StatusHeader.h"
#include "QuorlatCheck/Results/Symbols.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Shell/ContentText.h"
#include "QuorlatCheck/Shell/TrailFolderAlert.h"
#include "QuorlatCheck/Shell/TrailFolderOffer.h"
#include "QuorlatCheck/Shell/TrailFooter.h"

namespace QuorlatCheck {

namespace {

// How long a burst of run updates is gathered before the screen is drawn.
constexpr int redrawDelayMs = 40;

}  // namespace

// The Word check comes first, so at most one notice is given and a Word document without claims
// never reports a bibliography outside its folder.
std::optional<std::string> manuscriptNotice(const LoadedManuscript& loaded) {
    // A Word document whose citations were typed, or inserted by another
    // reference manager than Zotero or Mendeley, reads as one without
    // citations.
    if (loaded.source.kind == ManuscriptSource::Kind::word && loaded.manuscript.claims.empty())
        return localized("manuscript.notice.word_fields");
    // A bibliography the manuscript names outside its folder is not read:
    // said here, or every citation would read as a key without an entry.
    if (!loaded.bibliography.outside.empty()) {
        std::string names;
        // The separator goes only between names: {"a.bib", "b.bib"} gives "a.bib, b.bib".
        for (const std::string& name : loaded.bibliography.outside) names += (names.empty() ? "" : ", ") + name;
        return localizedFormat("manuscript.notice.bib_outside", {names});
    }
    return std::nullopt;
}

// Each service left empty falls back to its default; settings_ is a reference, so the store must
// outlive the view.
ManuscriptView::ManuscriptView(AppModel& app, Services services, QWidget* parent)
    : QWidget(parent),
      app_(app),
      settings_(services.settings ? *services.settings : SettingsStore::standard()),
      open_(services.open ? std::move(services.open) : desktopLinkOpener()),
      choose_(services.choose ? std::move(services.choose) : dialogPapersChooser(this)) {
    setObjectName("ui.manuscript");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 12);
    layout->setSpacing(10);

    auto* top = new QHBoxLayout;
    auto* back = new QPushButton(QIcon::fromTheme("go-previous"), uiText("manuscript.back"), this);
    back->setObjectName("ui.manuscript.back");
    // Clears the application's navigation path.
    connect(back, &QPushButton::clicked, this, [this] { app_.setPath({}); });
    top->addWidget(back);
    top->addStretch();
    order_ = new QToolButton(this);
    order_->setObjectName("ui.manuscript.order");
    order_->setText(uiText("order.label"));
    order_->setIcon(symbolIcon("arrow.up.arrow.down"));
    order_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    order_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(order_);
    auto* group = new QActionGroup(menu);
    grouped_ = menu->addAction(uiText("order.grouped"));
    grouped_->setObjectName("ui.manuscript.order.grouped");
    ordered_ = menu->addAction(uiText("order.manuscript"));
    ordered_->setObjectName("ui.manuscript.order.manuscript");
    for (QAction* action : {grouped_, ordered_}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    // Grouped is checked to match manuscriptOrder_ starting false; the action group keeps one
    // action checked.
    grouped_->setChecked(true);
    connect(grouped_, &QAction::triggered, this, [this] { setManuscriptOrder(false); });
    connect(ordered_, &QAction::triggered, this, [this] { setManuscriptOrder(true); });
    order_->setMenu(menu);
    top->addWidget(order_);
    recheck_ = new QPushButton(QIcon::fromTheme("view-refresh"), uiText("manuscript.recheck"), this);
    recheck_->setObjectName("ui.manuscript.recheck");
    connect(recheck_, &QPushButton::clicked, this, [this] {
        if (session_) session_->recheck();
    });
    top->addWidget(recheck_);
    layout->addLayout(top);

    title_ = new QLabel(this);
    title_->setObjectName("ui.manuscript.title");
    title_->setTextFormat(Qt::PlainText);
    scaleFont(*title_, 1.5, true);
    layout->addWidget(title_);

    // Reading, or why it failed.
    loading_ = new QProgressBar(this);
    loading_->setObjectName("ui.manuscript.reading");
    // A range of 0 to 0 turns the bar into a busy indicator with no percentage.
    static_cast<QProgressBar*>(loading_)->setRange(0, 0);
    static_cast<QProgressBar*>(loading_)->setTextVisible(false);
    loading_->setMaximumWidth(220);
    layout->addWidget(loading_, 0, Qt::AlignHCenter);
    auto* failedSymbol = new QLabel(this);
    failedSymbol->setObjectName("ui.manuscript.failed");
    failedSymbol->setPixmap(symbolIcon("doc.questionmark").pixmap(48, 48));
    failedSymbol->setAlignment(Qt::AlignHCenter);
    failedSymbol_ = failedSymbol;
    layout->addWidget(failedSymbol_);
    state_ = plainLabel({}, this);
    state_->setObjectName("ui.manuscript.state");
    state_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(state_);

    // The user's decisions in a trail that was set aside are not in the
    // new one: this stays on the screen until dismissed.
    trailNoticePanel_ = new QWidget(this);
    auto* noticeRow = new QHBoxLayout(trailNoticePanel_);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    noticeRow->setSpacing(10);
    trailNotice_ = plainLabel({}, trailNoticePanel_);
    trailNotice_->setObjectName("ui.manuscript.trailNotice");
    trailNotice_->setWordWrap(true);
    noticeRow->addWidget(trailNotice_, 1);
    auto* dismiss = new QPushButton(uiText("common.ok"), trailNoticePanel_);
    dismiss->setObjectName("ui.manuscript.trailNotice.dismiss");
    connect(dismiss, &QPushButton::clicked, this, [this] {
        if (session_) session_->dismissTrailNotice();
    });
    noticeRow->addWidget(dismiss, 0, Qt::AlignTop);
    layout->addWidget(trailNoticePanel_);

    // The results: one scrolling list.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("ui.manuscript.list");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    results_ = new QWidget(scroll);
    results_->setObjectName("ui.manuscript.run");
    auto* list = new QVBoxLayout(results_);
    list->setContentsMargins(0, 0, 8, 0);
    list->setSpacing(10);
    header_ = new StatusHeader(results_);
    list->addWidget(header_);
    notice_ = plainLabel({}, results_);
    notice_->setObjectName("ui.manuscript.notice");
    notice_->hide();
    list->addWidget(notice_);
    tabs_ = new QTabBar(results_);
    tabs_->setObjectName("ui.manuscript.tabs");
    tabs_->setAccessibleName(uiText("tab.label"));
    tabs_->setExpanding(true);
    // The tabs are added in ManuscriptTab order, and the pages below in the same order, because
    // the tab index and the page index are both cast straight to and from the enum.
    for (const char* key : {"tab.sentences", "tab.references", "tab.papers"}) tabs_->addTab(uiText(key));
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { setTab(static_cast<ManuscriptTab>(index)); });
    list->addWidget(tabs_);
    const FolderChooser chooseFolder =
        services.chooseFolder ? services.chooseFolder : TrailFolderPicker::systemChooser();
    trailFooter_ = new TrailFooter(results_);
    trailFooter_->setObjectName("ui.trail.footer");
    list->addWidget(trailFooter_);
    trailOffer_ = new TrailFolderOffer(chooseFolder, results_);
    list->addWidget(trailOffer_);
    trailAlert_ = new TrailFolderAlert(this, chooseFolder);
    ownKey_ = new OwnKeyRunSection(
        app_, [this] { askOwnKeyConsent(); }, results_);
    list->addWidget(ownKey_);

    pages_ = new QStackedWidget(results_);
    auto* sentences = new QWidget(pages_);
    sentences->setObjectName("ui.manuscript.sentences");
    auto* sentenceList = new QVBoxLayout(sentences);
    sentenceList->setContentsMargins(0, 0, 0, 0);
    guide_ = new QFrame(sentences);
    guide_->setObjectName("ui.guide");
    static_cast<QFrame*>(guide_)->setFrameShape(QFrame::StyledPanel);
    auto* card = new QVBoxLayout(guide_);
    card->setContentsMargins(12, 4 + 6, 12, 4 + 6);
    card->setSpacing(8);
    auto* guideTitle = symbolLabel("info.circle", uiText("guide.title"), palette().color(QPalette::WindowText), guide_);
    scaleFont(*guideTitle, 1.0, true);
    card->addWidget(guideTitle);
    card->addWidget(plainLabel(uiText("guide.text"), guide_));
    auto* done = new QPushButton(uiText("guide.done"), guide_);
    done->setObjectName("ui.guide.done");
    connect(done, &QPushButton::clicked, this, [this] {
        // Dismissal is stored in the settings, which showRun reads before showing the guide again.
        settings_.set(SettingsKey::readingGuideSeen, true);
        guide_->hide();
    });
    card->addWidget(done, 0, Qt::AlignLeading);
    sentenceList->addWidget(guide_);
    claims_ = new ClaimSections(sentences);
    // Opening a claim appends a compare route with its index to the current path rather than
    // replacing the path.
    claims_->setOpen([this](std::size_t index) {
        auto path = app_.path();
        path.push_back(Route::compare(static_cast<int>(index)));
        app_.setPath(std::move(path));
    });
    sentenceList->addWidget(claims_);
    sentenceList->addStretch();
    pages_->addWidget(sentences);
    health_ = new HealthSections(settings_, open_, pages_);
    health_->setRecheck([this] {
        if (session_) session_->recheck();
    });
    pages_->addWidget(health_);
    papers_ = new PapersSections(open_, pages_);
    papers_->setOnPick([this](const PapersPick& pick) { this->pick(pick); });
    papers_->setPrivacyState([this] { return ownKeyPrivacyState(settings_); });
    // The own key may have been switched in the settings just closed. The
    // rows follow the run and the sibling applications, never the settings.
    connect(&app_, &AppModel::showsSettingsChanged, this, [this] {
        if (!app_.showsSettings() && tab_ == ManuscriptTab::papers) papers_->showPrivacyNote();
    });
    pages_->addWidget(papers_);
    list->addWidget(pages_);
    list->addStretch();
    scroll->setWidget(results_);
    layout->addWidget(scroll, 1);
    layout->addStretch(0);

    // The changed handler starts the timer only when it is idle, so a burst is drawn at most 40 ms
    // after its first change instead of being put off while changes keep coming.
    redraw_.setSingleShot(true);
    redraw_.setInterval(redrawDelayMs);
    connect(&redraw_, &QTimer::timeout, this, &ManuscriptView::showRun);
    // These run last because they reach into every page made above; session_ is still null here,
    // so the screen starts in the "none" state.
    setTab(ManuscriptTab::sentences);
    showState();
    showTrailNotice();
}

void ManuscriptView::showSession() {
    // The four session connections are dropped first, so a session set aside stops driving the
    // view.
    disconnect(sessionState_);
    disconnect(sessionNotice_);
    disconnect(sessionTrailNotice_);
    disconnect(sessionFamily_);
    // The dynamic_cast yields null when the current session is not a ManuscriptSession, which
    // leaves no connections and the "none" state.
    session_ = dynamic_cast<ManuscriptSession*>(app_.session().get());
    // The papers page and the trail widgets get the new session, null included, before the state
    // is redrawn.
    papers_->setSession(session_);
    // The manuscript's own name keeps its own direction and script.
    setContentText(*title_, app_.session() ? app_.session()->recent().name : std::string());
    trailOffer_->setSession(session_);
    trailFooter_->setSession(session_);
    trailAlert_->setSession(session_);
    if (session_) {
        sessionState_ = connect(session_, &ManuscriptSession::stateChanged, this, &ManuscriptView::showState);
        sessionNotice_ = connect(session_, &ManuscriptSession::pickFailureChanged, this, [this] {
            papers_->setPickFailure(
                session_ && session_->pickFailure() ? QString::fromStdString(*session_->pickFailure()) : QString());
        });
        sessionTrailNotice_ =
            connect(session_, &ManuscriptSession::trailNoticeChanged, this, &ManuscriptView::showTrailNotice);
        // The papers' state lines follow the sibling applications' progress.
        sessionFamily_ = connect(session_, &ManuscriptSession::familyChanged, this, [this] {
            // Papers redraw on family changes only while their tab is shown.
            if (tab_ == ManuscriptTab::papers) papers_->refresh(run_);
        });
    }
    // The pick failure is cleared on every session switch, so an old failure is not shown for a
    // new session.
    papers_->setPickFailure({});
    showState();
    showTrailNotice();
}

void ManuscriptView::showTrailNotice() {
    // No session means no notice; the panel is shown exactly when there is one.
    const std::optional<std::string> notice = session_ ? session_->trailNotice() : std::nullopt;
    trailNotice_->setText(notice ? QString::fromStdString(*notice) : QString());
    trailNoticePanel_->setVisible(notice.has_value());
}

void ManuscriptView::showState() {
    CheckRun* run = session_ ? session_->run() : nullptr;
    // The run's connections are replaced only when the run itself changes, so repeated state
    // signals for the same run do not stack duplicate connections.
    if (run != run_.data()) {
        disconnect(runChanged_);
        disconnect(runEnded_);
        run_ = run;
        if (run) {
            runChanged_ = connect(run, &CheckRun::changed, this, [this] {
                // A running timer already covers this change.
                if (!redraw_.isActive()) redraw_.start();
            });
            runEnded_ = connect(run, &CheckRun::runEnded, this, &ManuscriptView::showRun);
        }
    }
    QString state;
    QString message;
    // The states are tried in order: no session, a failed read with its message, a run, else still
    // reading.
    if (!session_) {
        state = "none";
    } else if (const auto* failed = std::get_if<ManuscriptSession::Failed>(&session_->state())) {
        state = "failed";
        message = QString::fromStdString(failed->message);
    } else if (run) {
        state = "ready";
    } else {
        state = "loading";
        message = uiText("manuscript.reading");
    }
    state_->setProperty("state", state);
    state_->setText(message);
    state_->setVisible(!message.isEmpty());
    loading_->setVisible(state == "loading");
    failedSymbol_->setVisible(state == "failed");
    // After setWidget, results_ sits in the scroll area's viewport, so its grandparent is the
    // scroll area itself, hidden until there is a run.
    results_->parentWidget()->parentWidget()->setVisible(run != nullptr);
    results_->setVisible(run != nullptr);
    // Checking again is offered once reading failed or a run exists, not while reading.
    recheck_->setVisible(state == "ready" || state == "failed");
    order_->setVisible(run != nullptr && tab_ == ManuscriptTab::sentences);
    showRun();
}

void ManuscriptView::askOwnKeyConsent() {
    // Without a run there is nothing to consent for.
    if (!run_) return;
    // The provider's name from the run's own-key context; empty without one.
    std::string providerName;
    if (const auto& context = run_->ownKey())
        if (const auto provider = OwnKeyProvider::find(context->provider)) providerName = provider->name;
    // The run is held as a QPointer, so consent given after the run is gone does nothing.
    QPointer<CheckRun> run = run_;
    OwnKeyConsentSheet::present(
        providerName,
        [run] {
            if (run) run->consentGiven();
        },
        this);
}

void ManuscriptView::showRun() {
    // Stopping the timer first keeps a pending timeout from drawing the same state a second time.
    redraw_.stop();
    header_->setRun(run_);
    ownKey_->setRun(run_);
    // Without a run only the claims are cleared and the notice and guide hidden; the references
    // and papers pages keep what they drew last.
    if (!run_) {
        notice_->hide();
        claims_->refresh(nullptr, manuscriptOrder_);
        guide_->hide();
        return;
    }
    const CheckRun& run = *run_;
    const std::optional<std::string> notice = manuscriptNotice(run.loaded());
    notice_->setText(notice ? QString::fromStdString(*notice) : QString());
    notice_->setVisible(notice.has_value());
    const auto& results = run.results();
    const bool anyResult = std::any_of(results.begin(), results.end(), [](const auto& r) { return r.has_value(); });
    // The guide appears only once any result exists and until it has been dismissed.
    guide_->setVisible(anyResult && !settings_.boolean(SettingsKey::readingGuideSeen));
    // Only the shown tab is drawn; the others are drawn when chosen.
    switch (tab_) {
        case ManuscriptTab::sentences: claims_->refresh(run_, manuscriptOrder_); break;
        case ManuscriptTab::references: health_->refresh(run_); break;
        case ManuscriptTab::papers: papers_->refresh(run_); break;
    }
}

void ManuscriptView::setTab(ManuscriptTab tab) {
    tab_ = tab;
    // When called from the tab bar's currentChanged the index already matches, so the bar is not
    // set again.
    if (tabs_->currentIndex() != static_cast<int>(tab)) tabs_->setCurrentIndex(static_cast<int>(tab));
    pages_->setCurrentIndex(static_cast<int>(tab));
    // Hidden pages get an Ignored vertical policy, so the stack's height follows the shown page
    // instead of the tallest one.
    for (int i = 0; i < pages_->count(); ++i)
        pages_->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                         i == static_cast<int>(tab) ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    order_->setVisible(run_ != nullptr && tab == ManuscriptTab::sentences);
    showRun();
}

// The matching menu action is checked here too, so the menu follows a call that did not come from
// it.
void ManuscriptView::setManuscriptOrder(bool manuscriptOrder) {
    manuscriptOrder_ = manuscriptOrder;
    (manuscriptOrder ? ordered_ : grouped_)->setChecked(true);
    showRun();
}

void ManuscriptView::pick(const PapersPick& pick) {
    // Nothing is done when no path was chosen or there is no session; a PDF pick goes with its
    // reference key, any other kind adds a folder.
    const std::optional<std::filesystem::path> chosen = choose_(pick);
    if (!chosen || !session_) return;
    if (pick.kind == PapersPick::Kind::pdf)
        session_->pickPDF(*chosen, pick.key);
    else
        session_->addPaperFolder(*chosen);
}

}  // namespace QuorlatCheck
