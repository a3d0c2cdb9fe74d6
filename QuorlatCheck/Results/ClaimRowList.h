#pragma once
// The rows of one claim section, made only where they can be seen. The
// list knows every claim it holds (by result index, in the order shown)
// and the height of each: measured for the rows it has made, estimated
// for the others. It makes rows for the part of itself that lies in the
// scrolling viewport and a viewport's height above and below, lays them
// out itself (no layout per row), and gives rows that scroll away back to
// its source to be reused. Its height is that of all its rows, so the
// scroll bar reads as if every row were there.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace QuorlatCheck {

class ClaimRow;

class ClaimRowList : public QWidget {
    Q_OBJECT
public:
    // Where the list's rows come from and what they show.
    class Source {
    public:
        virtual ~Source() = default;
        // A row for this index: the one given back last for it when there
        // is one, else a reused or new one.
        virtual ClaimRow* takeRow(std::size_t index, ClaimRowList& list) = 0;
        virtual void giveBack(ClaimRow* row) = 0;
        // The count of changes of what the row of this index shows and of
        // its height (a row shown at an older count is drawn again, a
        // height measured at an older one measured again).
        virtual std::uint64_t version(std::size_t index) const = 0;
        virtual std::uint64_t shapeVersion(std::size_t index) const = 0;
        virtual void display(ClaimRow& row, bool showsBucket) = 0;
        // The row stands in its place, shown.
        virtual void placed(ClaimRow& row) = 0;
        // A claim whose row is made wherever it is (the focus waits for it).
        virtual std::optional<std::size_t> pinned() const = 0;
        // The height the row of this index is likely to take at a width.
        virtual int estimatedHeight(std::size_t index, bool showsBucket, int width) = 0;
        // Moves the focus past the end (forward) or the start of this list:
        // to the next list's first row or the previous list's last one.
        virtual bool focusBeyond(const ClaimRowList& list, bool forward) = 0;
    };

    ClaimRowList(Source& source, bool showsBucket, QWidget* parent = nullptr);

    // The claims the list holds, in order. Rows for claims no longer held
    // go back to the source; nothing is made until `realise`.
    void setIndices(std::vector<std::size_t> indices);
    const std::vector<std::size_t>& indices() const noexcept { return indices_; }
    // Makes, draws and places the rows near the screen.
    void realise();
    // Gives every row back (the list is hidden or emptied).
    void releaseAll();
    // The rows made, in the order shown.
    std::vector<ClaimRow*> rows() const;
    // Focuses the row at a position (made and scrolled into view first).
    bool focusRow(std::size_t position);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Measured {
        int width = 0;
        int height = 0;
        std::uint64_t shape = 0;
    };
    int rowWidth() const;
    int heightAt(std::size_t position, int width);
    void measureAll();
    void setTotal(int total);
    std::pair<int, int> view() const;
    void watchAncestors();
    bool step(const ClaimRow& row, bool forward);

    Source& source_;
    bool showsBucket_;
    std::vector<std::size_t> indices_;
    std::unordered_map<std::size_t, std::size_t> positions_;  // by index
    std::vector<int> tops_;                                   // by position, and the end after the last
    std::unordered_map<std::size_t, Measured> measured_;
    std::map<std::size_t, ClaimRow*> rows_;
    int total_ = 0;
    int measuredWidth_ = -1;
    QPointer<QWidget> viewport_;
    std::vector<QPointer<QWidget>> watched_;
    QMetaObject::Connection scrolled_;
    QTimer later_;
    bool realising_ = false;
};

}  // namespace QuorlatCheck
