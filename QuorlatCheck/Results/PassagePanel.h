#pragma once
// The compare screen's passage panel: which paper the shown passage comes
// from, its page (and whether it is the user's own highlight), its text with
// what it shares with the sentence marked, and the buttons that step to
// another candidate (or back from a searched passage), open the paper
// search and open the passage in the sibling application that supplied the
// text.

#include "QuorlatCheck/Results/RoundedPanel.h"

class QLabel;
class QPushButton;

namespace QuorlatCheck {

struct CompareContent;
class MarkedText;

class PassagePanel : public RoundedPanel {
    Q_OBJECT
public:
    explicit PassagePanel(QWidget* parent = nullptr);
    void refresh(const CompareContent& content);

Q_SIGNALS:
    void anotherRequested();
    void searchRequested();
    void openRequested();

private:
    QLabel* position_;
    QLabel* title_;
    QLabel* page_;
    MarkedText* text_;
    QLabel* legend_;
    QLabel* noPassage_;
    QPushButton* another_;
    QPushButton* search_;
    QPushButton* open_;
};

}  // namespace QuorlatCheck
