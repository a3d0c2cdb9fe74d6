/*
 * Draws a word-wrapped plain-text label limited to lines_ lines, ending the last line with an
 * ellipsis when the text runs on. layOut breaks the text with QTextLayout, and linesShown caches
 * the result per width. heightForWidth, sizeHint and paintEvent all go through linesShown, so the
 * height a layout asks for matches the lines that are painted. The cache is dropped when the text,
 * the font or the layout direction changes.
 */
#include "QuorlatCheck/Shell/LineLimitedLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>

namespace QuorlatCheck {

namespace {

// Enough for the widths a layout tries while it settles a row.
constexpr qsizetype laidOutWidths = 8;

}  // namespace

// A line count below 1 is raised to 1. Height-for-width lets a layout give the label as many rows
// as its width needs.
LineLimitedLabel::LineLimitedLabel(int lines, QWidget* parent) : QLabel(parent), lines_(std::max(1, lines)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList LineLimitedLabel::linesShown(int width) const {
    // QLabel::setText is not virtual: the text is compared instead.
    const QString current = text();
    if (current != laidOutText_) {
        laidOut_.clear();
        laidOutText_ = current;
    }
    if (const auto found = laidOut_.constFind(width); found != laidOut_.cend()) return *found;
    QStringList lines = layOut(current, width);
    // When eight widths are cached, the whole cache is dropped, not only the oldest entry.
    if (laidOut_.size() >= laidOutWidths) laidOut_.clear();
    laidOut_.insert(width, lines);
    return lines;
}

QStringList LineLimitedLabel::layOut(QString whole, int width) const {
    // Newlines become line separators, which QTextLayout breaks at while keeping the text as one
    // paragraph.
    whole.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QStringList out;
    // Empty text or a width of zero or less gives no lines; heightOfLines still reserves one.
    if (whole.isEmpty() || width <= 0) return out;
    QTextLayout layout(whole, font());
    QTextOption option;
    // A word longer than the width is broken anywhere instead of overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<std::pair<int, int>> ranges;  // start, length
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // One line past the limit is created only to learn that text remains, and its range is not
        // kept. For example, with lines_ 2 and text that needs 4 lines, two ranges are kept and
        // the third line sets more.
        if (static_cast<int>(ranges.size()) == lines_) {
            more = true;
            break;
        }
        ranges.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const bool last = i + 1 == ranges.size();
        if (last && more) {
            // The rest of the text on the last line, cut where it no
            // longer fits.
            QString rest = whole.mid(ranges[i].first);
            // Forced breaks become spaces so that the tail reads as one run before it is elided.
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            out << fontMetrics().elidedText(rest.simplified(), Qt::ElideRight, width);
        } else {
            QString piece = whole.mid(ranges[i].first, ranges[i].second);
            // A line that ends in a forced break includes the separator, which is removed here;
            // trimmed drops the spaces left at the wrap.
            piece.remove(QChar::LineSeparator);
            out << piece.trimmed();
        }
    }
    return out;
}

int LineLimitedLabel::textWidth(int width) const {
    const QMargins margins = contentsMargins();
    // Subtracts the contents margins and the label's margin on both sides: a 200-pixel width with
    // 4-pixel contents margins and margin 2 leaves 188.
    return width - margins.left() - margins.right() - 2 * margin();
}

int LineLimitedLabel::heightOfLines(int count) const {
    const QMargins margins = contentsMargins();
    // At least one line high, even with no text: 3 lines at a line spacing of 18 with no margins
    // give 54.
    return std::max(1, count) * fontMetrics().lineSpacing() + margins.top() + margins.bottom() + 2 * margin();
}

int LineLimitedLabel::heightForWidth(int width) const {
    return heightOfLines(static_cast<int>(linesShown(textWidth(width)).size()));
}

QSize LineLimitedLabel::sizeHint() const {
    // The width is QLabel's own hint; only the height follows the line limit.
    const int width = QLabel::sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize LineLimitedLabel::minimumSizeHint() const {
    return {QLabel::minimumSizeHint().width(), heightOfLines(1)};
}

void LineLimitedLabel::changeEvent(QEvent* event) {
    // A new font or direction changes where lines break, so the cache is dropped; text changes are
    // detected in linesShown.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) laidOut_.clear();
    QLabel::changeEvent(event);
}

void LineLimitedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // visualAlignment turns leading and trailing into left and right for the current direction.
    // Only the horizontal bits are kept, because each line is placed at the top of its own row.
    const int horizontal =
        static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask);
    const int lineHeight = fontMetrics().lineSpacing();
    int top = area.top();
    // The contents width less the margins equals the width heightForWidth measures through
    // textWidth, so painting uses the same cache entry.
    for (const QString& line : linesShown(area.width())) {
        // TextSingleLine keeps drawItemText from wrapping again, since each string is already one
        // laid-out line.
        style()->drawItemText(&painter, QRect(area.left(), top, area.width(), lineHeight),
                              horizontal | Qt::AlignTop | Qt::TextSingleLine, palette(), isEnabled(), line,
                              foregroundRole());
        top += lineHeight;
    }
}

}  // namespace QuorlatCheck
