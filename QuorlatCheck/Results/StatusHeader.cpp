/*
 * Turns a CheckRun's phase and plan into text, a progress share and a note key through free
 * functions. StatusHeader holds a guarded pointer to the run, and each refresh reads everything
 * anew and hides what does not apply. Nothing here calls refresh when the run changes. The Stop
 * button calls the run's stop directly.
 */
#include "QuorlatCheck/Results/StatusHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Results/ResultSection.h"

namespace QuorlatCheck {

std::string runStatusText(const CheckRun& run) {
    using Phase = CheckRun::Phase;
    // The claim count is used only by the finished and stopped texts.
    const auto claims = static_cast<std::int64_t>(run.loaded().manuscript.claims.size());
    const auto& phase = run.phase().value;
    // The checks run in order: Rules, Model, Finished, then any ended run, then Confirming. A run
    // in none of these reads as preparing.
    if (const auto* rules = std::get_if<Phase::Rules>(&phase))
        return localizedFormat("run.rules", {rules->done, rules->total});
    if (const auto* model = std::get_if<Phase::Model>(&phase))
        return localizedFormat(run.plan().engine.isOwnKey() ? "ownkey.run.progress" : "run.model",
                               {model->done, model->total});
    if (const auto* finished = std::get_if<Phase::Finished>(&phase))
        return localizedFormat(finished->complete ? "run.finished" : "run.stopped", {claims});
    // A run that ended outside these phases reads as stopped, with the manuscript's claim count.
    if (run.ended()) return localizedFormat("run.stopped", {claims});
    if (std::holds_alternative<Phase::Confirming>(phase)) return localized("ownkey.run.waiting");
    return localized("run.preparing");
}

std::optional<double> runProgress(const CheckRun::Phase& phase) {
    using Phase = CheckRun::Phase;
    // A total below 1 gives no share, which avoids dividing by zero. Otherwise the ratio is
    // clamped to 0–1: 3 of 8 gives 0.375.
    auto share = [](std::int64_t done, std::int64_t total) -> std::optional<double> {
        if (total < 1) return std::nullopt;
        return std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
    };
    if (const auto* rules = std::get_if<Phase::Rules>(&phase.value)) return share(rules->done, rules->total);
    if (const auto* model = std::get_if<Phase::Model>(&phase.value)) return share(model->done, model->total);
    return std::nullopt;
}

std::optional<std::string> planNoteKey(JudgingPlan::Reason reason) {
    using Reason = JudgingPlan::Reason;
    switch (reason) {
        case Reason::model: return std::nullopt;
        case Reason::language: return "plan.language";
        case Reason::lowMemory: return "plan.low_memory";
        case Reason::noModel: return "plan.no_model";
        case Reason::modelOff: return "plan.model_off";
        case Reason::notOffered: return "plan.mainland";
    }
    // Reached only for a reason value outside the listed enumerators.
    return std::nullopt;
}

StatusHeader::StatusHeader(QWidget* parent) : QWidget(parent) {
    setObjectName("ui.run");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    spinner_ = new QProgressBar(this);
    spinner_->setObjectName("ui.run.spinner");
    spinner_->setRange(0, 0);  // indeterminate
    spinner_->setTextVisible(false);
    spinner_->setFixedWidth(48);
    // About half a text line tall plus 4 pixels, which keeps the bar slim beside the status text.
    spinner_->setMaximumHeight(fontMetrics().height() / 2 + 4);
    row->addWidget(spinner_);
    status_ = plainLabel({}, this);
    status_->setObjectName("ui.run.status");
    scaleFont(*status_, 0.95);
    row->addWidget(status_, 1);
    stop_ = new QPushButton(uiText("run.stop"), this);
    stop_->setObjectName("ui.run.stop");
    // Stopping asks the core to end at its next claim; a run still
    // preparing remembers it and stops its check as soon as it starts.
    connect(stop_, &QPushButton::clicked, this, [this] {
        // The guarded pointer is null once the run is destroyed, so a click then does nothing.
        if (run_) run_->stop();
    });
    row->addWidget(stop_);
    layout->addLayout(row);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("ui.run.progress");
    // A range of 0 to 1000 gives per-mille steps for the share.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    layout->addWidget(progress_);
    plan_ = plainLabel({}, this);
    plan_->setObjectName("ui.run.plan");
    scaleFont(*plan_, 0.85);
    setTextColour(*plan_, tintColour(Tint::secondary, palette()));
    layout->addWidget(plan_);
    pdf_ = symbolLabel("doc.richtext", uiText("manuscript.from_pdf"), tintColour(Tint::secondary, palette()), this);
    pdf_->setObjectName("ui.run.pdf");
    scaleFont(*pdf_, 0.85);
    layout->addWidget(pdf_);
    // Refreshing with no run yet hides every part and clears the status.
    refresh();
}

void StatusHeader::setRun(CheckRun* run) {
    run_ = run;
    refresh();
}

void StatusHeader::refresh() {
    if (!run_) {
        for (QWidget* part : {static_cast<QWidget*>(spinner_), static_cast<QWidget*>(stop_),
                              static_cast<QWidget*>(progress_), static_cast<QWidget*>(plan_), pdf_})
            part->hide();
        status_->clear();
        return;
    }
    const CheckRun& run = *run_;
    const auto& phase = run.phase().value;
    const bool over = std::holds_alternative<CheckRun::Phase::Finished>(phase) || run.ended();
    const bool waiting = std::holds_alternative<CheckRun::Phase::Confirming>(phase);
    status_->setText(QString::fromStdString(runStatusText(run)));
    // The object name switches between "ui.run.done" and "ui.run.status" as the run ends or
    // resumes.
    status_->setObjectName(over ? "ui.run.done" : "ui.run.status");
    // Spinner and Stop are hidden once the run is over and while it waits for confirmation.
    spinner_->setVisible(!over && !waiting);
    stop_->setVisible(!over && !waiting);
    const auto share = runProgress(run.phase());
    progress_->setVisible(share.has_value());
    // Rounds to the nearest per-mille: 0.3756 × 1000 + 0.5 = 376.06, which truncates to 376.
    if (share) progress_->setValue(static_cast<int>(*share * 1000 + 0.5));
    const auto note = planNoteKey(run.plan().reason);
    plan_->setVisible(note.has_value());
    // The note text is cleared when the model judges.
    plan_->setText(note ? uiText(*note) : QString());
    pdf_->setVisible(run.loaded().source.kind == ManuscriptSource::Kind::pdf);
}

}  // namespace QuorlatCheck
