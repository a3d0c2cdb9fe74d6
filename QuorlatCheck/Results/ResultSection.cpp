/*
 * Builds a section out of a hidden header label, a framed body and a hidden footer label. The
 * body's vertical layout is the rows() that callers fill. Also defines the shared label helpers
 * that the other panels use: localized text, plain wrapping labels, captions, font scaling, text
 * colour and icon-beside-text labels.
 */
#include "QuorlatCheck/Results/ResultSection.h"

#include <QFrame>
#include <QHBoxLayout>

#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Results/BucketAppearance.h"
#include "QuorlatCheck/Results/Symbols.h"

namespace QuorlatCheck {

ResultSection::ResultSection(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(4);
    header_ = plainLabel({}, this);
    scaleFont(*header_, 0.92, true);
    // Stays hidden until setHeader gets non-empty text; the footer works the same way.
    header_->hide();
    layout->addWidget(header_);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    body_ = frame;
    // rows_ belongs to the frame, so rows added there are drawn inside the styled panel.
    rows_ = new QVBoxLayout(body_);
    rows_->setContentsMargins(10, 6, 10, 6);
    rows_->setSpacing(8);
    layout->addWidget(body_);
    footer_ = plainLabel({}, this);
    scaleFont(*footer_, 0.85);
    setTextColour(*footer_, tintColour(Tint::secondary, palette()));
    footer_->hide();
    layout->addWidget(footer_);
}

void ResultSection::setHeader(const QString& text) {
    header_->setText(text);
    header_->setVisible(!text.isEmpty());
}

void ResultSection::setFooter(const QString& text) {
    footer_->setText(text);
    footer_->setVisible(!text.isEmpty());
}

QString uiText(std::string_view key) { return QString::fromStdString(localized(key)); }

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // PlainText means text such as "<b>" shows literally and is never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

QLabel* captionLabel(const QString& text, QWidget* parent, bool semibold) {
    auto* label = plainLabel(text, parent);
    scaleFont(*label, 0.85, semibold);
    // The caption's colour comes from the parent's palette, so parent must not be null.
    setTextColour(*label, tintColour(Tint::secondary, parent->palette()));
    return label;
}

void scaleFont(QWidget& widget, double factor, bool bold) {
    QFont font = widget.font();
    // pointSizeF is not positive when the font's size is set in pixels; then the size is kept and
    // only the weight changes.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    widget.setFont(font);
}

void setTextColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    // Both roles are set so that labels (WindowText) and text widgets (Text) use the colour.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget.setPalette(palette);
}

QWidget* symbolLabel(std::string_view symbol, const QString& text, const QColor& colour, QWidget* parent,
                     QLabel** textLabel) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(box);
    // The icon is a square one text line tall, so it lines up with the first line of the label.
    const int size = box->fontMetrics().height();
    icon->setPixmap(symbolIcon(symbol).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* label = plainLabel(text, box);
    setTextColour(*label, colour);
    row->addWidget(label, 1);
    // Optional out-parameter that hands back the text label so callers can change its text later.
    if (textLabel) *textLabel = label;
    return box;
}

}  // namespace QuorlatCheck
