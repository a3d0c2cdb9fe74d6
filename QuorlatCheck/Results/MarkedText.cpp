/*
 * Shows a quoted text read-only with the highlighter's ranges painted as background colours, and
 * keeps the widget exactly as tall as the laid-out text. `display` sets the text's direction, font
 * and content, then has `highlightedText` paint the marks, then fits the height. Every later
 * change in the layout's size and every resize calls `fitHeight` again, which pins the minimum and
 * maximum height to the same value. `markAt` reads those painted backgrounds back by position.
 */
#include "QuorlatCheck/Results/MarkedText.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

#include "QuorlatCheck/Language/ContentLanguage.h"
#include "QuorlatCheck/Results/BucketAppearance.h"
#include "QuorlatCheck/Shell/ContentText.h"

namespace QuorlatCheck {

namespace {

// Works on a copy and sets only its alpha; the opacity runs from 0 (clear) to 1 (solid).
QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

}  // namespace

void highlightedText(QTextDocument& document, const std::string& text, const Highlighter::Marks& marks,
                     const QPalette& palette) {
    // A range's lower and upper values index into `bounds`, and the entries they pick are used
    // directly as document positions.
    const std::vector<std::size_t> bounds = Highlighter::utf16Bounds(text);
    const int length = document.characterCount() - 1;  // without the closing paragraph separator
    const auto paint = [&](const std::vector<Highlighter::Range>& ranges, const QColor& colour) {
        QTextCharFormat format;
        format.setBackground(colour);
        for (const Highlighter::Range& range : ranges) {
            // Skips empty or reversed ranges and any range whose upper index lies past `bounds`;
            // with five bounds, for example, upper may be at most 4.
            if (range.lower >= range.upper || range.upper >= bounds.size()) continue;
            const auto from = static_cast<int>(bounds[range.lower]);
            const auto to = static_cast<int>(bounds[range.upper]);
            // A range ending beyond the document's text is skipped, so a document holding some
            // other text is never painted past its end.
            if (to > length) continue;
            QTextCursor cursor(&document);
            cursor.setPosition(from);
            cursor.setPosition(to, QTextCursor::KeepAnchor);
            // Merging changes only the background and keeps the rest of the format, so a later
            // paint over the same span replaces the earlier colour.
            cursor.mergeCharFormat(format);
        }
    };
    // The order is what settles overlaps: terms first, then numbers, then missing numbers, so
    // where two ranges meet the later kind's colour stays.
    paint(marks.terms, withOpacity(tintColour(Tint::accent, palette), 0.16));
    paint(marks.numbers, withOpacity(tintColour(Tint::green, palette), 0.25));
    paint(marks.missingNumbers, withOpacity(tintColour(Tint::orange, palette), 0.30));
}

MarkedText::MarkedText(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
}

void MarkedText::display(const std::string& text, const Highlighter::Marks& marks) {
    // Repeating the same text and marks does nothing, but an empty document is always set again,
    // so an empty text never takes this early return.
    if (text == text_ && marks == marks_ && !document()->isEmpty()) return;
    text_ = text;
    marks_ = marks;
    applyContentLanguage(*this, text);
    // The text's own direction, aligned to its leading edge, whatever the window's.
    QTextOption option = document()->defaultTextOption();
    const std::optional<TextDirection> direction = ContentLanguage::direction(text);
    // When the language gives no direction, the widget's own layout direction is used.
    option.setTextDirection(!direction                                 ? layoutDirection()
                            : *direction == TextDirection::rightToLeft ? Qt::RightToLeft
                                                                       : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeading);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDefaultTextOption(option);
    // The font is set before the text so the first layout already uses the widget's font.
    document()->setDefaultFont(font());
    setPlainText(QString::fromStdString(text));
    // Painting comes after `setPlainText`, because replacing the document's content would drop any
    // formats made earlier.
    highlightedText(*document(), text, marks, palette());
    fitHeight();
}

QColor MarkedText::markAt(int position) const {
    QTextCursor cursor(document());
    // A cursor reports the format of the character before it, so position p is read at p + 1. With
    // 10 characters of text, positions 0 to 9 are valid and anything else gives transparent.
    if (position < 0 || position + 1 > document()->characterCount() - 1) return Qt::transparent;
    cursor.setPosition(position + 1);
    const QBrush brush = cursor.charFormat().background();
    return brush.style() == Qt::NoBrush ? QColor(Qt::transparent) : brush.color();
}

void MarkedText::fitHeight() {
    // With no frame the frame term is 0, so a document 37.4 px tall gives ceil 38, plus 2, which
    // is 40.
    const int height = static_cast<int>(std::ceil(document()->size().height())) + frameWidth() * 2 + 2;
    // The guard keeps the update from repeating once the height already matches; equal minimum and
    // maximum fix the height.
    if (height != this->height() || minimumHeight() != height) {
        setMinimumHeight(height);
        setMaximumHeight(height);
        updateGeometry();
    }
}

void MarkedText::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // A new width rewraps the text, so the height is fitted again after the base class has
    // resized.
    fitHeight();
}

QSize MarkedText::sizeHint() const {
    // The same rounded document height plus 2 that `fitHeight` uses, without the frame term.
    return {QTextEdit::sizeHint().width(), static_cast<int>(std::ceil(document()->size().height())) + 2};
}

// At least 60 px wide and one line tall.
QSize MarkedText::minimumSizeHint() const { return {60, fontMetrics().lineSpacing()}; }

}  // namespace QuorlatCheck
