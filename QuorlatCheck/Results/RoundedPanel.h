#pragma once
// The compare screen's boxes: a rounded rectangle (corner radius 12)
// filled with one colour behind the box's content, padded 14 points.

#include <QColor>
#include <QWidget>

namespace QuorlatCheck {

class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    explicit RoundedPanel(QWidget* parent = nullptr);
    void setFill(const QColor& fill);
    QColor fill() const { return fill_; }
    // The secondary level of the window's background.
    static QColor secondaryBackground(const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
};

}  // namespace QuorlatCheck
