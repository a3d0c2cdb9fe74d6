#pragma once
// The sentences tab's claim list. Grouped: one section per verdict bucket
// that holds a result, in display order, with a header (title and count)
// and an explaining footer. Manuscript order: one section with every
// result in index order, each row naming its bucket. A row shows the
// sentence, where it stands, the keys it cites, its bucket and the
// retraction and missing-reference badges; clicking it opens that claim.
//
// Rows and sections are made once and updated in place as the run
// publishes results; a row moves between sections when its bucket changes.

#include <QPointer>
#include <QPushButton>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "CheckCore/Records/Claim.h"
#include "QuorlatCheck/Results/ResultSection.h"
#include "QuorlatCheck/Session/CheckRun.h"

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
    // `working`: the small indicator of a result still at the rule stage.
    void display(const CheckCore::CheckResult& result, ClaimBucket bucket, bool showsBucket, bool working);
    QSize sizeHint() const override;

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
    std::string shownText_;
};

class ClaimSections : public QWidget {
    Q_OBJECT
public:
    explicit ClaimSections(QWidget* parent = nullptr);

    // Tells which claim a row opens (its result index).
    void setOpen(std::function<void(std::size_t)> open) { open_ = std::move(open); }
    // Draws the run's results in the given order.
    void refresh(const CheckRun* run, bool manuscriptOrder);

private:
    ClaimRow* row(std::size_t index);
    void place(ResultSection& section, const std::vector<ClaimRow*>& rows);

    std::function<void(std::size_t)> open_;
    std::map<ClaimBucket, ResultSection*> buckets_;
    ResultSection* ordered_;
    QLabel* noClaims_;
    std::map<std::size_t, ClaimRow*> rows_;
    std::map<ResultSection*, std::vector<ClaimRow*>> placed_;
    const CheckRun* shownRun_ = nullptr;
};

}  // namespace QuorlatCheck
