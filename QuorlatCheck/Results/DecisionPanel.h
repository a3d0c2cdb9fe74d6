#pragma once
// The compare screen's decision panel: the note field with accept and
// reject (side by side when both fit, else accept above reject), or, once
// decided, the decision with its date, its note and undo; below it the step
// to the next result that still asks for a decision. An unverifiable
// result cannot be decided: it shows no decision block.

#include <QWidget>
#include <cstddef>

#include "CheckCore/Trail/Trail.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace QuorlatCheck {

struct CompareContent;

class DecisionPanel : public QWidget {
    Q_OBJECT
public:
    explicit DecisionPanel(QWidget* parent = nullptr);
    void refresh(const CompareContent& content);
    // Whether accept and reject stand one above the other.
    bool stacked() const noexcept { return stacked_; }

Q_SIGNALS:
    void decide(CheckCore::Trail::UserDecision::Status status);
    void undo();
    void noteEdited(const QString& note);
    void next(std::size_t index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void arrange();

    QWidget* decided_;
    QLabel* statusIcon_;
    QLabel* status_;
    QLabel* date_;
    QLabel* storedNote_;
    QPushButton* undo_;
    QWidget* undecided_;
    QLineEdit* note_;
    QWidget* buttons_;
    QBoxLayout* buttonBox_;
    QPushButton* accept_;
    QPushButton* reject_;
    QPushButton* next_;
    std::size_t nextIndex_ = 0;
    bool stacked_ = false;
};

}  // namespace QuorlatCheck
