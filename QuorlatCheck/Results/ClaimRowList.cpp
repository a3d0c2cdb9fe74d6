#include "QuorlatCheck/Results/ClaimRowList.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <unordered_set>

#include "QuorlatCheck/Results/ClaimRow.h"

namespace QuorlatCheck {

namespace {

// The space between two rows.
constexpr int rowSpacing = 8;
// Heights are estimated for at least this width while the list has none.
constexpr int narrowest = 120;
// How long one turn of the event loop may spend making and drawing rows,
// once it has made at least a few.
constexpr qint64 turnBudgetMs = 4;
constexpr int leastRowsPerTurn = 6;

}  // namespace

ClaimRowList::ClaimRowList(Source& source, bool showsBucket, QWidget* parent)
    : QWidget(parent), source_(source), showsBucket_(showsBucket), tops_{0} {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    later_.setSingleShot(true);
    later_.setInterval(0);
    connect(&later_, &QTimer::timeout, this, &ClaimRowList::realise);
}

void ClaimRowList::setIndices(std::vector<std::size_t> indices) {
    if (indices == indices_) return;
    const std::unordered_set<std::size_t> held(indices.begin(), indices.end());
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (held.count(it->first)) {
            ++it;
            continue;
        }
        source_.giveBack(it->second);
        it = rows_.erase(it);
    }
    for (auto it = measured_.begin(); it != measured_.end();)
        it = held.count(it->first) ? std::next(it) : measured_.erase(it);
    indices_ = std::move(indices);
    positions_.clear();
    positions_.reserve(indices_.size());
    for (std::size_t p = 0; p < indices_.size(); ++p) positions_.emplace(indices_[p], p);
    measureAll();
}

void ClaimRowList::releaseAll() {
    for (auto& [index, row] : rows_) source_.giveBack(row);
    rows_.clear();
}

std::vector<ClaimRow*> ClaimRowList::rows() const {
    std::vector<ClaimRow*> made;
    for (std::size_t index : indices_) {
        auto found = rows_.find(index);
        if (found != rows_.end()) made.push_back(found->second);
    }
    return made;
}

int ClaimRowList::rowWidth() const { return std::max(width(), narrowest); }

int ClaimRowList::heightAt(std::size_t position, int width) {
    const std::size_t index = indices_[position];
    auto found = measured_.find(index);
    if (found != measured_.end() && found->second.width == width && found->second.shape == source_.shapeVersion(index))
        return found->second.height;
    return source_.estimatedHeight(index, showsBucket_, width);
}

// Every row's top from the heights known or estimated.
void ClaimRowList::measureAll() {
    const int width = rowWidth();
    measuredWidth_ = width;
    tops_.resize(indices_.size() + 1);
    tops_[0] = 0;
    for (std::size_t i = 0; i < indices_.size(); ++i) tops_[i + 1] = tops_[i] + heightAt(i, width) + rowSpacing;
    setTotal(indices_.empty() ? 0 : tops_.back() - rowSpacing);
}

void ClaimRowList::setTotal(int total) {
    if (total == total_) return;
    total_ = total;
    updateGeometry();
}

QSize ClaimRowList::sizeHint() const { return {narrowest, total_}; }
QSize ClaimRowList::minimumSizeHint() const { return {0, total_}; }

// The stretch of the list (top, bottom) that the viewport shows.
std::pair<int, int> ClaimRowList::view() const {
    const QWidget* view = viewport_ ? viewport_.data() : window();
    const int top = view == this ? 0 : mapFrom(view, QPoint(0, 0)).y();
    return {top, top + std::max(view->height(), 1)};
}

void ClaimRowList::realise() {
    if (realising_) return;
    later_.stop();
    if (!isVisibleTo(window())) {
        releaseAll();
        return;
    }
    realising_ = true;
    QElapsedTimer spent;
    spent.start();
    bool deferred = false;
    int worked = 0;
    if (watched_.empty()) watchAncestors();
    const int width = rowWidth();
    if (width != measuredWidth_) measureAll();
    std::vector<std::size_t> wanted;
    // A few passes: rows measured above the screen move those below.
    for (int pass = 0; pass < 4; ++pass) {
        // Rows are made for the viewport and a viewport's height above and
        // below it, so that scrolling finds them made.
        const auto [viewTop, viewBottom] = view();
        const int reach = viewBottom - viewTop;
        const auto begin = tops_.begin();
        const auto end = std::prev(tops_.end());
        const std::size_t first = static_cast<std::size_t>(
            std::max<std::ptrdiff_t>(0, std::upper_bound(begin, end, viewTop - reach) - begin - 1));
        const std::size_t last = static_cast<std::size_t>(std::lower_bound(begin, end, viewBottom + reach) - begin);
        wanted.clear();
        for (std::size_t p = first; p < std::min(last, indices_.size()); ++p) wanted.push_back(p);
        if (const auto pin = source_.pinned())
            if (auto at = positions_.find(*pin); at != positions_.end() && (at->second < first || at->second >= last))
                wanted.push_back(at->second);
        // The row with the focus stays, wherever it is.
        std::unordered_set<std::size_t> keep;
        for (std::size_t p : wanted) keep.insert(indices_[p]);
        for (auto it = rows_.begin(); it != rows_.end();) {
            if (keep.count(it->first) || it->second->hasFocus()) {
                ++it;
                continue;
            }
            source_.giveBack(it->second);
            it = rows_.erase(it);
        }
        // The rows on screen first, then those around it; a few at least,
        // then as many as the time of one turn of the event loop allows,
        // the rest on the next turns (the screen fills within a few frames
        // and never stops for long, even when a whole screen of rows is new).
        const auto onScreen = [&, viewTop = viewTop, viewBottom = viewBottom](std::size_t p) {
            return tops_[p + 1] > viewTop && tops_[p] < viewBottom;
        };
        std::stable_partition(wanted.begin(), wanted.end(), onScreen);
        bool moved = false;
        for (std::size_t p : wanted) {
            const std::size_t index = indices_[p];
            const std::uint64_t version = source_.version(index);
            auto found = rows_.find(index);
            const bool work = found == rows_.end() || found->second->shownVersion != version;
            if (work && worked >= leastRowsPerTurn && spent.elapsed() >= turnBudgetMs) {
                deferred = true;
                continue;
            }
            worked += work ? 1 : 0;
            if (found == rows_.end()) {
                ClaimRow* made = source_.takeRow(index, *this);
                made->step = [this, made](bool forward) { return step(*made, forward); };
                found = rows_.emplace(index, made).first;
            }
            ClaimRow* row = found->second;
            if (row->shownVersion != version) {
                source_.display(*row, showsBucket_);
                row->shownVersion = version;
            }
            const int height = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
            measured_[index] = {width, height, source_.shapeVersion(index)};
            if (tops_[p + 1] - tops_[p] - rowSpacing != height) moved = true;
        }
        if (!moved) break;
        measureAll();
    }
    for (auto& [index, row] : rows_) {
        const std::size_t p = positions_.at(index);
        const QRect place(0, tops_[p], width, tops_[p + 1] - tops_[p] - rowSpacing);
        if (row->geometry() != place) row->setGeometry(place);
        if (row->isHidden()) row->show();
        source_.placed(*row);
    }
    realising_ = false;
    if (deferred) later_.start();
}

bool ClaimRowList::focusRow(std::size_t position) {
    if (position >= indices_.size()) return false;
    const int top = tops_[position];
    const int height = tops_[position + 1] - top - rowSpacing;
    if (viewport_)
        if (auto* area = qobject_cast<QScrollArea*>(viewport_->parentWidget()); area && area->widget()) {
            const QPoint inside = mapTo(area->widget(), QPoint(0, top + height / 2));
            area->ensureVisible(inside.x(), inside.y(), 0, height / 2 + rowSpacing);
        }
    realise();
    const std::size_t index = indices_[position];
    auto found = rows_.find(index);
    if (found == rows_.end()) {
        // Not near the screen (a list that does not scroll): made for the
        // focus alone.
        ClaimRow* row = source_.takeRow(index, *this);
        row->step = [this, row](bool forward) { return step(*row, forward); };
        source_.display(*row, showsBucket_);
        row->shownVersion = source_.version(index);
        row->setGeometry(0, top, rowWidth(), height);
        row->show();
        found = rows_.emplace(index, row).first;
    }
    found->second->setFocus(Qt::TabFocusReason);
    return true;
}

bool ClaimRowList::step(const ClaimRow& row, bool forward) {
    const auto at = positions_.find(row.index());
    if (at == positions_.end()) return false;
    const std::size_t position = at->second;
    if (forward && position + 1 < indices_.size()) return focusRow(position + 1);
    if (!forward && position > 0) return focusRow(position - 1);
    return source_.focusBeyond(*this, forward);
}

bool ClaimRowList::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        watchAncestors();
        if (!later_.isActive()) later_.start();
    }
    return QWidget::event(event);
}

// Laid out anew (shown, or its width changed): the rows follow on the next
// turn, not inside the layout pass.
void ClaimRowList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!realising_ && !later_.isActive()) later_.start();
}

// The list follows its ancestors' moves and sizes (a section above grows,
// the window is resized) and the scrolling of the viewport it lies in.
void ClaimRowList::watchAncestors() {
    for (const auto& watched : watched_)
        if (watched) watched->removeEventFilter(this);
    watched_.clear();
    disconnect(scrolled_);
    viewport_ = nullptr;
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        watched_.emplace_back(ancestor);
        auto* area = qobject_cast<QAbstractScrollArea*>(ancestor->parentWidget());
        if (area && area->viewport() == ancestor) {
            viewport_ = ancestor;
            scrolled_ = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &ClaimRowList::realise);
            break;
        }
    }
}

bool ClaimRowList::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            if (!later_.isActive()) later_.start();
            break;
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace QuorlatCheck
