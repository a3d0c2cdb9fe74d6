#include "QuorlatCheck/Shell/ManuscriptScreen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Shell/ContentText.h"

namespace QuorlatCheck {

namespace {

QString text(std::string_view key) { return QString::fromStdString(localized(key)); }

QString format(std::string_view key, std::vector<FormatArgument> arguments) {
    return QString::fromStdString(localizedFormat(key, arguments));
}

// How long a burst of run updates is gathered before the screen is drawn.
constexpr int redrawDelayMs = 40;

}  // namespace

std::string runStatusText(const CheckRun& run) {
    using Phase = CheckRun::Phase;
    const auto claims = static_cast<std::int64_t>(run.loaded().manuscript.claims.size());
    const auto& phase = run.phase().value;
    if (const auto* rules = std::get_if<Phase::Rules>(&phase))
        return localizedFormat("run.rules", {rules->done, rules->total});
    if (const auto* model = std::get_if<Phase::Model>(&phase))
        return localizedFormat(run.plan().engine.isOwnKey() ? "ownkey.run.progress" : "run.model",
                               {model->done, model->total});
    if (const auto* finished = std::get_if<Phase::Finished>(&phase))
        return localizedFormat(finished->complete ? "run.finished" : "run.stopped", {claims});
    if (run.ended()) return localizedFormat("run.stopped", {claims});
    if (std::holds_alternative<Phase::Confirming>(phase)) return localized("ownkey.run.waiting");
    return localized("run.preparing");
}

std::optional<double> runProgress(const CheckRun::Phase& phase) {
    using Phase = CheckRun::Phase;
    auto share = [](std::int64_t done, std::int64_t total) -> std::optional<double> {
        if (total < 1) return std::nullopt;
        return std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
    };
    if (const auto* rules = std::get_if<Phase::Rules>(&phase.value)) return share(rules->done, rules->total);
    if (const auto* model = std::get_if<Phase::Model>(&phase.value)) return share(model->done, model->total);
    return std::nullopt;
}

ManuscriptScreen::ManuscriptScreen(AppModel& app, QWidget* parent) : QWidget(parent), app_(app) {
    setObjectName("ui.manuscript");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(12);
    auto* back = new QPushButton(QIcon::fromTheme("go-previous"), text("manuscript.back"), this);
    back->setObjectName("ui.manuscript.back");
    connect(back, &QPushButton::clicked, this, [this] { app_.setPath({}); });
    layout->addWidget(back, 0, Qt::AlignLeft);

    title_ = new QLabel(this);
    title_->setObjectName("ui.manuscript.title");
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    layout->addWidget(title_);

    state_ = new QLabel(this);
    state_->setObjectName("ui.manuscript.state");
    state_->setTextFormat(Qt::PlainText);
    state_->setWordWrap(true);
    layout->addWidget(state_);

    runPanel_ = new QWidget(this);
    runPanel_->setObjectName("ui.manuscript.run");
    auto* panel = new QVBoxLayout(runPanel_);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(8);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(10);
    status_ = new QLabel(runPanel_);
    status_->setTextFormat(Qt::PlainText);
    statusRow->addWidget(status_, 1);
    stop_ = new QPushButton(text("run.stop"), runPanel_);
    stop_->setObjectName("ui.run.stop");
    // Stopping asks the core to end at its next claim; the run still
    // publishes what was judged, as not complete.
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (run_) run_->stop();
    });
    statusRow->addWidget(stop_);
    panel->addLayout(statusRow);
    progress_ = new QProgressBar(runPanel_);
    progress_->setObjectName("ui.run.progress");
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    panel->addWidget(progress_);

    auto* counts = new QGridLayout;
    counts->setHorizontalSpacing(16);
    counts->setVerticalSpacing(4);
    int row = 0;
    for (ClaimBucket bucket : allClaimBuckets()) {
        const std::string raw(rawValue(bucket));
        auto* title = new QLabel(text("bucket." + raw), runPanel_);
        auto* count = new QLabel(runPanel_);
        count->setObjectName(QString::fromStdString("ui.bucket." + raw));
        count->setAccessibleName(title->text());
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        counts->addWidget(title, row, 0);
        counts->addWidget(count, row, 1);
        buckets_[bucket] = count;
        ++row;
    }
    counts->setColumnStretch(2, 1);
    panel->addLayout(counts);
    health_ = new QLabel(runPanel_);
    health_->setObjectName("ui.manuscript.health");
    health_->setTextFormat(Qt::PlainText);
    panel->addWidget(health_);
    notice_ = new QLabel(runPanel_);
    notice_->setObjectName("ui.manuscript.notice");
    notice_->setTextFormat(Qt::PlainText);
    notice_->setWordWrap(true);
    panel->addWidget(notice_);
    layout->addWidget(runPanel_);

    recheck_ = new QPushButton(QIcon::fromTheme("view-refresh"), text("manuscript.recheck"), this);
    recheck_->setObjectName("ui.manuscript.recheck");
    connect(recheck_, &QPushButton::clicked, this, [this] {
        if (session_) session_->recheck();
    });
    layout->addWidget(recheck_, 0, Qt::AlignLeft);
    layout->addStretch();

    redraw_.setSingleShot(true);
    redraw_.setInterval(redrawDelayMs);
    connect(&redraw_, &QTimer::timeout, this, &ManuscriptScreen::showRun);
    showState();
}

void ManuscriptScreen::showSession() {
    disconnect(sessionState_);
    session_ = dynamic_cast<ManuscriptSession*>(app_.session().get());
    // The manuscript's own name keeps its own direction and script.
    setContentText(*title_, app_.session() ? app_.session()->recent().name : std::string());
    if (session_)
        sessionState_ = connect(session_, &ManuscriptSession::stateChanged, this, &ManuscriptScreen::showState);
    showState();
}

void ManuscriptScreen::showState() {
    CheckRun* run = session_ ? session_->run() : nullptr;
    if (run != run_.data()) {
        disconnect(runChanged_);
        disconnect(runEnded_);
        run_ = run;
        if (run) {
            runChanged_ = connect(run, &CheckRun::changed, this, [this] {
                if (!redraw_.isActive()) redraw_.start();
            });
            runEnded_ = connect(run, &CheckRun::runEnded, this, &ManuscriptScreen::showRun);
        }
    }
    QString state;
    QString message;
    if (!session_) {
        state = "none";
    } else if (const auto* failed = std::get_if<ManuscriptSession::Failed>(&session_->state())) {
        state = "failed";
        message = QString::fromStdString(failed->message);
    } else if (run) {
        state = "ready";
    } else {
        state = "loading";
        message = text("manuscript.loading");
    }
    state_->setProperty("state", state);
    state_->setText(message);
    state_->setVisible(!message.isEmpty());
    runPanel_->setVisible(run != nullptr);
    recheck_->setVisible(state == "ready" || state == "failed");
    showRun();
}

void ManuscriptScreen::showRun() {
    redraw_.stop();
    if (!run_) return;
    const CheckRun& run = *run_;
    const bool finished = std::holds_alternative<CheckRun::Phase::Finished>(run.phase().value);
    const bool over = finished || run.ended();
    status_->setText(QString::fromStdString(runStatusText(run)));
    status_->setObjectName(over ? "ui.run.done" : "ui.run.status");
    stop_->setVisible(!over && !std::holds_alternative<CheckRun::Phase::Confirming>(run.phase().value));
    const auto share = runProgress(run.phase());
    progress_->setVisible(share.has_value());
    if (share) progress_->setValue(static_cast<int>(*share * 1000 + 0.5));

    std::map<ClaimBucket, std::int64_t> counted;
    for (const auto& bucket : run.buckets())
        if (bucket) ++counted[*bucket];
    for (const auto& [bucket, label] : buckets_) {
        const std::int64_t count = counted[bucket];
        label->setText(QString::fromStdString(formatText("%lld", {count}, UILanguage::locale())));
        label->setProperty("count", static_cast<qlonglong>(count));
    }
    if (run.health()) {
        const auto findings = static_cast<std::int64_t>(run.health()->allFindings().size());
        health_->setText(format("manuscript.health", {findings}));
        health_->setProperty("count", static_cast<qlonglong>(findings));
    } else {
        health_->setText(
            text(hasNoReferenceList(run.loaded()) ? "manuscript.health.none" : "manuscript.health.pending"));
        health_->setProperty("count", QVariant());
    }
    const std::optional<std::string> notice = manuscriptNotice(run.loaded());
    notice_->setText(notice ? QString::fromStdString(*notice) : QString());
    notice_->setVisible(notice.has_value());
}

bool hasNoReferenceList(const LoadedManuscript& loaded) {
    const auto kind = loaded.source.kind;
    return (kind == ManuscriptSource::Kind::latex || kind == ManuscriptSource::Kind::markdown) &&
           loaded.bibReferences.empty();
}

std::optional<std::string> manuscriptNotice(const LoadedManuscript& loaded) {
    // A Word document whose citations were typed, not inserted by a
    // reference manager, reads as one without citations.
    if (loaded.source.kind == ManuscriptSource::Kind::word && loaded.manuscript.claims.empty())
        return localized("manuscript.notice.word_fields");
    return std::nullopt;
}

}  // namespace QuorlatCheck
