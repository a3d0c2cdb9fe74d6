/*
 * Builds and updates one claim row: a symbol column, a body with the sentence, the place line with
 * a busy indicator, the bucket title and the badges, and a chevron. display compares against what
 * the row last drew (bucket, sentence, label texts, visibility) and touches only what changed, so
 * redrawing a reused row stays cheap. Up, Down, Tab and Shift+Tab go through the `step` callback
 * that the holding list sets. ClaimBadges rebuilds its layout only when the side-by-side or
 * stacked choice changes. setIndex clears the row's drawn state, so the next display draws the new
 * claim in full.
 */
#include "QuorlatCheck/Results/ClaimRow.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Results/ResultSection.h"
#include "QuorlatCheck/Results/Symbols.h"
#include "QuorlatCheck/Shell/ContentText.h"
#include "QuorlatCheck/Shell/LineLimitedLabel.h"

namespace QuorlatCheck {

using CheckCore::CheckResult;
using CheckCore::Issue;

std::string placeText(const CheckCore::SourceLocation& location) {
    if (location.line) return location.file + ":" + std::to_string(*location.line);
    if (location.page) return localizedFormat("place.page", {location.file, *location.page});
    if (location.paragraph) return localizedFormat("place.paragraph", {location.file, *location.paragraph});
    return location.file;
}

namespace {

bool holds(const CheckCore::Judgment& judgment, Issue issue) {
    return std::find(judgment.issues.begin(), judgment.issues.end(), issue) != judgment.issues.end();
}

// Keys "a" and "b" give "a, b".
QString joinedKeys(const std::vector<std::string>& keys) {
    QStringList list;
    for (const auto& key : keys) list << QString::fromStdString(key);
    return list.join(", ");
}

}  // namespace

ClaimBadges::ClaimBadges(QWidget* parent) : QWidget(parent) {
    retracted_ =
        symbolLabel("exclamationmark.octagon", uiText("badge.retracted"), tintColour(Tint::red, palette()), this);
    retracted_->setObjectName("ui.claim.badge.retracted");
    notFound_ = symbolLabel("questionmark.diamond", uiText("badge.reference_not_found"),
                            tintColour(Tint::orange, palette()), this);
    notFound_->setObjectName("ui.claim.badge.reference_not_found");
    // Both badges are drawn at 85% of the normal font size.
    for (QWidget* badge : {retracted_, notFound_}) scaleFont(*badge, 0.85);
    // Called here so a layout exists before the first resize.
    arrange();
}

void ClaimBadges::display(const CheckCore::Judgment& judgment) {
    const bool retracted = holds(judgment, Issue::retracted);
    const bool notFound = holds(judgment, Issue::referenceNotFound);
    // If both badges and the widget itself already show what the judgment asks for, nothing is
    // shown, hidden or laid out again.
    if (retracted == !retracted_->isHidden() && notFound == !notFound_->isHidden() &&
        isHidden() == !(retracted || notFound))
        return;
    retracted_->setVisible(retracted);
    notFound_->setVisible(notFound);
    setVisible(retracted || notFound);
    arrange();
}

void ClaimBadges::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Side by side when both fit the width given, else one under the other;
// the retraction always first.
void ClaimBadges::arrange() {
    // Each visible badge counts its hint plus 8, the side-by-side spacing; badges of 120 and 150
    // need 286, so they stack at any width below that.
    int wide = 0;
    for (QWidget* badge : {retracted_, notFound_})
        if (!badge->isHidden()) wide += badge->sizeHint().width() + 8;
    // A width of 0 (not yet laid out) never stacks.
    const bool stacked = width() > 0 && wide > width();
    // A widget holds one layout, so the old one is deleted before a box of the other direction is
    // made; when the direction is unchanged the layout is kept.
    if (layout() && stacked == stacked_) return;
    stacked_ = stacked;
    delete layout();
    QBoxLayout* box = stacked ? static_cast<QBoxLayout*>(new QVBoxLayout(this)) : new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(stacked ? 4 : 8);
    box->addWidget(retracted_);
    box->addWidget(notFound_);
    // The stretch keeps side-by-side badges at the left edge.
    if (!stacked) box->addStretch();
}

ClaimRow::ClaimRow(std::size_t index, QWidget* parent) : QPushButton(parent), index_(index) {
    // Automation finds a row by its claim index, for example "ui.claim.7".
    setObjectName(QString("ui.claim.%1").arg(index));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // The list moves between its rows itself (made only near the screen,
    // they are not in the window's chain in their order); the list as a
    // whole takes the focus on Tab and hands it to its first row.
    setFocusPolicy(Qt::ClickFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(10);
    icon_ = new QLabel(this);
    icon_->setFixedWidth(20);
    icon_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    icon_->setContentsMargins(0, 2, 0, 0);
    row->addWidget(icon_, 0, Qt::AlignTop);
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // At most three lines of the sentence.
    text_ = new LineLimitedLabel(3, body_);
    text_->setObjectName("ui.claim.text");
    column->addWidget(text_);
    auto* placeRow = new QHBoxLayout;
    placeRow->setSpacing(6);
    place_ = plainLabel({}, body_);
    place_->setWordWrap(false);
    scaleFont(*place_, 0.85);
    setTextColour(*place_, tintColour(Tint::secondary, palette()));
    placeRow->addWidget(place_);
    working_ = new QProgressBar(body_);
    // A range of 0 to 0 makes the bar an indeterminate busy indicator.
    working_->setRange(0, 0);
    working_->setTextVisible(false);
    working_->setFixedSize(28, 6);
    placeRow->addWidget(working_);
    placeRow->addStretch();
    column->addLayout(placeRow);
    bucket_ = plainLabel({}, body_);
    scaleFont(*bucket_, 0.85, true);
    column->addWidget(bucket_);
    badges_ = new ClaimBadges(body_);
    column->addWidget(badges_);
    row->addWidget(body_, 1);
    auto* chevron = new QLabel(this);
    // The chevron is three quarters of a text line high: a line height of 16 gives 12.
    const int size = fontMetrics().height() * 3 / 4;
    chevron->setPixmap(symbolIcon("chevron.right").pixmap(size, size));
    chevron->setContentsMargins(0, 3, 0, 0);
    row->addSpacing(4);
    row->addWidget(chevron, 0, Qt::AlignTop);
    // The parts inside are not separate controls: the row is one element.
    for (QWidget* part : findChildren<QWidget*>()) part->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ClaimRow::setIndex(std::optional<std::size_t> index) {
    // An unassigned row loses its name, so automation cannot find it under a stale index; its
    // index falls to 0.
    setObjectName(index ? QString("ui.claim.%1").arg(*index) : QString());
    index_ = index.value_or(0);
    // Clearing the version and sentence forces the next display to redraw them for the new claim.
    shownVersion = 0;
    shownText_.reset();
}

// The layout's hint leaves out hidden parts, so hiding the bucket title or the badges shrinks the
// row.
QSize ClaimRow::sizeHint() const { return layout()->sizeHint(); }

void ClaimRow::display(const CheckResult& result, ClaimBucket bucket, bool showsBucket, bool working) {
    // The optional is empty until the first display, so the first call always draws the bucket.
    if (shownBucket_ != bucket) {
        shownBucket_ = bucket;
        const QString name =
            QString::fromLatin1(rawValue(bucket).data(), static_cast<qsizetype>(rawValue(bucket).size()));
        // The bucket's raw name is carried both as the "value" property and as the accessible
        // description.
        setProperty("value", name);
        setAccessibleDescription(name);
        const int size = fontMetrics().height();
        icon_->setPixmap(symbolIcon(bucketSymbol(bucket)).pixmap(size, size));
        bucket_->setText(bucketTitle(bucket));
        setTextColour(*bucket_, bucketColour(bucket, palette()));
    }
    // True on the first display (empty optional) or when the sentence differs.
    if (shownText_ != result.claim.text) {
        shownText_ = result.claim.text;
        setContentText(*text_, result.claim.text);
        setAccessibleName(text_->text());
    }
    // Place, a middle dot, then the keys, for example "a.tex:12 · smith2020, lee2019".
    const QString place = QString::fromStdString(placeText(result.claim.location)) + QString(" \u00B7 ") +
                          joinedKeys(result.claim.keys());
    if (place_->text() != place) place_->setText(place);
    // isHidden equal to `working` means the indicator's visibility disagrees with the wanted
    // state; only then is it changed.
    if (working_->isHidden() == working) working_->setVisible(working);
    if (bucket_->isHidden() == showsBucket) bucket_->setVisible(showsBucket);
    badges_->display(result.judgment);
}

bool ClaimRow::focusNextPrevChild(bool next) {
    // When `step` is unset or returns false (no neighbour to move to), Qt's own focus chain
    // decides.
    if (step && step(next)) return true;
    return QPushButton::focusNextPrevChild(next);
}

void ClaimRow::keyPressEvent(QKeyEvent* event) {
    const bool up = event->key() == Qt::Key_Up;
    // Only plain arrows are taken; an arrow with a modifier goes to the button's own handling.
    if ((up || event->key() == Qt::Key_Down) && event->modifiers() == Qt::NoModifier) {
        if (step) step(!up);
        // Accepted even without a `step` callback, so the arrow goes no further.
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

}  // namespace QuorlatCheck
