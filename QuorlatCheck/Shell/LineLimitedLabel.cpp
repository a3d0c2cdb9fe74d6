#include "QuorlatCheck/Shell/LineLimitedLabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>

namespace QuorlatCheck {

LineLimitedLabel::LineLimitedLabel(int lines, QWidget* parent) : QLabel(parent), lines_(std::max(1, lines)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList LineLimitedLabel::linesShown(int width) const {
    QString whole = text();
    whole.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QStringList out;
    if (whole.isEmpty() || width <= 0) return out;
    QTextLayout layout(whole, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<std::pair<int, int>> ranges;  // start, length
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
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
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            out << fontMetrics().elidedText(rest.simplified(), Qt::ElideRight, width);
        } else {
            QString piece = whole.mid(ranges[i].first, ranges[i].second);
            piece.remove(QChar::LineSeparator);
            out << piece.trimmed();
        }
    }
    return out;
}

int LineLimitedLabel::textWidth(int width) const {
    const QMargins margins = contentsMargins();
    return width - margins.left() - margins.right() - 2 * margin();
}

int LineLimitedLabel::heightOfLines(int count) const {
    const QMargins margins = contentsMargins();
    return std::max(1, count) * fontMetrics().lineSpacing() + margins.top() + margins.bottom() + 2 * margin();
}

int LineLimitedLabel::heightForWidth(int width) const {
    return heightOfLines(static_cast<int>(linesShown(textWidth(width)).size()));
}

QSize LineLimitedLabel::sizeHint() const {
    const int width = QLabel::sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize LineLimitedLabel::minimumSizeHint() const {
    return {QLabel::minimumSizeHint().width(), heightOfLines(1)};
}

void LineLimitedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int horizontal =
        static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask);
    const int lineHeight = fontMetrics().lineSpacing();
    int top = area.top();
    for (const QString& line : linesShown(area.width())) {
        style()->drawItemText(&painter, QRect(area.left(), top, area.width(), lineHeight),
                              horizontal | Qt::AlignTop | Qt::TextSingleLine, palette(), isEnabled(), line,
                              foregroundRole());
        top += lineHeight;
    }
}

}  // namespace QuorlatCheck
