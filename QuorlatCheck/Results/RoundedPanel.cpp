/*
 * Paints the whole widget as one antialiased rounded rectangle in fill_. fill_ starts as the
 * palette's secondary background, and setFill repaints only when the colour actually changes.
 */
#include "QuorlatCheck/Results/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

#include "QuorlatCheck/Results/BucketAppearance.h"

namespace QuorlatCheck {

RoundedPanel::RoundedPanel(QWidget* parent) : QWidget(parent), fill_(secondaryBackground(palette())) {
    setAttribute(Qt::WA_StyledBackground, false);
}

void RoundedPanel::setFill(const QColor& fill) {
    if (fill == fill_) return;
    fill_ = fill;
    update();
}

QColor RoundedPanel::secondaryBackground(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    // Dark palettes get a window colour 35% lighter; light palettes get one 6% darker.
    return isDark(palette) ? window.lighter(135) : window.darker(106);
}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, fill_);
}

}  // namespace QuorlatCheck
