/*
 * Supplies the home screen's drop frame and its URL filter. droppedFiles keeps only local paths.
 * The zone itself only paints a dashed rounded border, whose colour setTargeted switches; the drag
 * events are handled by the widget that owns the zone.
 */
#include "QuorlatCheck/Shell/DropZone.h"

#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "QuorlatCheck/Shell/Controls.h"

namespace QuorlatCheck {

std::vector<std::filesystem::path> droppedFiles(const QMimeData& data) {
    std::vector<std::filesystem::path> files;
    // Drops URLs that are not files and file URLs with an empty path; the order of the others is
    // kept.
    for (const QUrl& url : data.urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) files.emplace_back(url.toLocalFile().toStdString());
    return files;
}

DropZone::DropZone(QWidget* parent) : QFrame(parent) {
    setObjectName("ui.home.drop");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* label = wrappingLabel(localizedText("home.drop"), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    setMinimumHeight(80);
}

void DropZone::setTargeted(bool targeted) {
    // A repeated value causes no repaint.
    if (targeted == targeted_) return;
    targeted_ = targeted;
    update();
}

void DropZone::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = targeted_ ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
    // The idle border is the text colour at half opacity; while targeted it is the full highlight
    // colour.
    if (!targeted_) colour.setAlphaF(0.5);
    QPen pen(colour, 1.5);
    // Qt measures dash lengths in pen widths, so dividing by the 1.5 width gives 6-pixel dashes
    // with 4-pixel gaps.
    pen.setDashPattern({6 / 1.5, 4 / 1.5});
    painter.setPen(pen);
    // Inset by half the pen width so that the 1.5-pixel stroke lies wholly inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
}

}  // namespace QuorlatCheck
