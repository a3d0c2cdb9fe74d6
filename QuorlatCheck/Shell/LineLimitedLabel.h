#pragma once
// A wrapped label that shows at most a given number of lines: a longer text
// shows its first lines whole, the last of them ending in "…", and the
// label is only as tall as the lines it shows. The label's text stays the
// whole text (for the accessibility tree and for copying).

#include <QHash>
#include <QLabel>
#include <QStringList>

namespace QuorlatCheck {

class LineLimitedLabel : public QLabel {
public:
    LineLimitedLabel(int lines, QWidget* parent = nullptr);

    int lineLimit() const { return lines_; }

    // The lines drawn at a width of the text (the label's contents width,
    // margins taken off): at most the limit, the last one cut short with
    // "…" when the text goes on.
    QStringList linesShown(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList layOut(QString whole, int width) const;
    int textWidth(int width) const;
    int heightOfLines(int count) const;

    int lines_;
    // The lines laid out at the widths asked for lately, for the text they
    // were laid out from: a row asks for its height and draws itself many
    // times with the same text. Emptied when the text, the font or the
    // direction changes.
    mutable QString laidOutText_;
    mutable QHash<int, QStringList> laidOut_;
};

}  // namespace QuorlatCheck
