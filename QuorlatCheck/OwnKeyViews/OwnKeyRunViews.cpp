#include "QuorlatCheck/OwnKeyViews/OwnKeyRunViews.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/OwnKey/OwnKeyWording.h"
#include "QuorlatCheck/OwnKeyViews/OwnKeyReportView.h"
#include "QuorlatCheck/OwnKeyViews/OwnKeyViewParts.h"
#include "QuorlatCheck/Results/ResultSection.h"
#include "QuorlatCheck/Session/CheckRun.h"

namespace QuorlatCheck {

namespace {

constexpr double footnote = 0.85;
constexpr int rowSpacing = 12;
constexpr int columnSpacing = 10;

QString text(const std::string& value) { return QString::fromStdString(value); }

bool confirming(const CheckRun& run) { return std::holds_alternative<CheckRun::Phase::Confirming>(run.phase().value); }

}  // namespace

OwnKeyLimitLine ownKeyLimitLine(const CheckCore::OwnKeyQuote& quote) {
    const double total = quote.estimate.upperUSD + (quote.worstCase.empty() ? 0.0 : quote.largestWorstCase());
    if (total > quote.limitUSD) return {"ownkey.confirm.over_limit", quote.limitUSD, true};
    return {"ownkey.confirm.cap", total < quote.limitUSD ? total : quote.limitUSD, false};
}

OwnKeyConfirmCard::OwnKeyConfirmCard(std::function<void()> onSend, std::function<void()> onDevice, QWidget* parent)
    : QWidget(parent) {
    setObjectName("ui.ownkey.confirm");
    setAccessibleName(uiText("ownkey.confirm.title"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(10);
    auto* lines = new QWidget(frame);
    lines_ = new QVBoxLayout(lines);
    lines_->setContentsMargins(0, 0, 0, 0);
    lines_->setSpacing(10);
    column->addWidget(lines);
    column->addSpacing(4);
    buttons_ = new QWidget(frame);
    buttons_->setObjectName("ui.ownkey.confirm.buttons");
    // The card may be narrower than the two buttons side by side: they
    // then stand one above the other.
    buttons_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    buttonRow_ = new QBoxLayout(QBoxLayout::LeftToRight, buttons_);
    buttonRow_->setContentsMargins(0, 0, 0, 0);
    buttonRow_->setSpacing(rowSpacing);
    send_ = new QPushButton(buttons_);
    send_->setObjectName("ui.ownkey.send");
    send_->setDefault(true);
    connect(send_, &QPushButton::clicked, this, [onSend = std::move(onSend)] {
        if (onSend) onSend();
    });
    device_ = new QPushButton(uiText("ownkey.confirm.device"), buttons_);
    device_->setObjectName("ui.ownkey.device");
    connect(device_, &QPushButton::clicked, this, [onDevice = std::move(onDevice)] {
        if (onDevice) onDevice();
    });
    buttonRow_->addWidget(send_, 0, Qt::AlignVCenter);
    buttonRow_->addWidget(device_, 0, Qt::AlignVCenter);
    buttonRow_->addStretch();
    column->addWidget(buttons_);
}

void OwnKeyConfirmCard::setQuote(const CheckCore::OwnKeyQuote& quote) {
    if (quote_ == quote) return;
    quote_ = quote;
    while (QLayoutItem* item = lines_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    QWidget* lineParent = lines_->parentWidget();
    const auto add = [this](QWidget* line, const char* name) {
        line->setObjectName(name);
        lines_->addWidget(line);
        line->show();
    };
    add(symbolLine("key.fill", uiText("ownkey.confirm.title"), Tint::primary, lineParent, 1.0, true),
        "ui.ownkey.confirm.title");
    add(tintedLine(text(localizedFormat("ownkey.confirm.what", {quote.modelName, quote.sentences, quote.papers})),
                   Tint::primary, lineParent),
        "ui.ownkey.confirm.what");
    if (quote.reused >= 1)
        add(tintedLine(text(localizedFormat("ownkey.confirm.reused", {quote.reused})), Tint::secondary, lineParent),
            "ui.ownkey.confirm.reused");
    add(tintedLine(text(localizedFormat("ownkey.confirm.cost",
                                        {ownKeyAmount(quote.estimate.usd), ownKeyAmount(quote.estimate.upperUSD)})),
                   Tint::primary, lineParent, 1.0, true),
        "ui.ownkey.confirm.cost");
    const OwnKeyLimitLine limit = ownKeyLimitLine(quote);
    add(tintedLine(text(localizedFormat(limit.key, {ownKeyAmount(limit.amount)})),
                   limit.warns ? Tint::orange : Tint::secondary, lineParent, footnote),
        "ui.ownkey.confirm.limit");
    send_->setText(text(localizedFormat("ownkey.confirm.send", {ownKeyAmount(quote.estimate.usd)})));
    arrangeButtons();
}

void OwnKeyConfirmCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeButtons();
}

void OwnKeyConfirmCard::arrangeButtons() {
    const int available = buttons_->width() > 0 ? buttons_->width() : width() - 24;
    const bool fits = send_->sizeHint().width() + rowSpacing + device_->sizeHint().width() <= available;
    if (fits == inRow_ && buttons_->property("arrangement").isValid()) return;
    inRow_ = fits;
    buttonRow_->setDirection(fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    buttonRow_->setSpacing(fits ? rowSpacing : columnSpacing);
    const Qt::Alignment alignment = fits ? Qt::AlignVCenter : Qt::AlignLeading;
    buttonRow_->setAlignment(send_, alignment);
    buttonRow_->setAlignment(device_, alignment);
    buttons_->setProperty("arrangement", fits ? "row" : "column");
}

OwnKeyRunSection::OwnKeyRunSection(AppModel& app, std::function<void()> askConsent, QWidget* parent)
    : QWidget(parent), app_(app), askConsent_(std::move(askConsent)) {
    setObjectName("ui.ownkey.run");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    plan_ = new QWidget(this);
    plan_->setObjectName("ui.ownkey.plan_section");
    auto* planColumn = new QVBoxLayout(plan_);
    planColumn->setContentsMargins(0, 0, 0, 0);
    planColumn->setSpacing(4);
    planSettings_ = new QPushButton(uiText("ownkey.report.open_settings"), plan_);
    planSettings_->setObjectName("ui.ownkey.plan.settings");
    scaleFont(*planSettings_, footnote);
    connect(planSettings_, &QPushButton::clicked, this, &OwnKeyRunSection::openSettings);
    planColumn->addWidget(planSettings_, 0, Qt::AlignLeading);
    column->addWidget(plan_);
    card_ = new OwnKeyConfirmCard([this] { send(); }, [this] { useDevice(); }, this);
    column->addWidget(card_);
    report_ = new OwnKeyReportView([this] { openSettings(); }, this);
    column->addWidget(report_);
    refresh();
}

void OwnKeyRunSection::setRun(CheckRun* run) {
    run_ = run;
    refresh();
}

void OwnKeyRunSection::refresh() {
    CheckRun* run = run_.data();
    const bool waiting = run && confirming(*run);

    // The plan note, hidden while the card asks.
    std::optional<std::string> note;
    if (run && !waiting) {
        std::optional<OwnKeyModel> model;
        if (const auto& context = run->ownKey()) model = OwnKeyModel{context->model, context->modelName};
        note = ownKeyPlanNote(run->plan(), model);
    }
    const bool notUsed = run && run->plan().keyNotUsed.has_value();
    const std::string symbol = notUsed ? "key.slash" : "key";
    const std::string shown = note ? symbol + "\n" + *note : std::string();
    if (shown != planShown_) {
        planShown_ = shown;
        if (planLine_) {
            planLine_->setParent(nullptr);
            planLine_->deleteLater();
            planLine_ = nullptr;
        }
        if (note) {
            planLine_ = symbolLine(symbol, text(*note), Tint::secondary, plan_, footnote);
            planLine_->setObjectName("ui.ownkey.plan");
            static_cast<QVBoxLayout*>(plan_->layout())->insertWidget(0, planLine_);
            planLine_->show();
        }
    }
    planSettings_->setVisible(note && run->plan().keyNotUsed == JudgingPlan::KeyNotUsed::invalidKey);
    plan_->setVisible(note.has_value());

    // The card while the run waits with a quote, else the report.
    const bool showsCard = waiting && run->quote();
    if (showsCard) card_->setQuote(*run->quote());
    card_->setVisible(showsCard);
    const bool showsReport = run && !showsCard && run->ownKeyReport();
    if (showsReport) {
        OwnKeyReportView::Inputs inputs;
        inputs.report = *run->ownKeyReport();
        inputs.running = !std::holds_alternative<CheckRun::Phase::Finished>(run->phase().value);
        inputs.reused = run->reusedAnswers();
        inputs.sent = run->quote() ? run->quote()->sentences : 0;
        inputs.modelName = run->ownKey() ? run->ownKey()->modelName : std::string();
        report_->setInputs(inputs);
    }
    report_->setVisible(showsReport);
    setVisible(plan_->isVisibleTo(this) || showsCard || showsReport);
}

void OwnKeyRunSection::send() {
    CheckRun* run = run_.data();
    if (!run || !run->ownKey()) return;
    const auto& context = *run->ownKey();
    if (!(context.hasConsent && context.hasConsent())) {
        if (askConsent_) askConsent_();
        return;
    }
    if (confirming(*run)) run->confirm(true);
}

void OwnKeyRunSection::useDevice() {
    CheckRun* run = run_.data();
    if (!run || !confirming(*run)) return;
    run->confirm(false);
    // The session starts the check again without the key.
    if (const std::function<void()> decline = run->onDecline()) decline();
}

void OwnKeyRunSection::openSettings() {
    app_.setSettingsStart("ownKey");
    app_.setShowsSettings(true);
}

}  // namespace QuorlatCheck
