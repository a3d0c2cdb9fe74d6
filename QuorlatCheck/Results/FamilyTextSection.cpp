/*
 * Shows how texts asked of the sibling applications are getting on, and offers one action to fetch
 * the rest. The constructor builds every widget once; after that only showProgress changes them,
 * setting texts and toggling visibility from a FamilyTextProgress. setSession wires the session's
 * familyChanged signal to redraw, which reads the session's current progress or, with no session,
 * a default one. fetch asks the session to start a new chain of wakes.
 */
#include "QuorlatCheck/Results/FamilyTextSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Results/BucketAppearance.h"
#include "QuorlatCheck/Results/FamilyStateLine.h"
#include "QuorlatCheck/Results/Symbols.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"

namespace QuorlatCheck {

using Availability = FamilyTextExchange::Availability;

bool FamilyTextSection::shows(const FamilyTextProgress& progress) {
    return progress.availability == Availability::on && !progress.askable.empty();
}

// Received and waiting come from the progress; others is what is left of the askable papers,
// clamped at 0. With 10 askable, 4 received and 3 waiting, others is 3; with 6 received and 6
// waiting it is 0, not -2.
FamilyTextSection::Counts FamilyTextSection::counts(const FamilyTextProgress& progress) {
    Counts counts;
    counts.received = progress.receivedCount();
    counts.waiting = progress.waitingCount();
    counts.others = std::max<std::int64_t>(
        0, static_cast<std::int64_t>(progress.askable.size()) - counts.received - counts.waiting);
    return counts;
}

FamilyTextSection::FamilyTextSection(QWidget* parent) : ResultSection(parent) {
    setObjectName("ui.papers.family");
    setHeader(uiText("family.papers.title"));
    setFooter(uiText("family.papers.footer"));
    auto* content = new QWidget(this);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 4, 0, 4);
    stack->setSpacing(10);
    rows()->addWidget(content);

    auto* lead = plainLabel(uiText("family.papers.lead"), content);
    lead->setObjectName("ui.papers.family.lead");
    stack->addWidget(lead);

    counts_ = plainLabel({}, content);
    counts_->setObjectName("ui.papers.family.counts");
    scaleFont(*counts_, 0.85);
    setTextColour(*counts_, tintColour(Tint::secondary, palette()));
    stack->addWidget(counts_);

    calling_ = new QWidget(content);
    calling_->setObjectName("ui.papers.family.calling");
    auto* callingRow = new QHBoxLayout(calling_);
    callingRow->setContentsMargins(0, 0, 0, 0);
    callingRow->setSpacing(8);
    auto* spinner = new QProgressBar(calling_);
    // A range of 0 to 0 makes the bar an indeterminate busy indicator rather than a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 8);
    callingRow->addWidget(spinner, 0, Qt::AlignVCenter);
    callingText_ = plainLabel({}, calling_);
    callingText_->setObjectName("ui.papers.family.calling.text");
    callingRow->addWidget(callingText_, 1, Qt::AlignVCenter);
    stack->addWidget(calling_);

    fetch_ = new QPushButton(symbolIcon("tray.and.arrow.down"), uiText("family.papers.fetch"), content);
    fetch_->setObjectName("ui.papers.family.fetch");
    fetch_->setDefault(true);  // the prominent button of the section
    connect(fetch_, &QPushButton::clicked, this, &FamilyTextSection::fetch);
    stack->addWidget(fetch_, 0, Qt::AlignLeading);
    fetchFooter_ = plainLabel(uiText("family.papers.fetch.footer"), content);
    fetchFooter_->setObjectName("ui.papers.family.fetch.footer");
    scaleFont(*fetchFooter_, 0.85);
    setTextColour(*fetchFooter_, tintColour(Tint::secondary, palette()));
    stack->addWidget(fetchFooter_);

    rechecked_ =
        symbolLabel("arrow.clockwise.circle", {}, tintColour(Tint::green, palette()), content, &recheckedText_);
    rechecked_->setObjectName("ui.papers.family.rechecked");
    stack->addWidget(rechecked_);

    // Draws once with the state as it is now, before any session has been set.
    redraw();
}

void FamilyTextSection::setSession(ManuscriptSession* session) {
    // The previous session's connection is dropped first, so that its changes no longer redraw
    // this section.
    disconnect(changed_);
    // session_ is a QPointer, so if the session is destroyed, redraw reads null and falls back to
    // the default progress.
    session_ = session;
    if (session) changed_ = connect(session, &ManuscriptSession::familyChanged, this, &FamilyTextSection::redraw);
    redraw();
}

void FamilyTextSection::fetch() {
    // A fresh chain: every sibling with an unanswered request may be woken
    // again, the first one now.
    if (session_) session_->startFamilyChain();
}

void FamilyTextSection::redraw() { showProgress(session_ ? session_->family() : FamilyTextProgress{}); }

void FamilyTextSection::showProgress(const FamilyTextProgress& progress) {
    const bool visible = shows(progress);
    setVisible(visible);
    if (!visible) return;
    const Counts c = counts(progress);
    counts_->setText(
        QString::fromStdString(localizedFormat("family.papers.counts", {c.received, c.waiting, c.others})));
    // The three counts are also stored as properties, as 64-bit integers.
    counts_->setProperty("received", QVariant::fromValue<qint64>(c.received));
    counts_->setProperty("waiting", QVariant::fromValue<qint64>(c.waiting));
    counts_->setProperty("others", QVariant::fromValue<qint64>(c.others));
    // The calling text is rewritten only while a sibling is being called; otherwise the row is
    // just hidden and keeps its last text.
    if (progress.calling) {
        callingText_->setText(
            QString::fromStdString(localizedFormat("family.papers.calling", {familyAppName(*progress.calling)})));
        calling_->setProperty("value", QString::fromStdString(*progress.calling));
    }
    calling_->setVisible(progress.calling.has_value());
    // Fetch is offered only when no sibling is being called and some sibling is still left to
    // wake, so the button is hidden while a call is running.
    const bool offersFetch = !progress.calling && !progress.toWake.empty();
    fetch_->setVisible(offersFetch);
    fetchFooter_->setVisible(offersFetch);
    // Same pattern as the calling row: the count of arrived texts is written only when there are
    // some, and otherwise the line is hidden.
    if (!progress.arrived.empty()) {
        const QString text = QString::fromStdString(
            localizedFormat("family.papers.rechecked", {static_cast<std::int64_t>(progress.arrived.size())}));
        recheckedText_->setText(text);
        rechecked_->setAccessibleName(text);
    }
    rechecked_->setVisible(!progress.arrived.empty());
}

}  // namespace QuorlatCheck
