#include "QuorlatCheck/Results/DecisionPanel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Results/CompareContent.h"
#include "QuorlatCheck/Results/ResultSection.h"
#include "QuorlatCheck/Results/Symbols.h"
#include "QuorlatCheck/Session/CheckRun.h"
#include "QuorlatSupport/ISO8601.h"

namespace QuorlatCheck {

using Status = CheckCore::Trail::UserDecision::Status;

DecisionPanel::DecisionPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("ui.compare.decisionPanel");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Decided: the decision, its date and undo; the stored note below.
    decided_ = new QWidget(this);
    auto* decidedColumn = new QVBoxLayout(decided_);
    decidedColumn->setContentsMargins(0, 0, 0, 0);
    decidedColumn->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    auto* statusRow = new QWidget(decided_);
    statusRow->setObjectName("ui.compare.decision");
    auto* statusLine = new QHBoxLayout(statusRow);
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(6);
    statusIcon_ = new QLabel(statusRow);
    status_ = new QLabel(statusRow);
    status_->setTextFormat(Qt::PlainText);
    scaleFont(*status_, 1.05, true);
    statusLine->addWidget(statusIcon_);
    statusLine->addWidget(status_);
    statusLine->addStretch();
    labels->addWidget(statusRow);
    date_ = plainLabel({}, decided_);
    date_->setObjectName("ui.compare.date");
    scaleFont(*date_, 0.85);
    setTextColour(*date_, tintColour(Tint::secondary, palette()));
    labels->addWidget(date_);
    row->addLayout(labels, 1);
    undo_ = new QPushButton(uiText("decision.undo"), decided_);
    undo_->setObjectName("ui.compare.undo");
    undo_->setAutoDefault(false);
    row->addWidget(undo_, 0, Qt::AlignVCenter);
    decidedColumn->addLayout(row);
    storedNote_ = plainLabel({}, decided_);
    storedNote_->setObjectName("ui.compare.decision_note");
    setTextColour(*storedNote_, tintColour(Tint::secondary, palette()));
    decidedColumn->addWidget(storedNote_);
    column->addWidget(decided_);

    // Undecided: the note field, accept and reject.
    undecided_ = new QWidget(this);
    auto* undecidedColumn = new QVBoxLayout(undecided_);
    undecidedColumn->setContentsMargins(0, 0, 0, 0);
    undecidedColumn->setSpacing(12);
    note_ = new QLineEdit(undecided_);
    note_->setObjectName("ui.compare.note");
    note_->setPlaceholderText(uiText("decision.note"));
    undecidedColumn->addWidget(note_);
    buttons_ = new QWidget(undecided_);
    buttonBox_ = new QBoxLayout(QBoxLayout::LeftToRight, buttons_);
    buttonBox_->setContentsMargins(0, 0, 0, 0);
    buttonBox_->setSpacing(12);
    accept_ = new QPushButton(symbolIcon("checkmark.seal"), uiText("decision.accept"), buttons_);
    accept_->setObjectName("ui.compare.accept");
    reject_ = new QPushButton(symbolIcon("hand.thumbsdown"), uiText("decision.reject"), buttons_);
    reject_->setObjectName("ui.compare.reject");
    for (QPushButton* button : {accept_, reject_}) {
        button->setAutoDefault(false);
        button->setMinimumHeight(button->sizeHint().height() + 8);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The panel may grow narrower than both side by side: they then stack.
        button->setMinimumWidth(1);
        buttonBox_->addWidget(button);
    }
    // Accept is the prominent one, tinted green.
    QPalette prominent = accept_->palette();
    // The light palette's green, so that white text reads on it in both appearances.
    prominent.setColor(QPalette::Button, QColor(36, 138, 61));
    prominent.setColor(QPalette::ButtonText, Qt::white);
    accept_->setPalette(prominent);
    undecidedColumn->addWidget(buttons_);
    column->addWidget(undecided_);

    next_ = new QPushButton(symbolIcon("arrow.right"), uiText("compare.next"), this);
    next_->setObjectName("ui.compare.next");
    next_->setAutoDefault(false);
    next_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(next_);

    connect(accept_, &QPushButton::clicked, this, [this] { Q_EMIT decide(Status::accepted); });
    connect(reject_, &QPushButton::clicked, this, [this] { Q_EMIT decide(Status::rejected); });
    connect(undo_, &QPushButton::clicked, this, &DecisionPanel::undo);
    connect(note_, &QLineEdit::textEdited, this, &DecisionPanel::noteEdited);
    connect(next_, &QPushButton::clicked, this, [this] { Q_EMIT next(nextIndex_); });
    arrange();
}

void DecisionPanel::refresh(const CompareContent& content) {
    const std::optional<CheckCore::Trail::UserDecision> stored = content.run.decision(content.result);
    const bool decided = stored && stored->status != Status::pending;
    decided_->setVisible(decided);
    if (decided) {
        const bool accepted = stored->status == Status::accepted;
        const QColor colour = tintColour(accepted ? Tint::green : Tint::purple, palette());
        const int size = status_->fontMetrics().height();
        statusIcon_->setPixmap(symbolIcon(accepted ? "checkmark.seal.fill" : "hand.thumbsdown").pixmap(size, size));
        status_->setText(uiText(accepted ? "decision.accepted" : "decision.rejected"));
        setTextColour(*status_, colour);
        auto* label = status_->parentWidget();
        label->setAccessibleName(status_->text());
        label->setProperty("value", accepted ? "accepted" : "rejected");
        std::optional<std::chrono::system_clock::time_point> when;
        if (stored->date) when = QuorlatSupport::parseISO8601(*stored->date);
        date_->setText(when ? QString::fromStdString(formattedDateTime(*when)) : QString());
        date_->setVisible(when.has_value());
        storedNote_->setText(QString::fromStdString(stored->note));
        storedNote_->setVisible(!stored->note.empty());
    }
    undecided_->setVisible(!decided && content.bucket() != ClaimBucket::unverifiable);
    if (note_->text().toStdString() != content.state.note) note_->setText(QString::fromStdString(content.state.note));
    const std::optional<std::size_t> next = content.nextIndex();
    nextIndex_ = next.value_or(0);
    next_->setVisible(next.has_value());
    arrange();
}

void DecisionPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void DecisionPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    arrange();
}

// Side by side when both buttons fit the panel's width at their natural
// size, else one above the other; accept first either way.
void DecisionPanel::arrange() {
    const int needed = accept_->sizeHint().width() + reject_->sizeHint().width() + buttonBox_->spacing();
    // A panel not yet laid out has no width of its own to go by.
    if (!isVisible() || !testAttribute(Qt::WA_Resized)) return;
    const bool stacked = needed > width();
    if (stacked == stacked_) return;
    stacked_ = stacked;
    buttonBox_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    buttonBox_->setSpacing(stacked ? 10 : 12);
    buttons_->updateGeometry();
    updateGeometry();
}

}  // namespace QuorlatCheck
