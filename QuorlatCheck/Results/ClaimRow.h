#pragma once
// One claim row of the sentences tab: the sentence (at most three lines),
// where it stands and the keys it cites, its bucket (in manuscript order)
// and the retraction and missing-reference badges. The row is one button:
// clicking it opens that claim. Up and Down, Tab and Shift+Tab move to the
// row above or below, in the order the list shows them.
//
// Rows are made only for the part of a list that is on screen (and a
// screen's worth around it) and are reused for other claims when they
// scroll away; `setIndex` gives a row to another claim.

#include <QPushButton>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "CheckCore/Records/Claim.h"
#include "QuorlatCheck/Results/BucketAppearance.h"

class QLabel;
class QProgressBar;

namespace QuorlatCheck {

// Where a claim stands: "file:line"; else the file and page
// ("place.page"); else the file and paragraph ("place.paragraph"); else
// the file alone.
std::string placeText(const CheckCore::SourceLocation& location);

// The retraction and missing-reference badges of a result: side by side
// when they fit the width, else one under the other.
class ClaimBadges : public QWidget {
    Q_OBJECT
public:
    explicit ClaimBadges(QWidget* parent = nullptr);
    void display(const CheckCore::Judgment& judgment);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    QWidget* retracted_;
    QWidget* notFound_;
    bool stacked_ = false;
};

class ClaimRow : public QPushButton {
    Q_OBJECT
public:
    ClaimRow(std::size_t index, QWidget* parent = nullptr);

    std::size_t index() const noexcept { return index_; }
    // Gives the row to another claim (or, with no index, puts it aside
    // unnamed until it is given one).
    void setIndex(std::optional<std::size_t> index);
    // `working`: the small indicator of a result still at the rule stage.
    void display(const CheckCore::CheckResult& result, ClaimBucket bucket, bool showsBucket, bool working);
    QSize sizeHint() const override;

    // What the row last drew, by its list's count of changes (0: nothing).
    std::uint64_t shownVersion = 0;
    // Moves the focus to the row before (false) or after (true) this one;
    // false when there is none. Set by the list holding the row.
    std::function<bool(bool forward)> step;

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::size_t index_;
    QLabel* icon_;
    QLabel* text_;
    QLabel* place_;
    QProgressBar* working_;
    QLabel* bucket_;
    ClaimBadges* badges_;
    QWidget* body_;
    std::optional<ClaimBucket> shownBucket_;
    std::optional<std::string> shownText_;
};

}  // namespace QuorlatCheck
