#pragma once
// A quoted text (a cited sentence, a passage) with the highlighter's marks
// painted as background colours: shared terms in the accent colour, agreeing
// numbers in green, the sentence's missing numbers in orange, a later kind
// painted over an earlier one. Read-only, selectable, plain text, in the
// text's own direction and language; as tall as its text.

#include <QTextEdit>
#include <string>

#include "QuorlatCheck/Results/Highlighter/Highlighter.h"

namespace QuorlatCheck {

// Paints the marks onto a document holding exactly `text` as plain text.
// A range that does not fall inside the document is skipped.
void highlightedText(QTextDocument& document, const std::string& text, const Highlighter::Marks& marks,
                     const QPalette& palette);

class MarkedText : public QTextEdit {
    Q_OBJECT
public:
    explicit MarkedText(QWidget* parent = nullptr);

    void display(const std::string& text, const Highlighter::Marks& marks);
    const std::string& shownText() const noexcept { return text_; }
    // The background painted under the character at a UTF-16 position
    // (transparent where none is).
    QColor markAt(int position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    std::string text_;
    Highlighter::Marks marks_;
};

}  // namespace QuorlatCheck
