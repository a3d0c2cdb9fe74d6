#include "CheckCore/PDFLines/ReadingOrder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>

namespace CheckCore {

namespace {

double lineSize(const PDF::RawLine& l) {
    double s = 0;
    for (const PDF::Run& r : l.runs) s = std::max(s, r.size);
    return s > 0 ? s : l.box.height();
}

// In drawing order, pieces of one line are at most this many ems apart (the
// library itself splits a line at wider gaps); after ordering, neighbours on
// one baseline that no column cut separated may be further apart (a section
// number and its title, dot leaders, an equation and its number).
constexpr double drawnGap = 0.8;
constexpr double orderedGap = 4.0;

// Lines of one side that may stick into a column gutter without closing it,
// when that many consecutive rows stand beside each other across it (a
// column of text, not a displayed formula or a table).
constexpr std::size_t maxIntruders = 2;
constexpr int columnRows = 8;
// An intruding line spans at least this share of its side, which is a
// column of text at least this many ems wide (not a column of list labels or
// of line numbers beside a listing).
constexpr double spanShare = 0.5;
constexpr double columnEms = 12;
// Rows that show a gutter no line runs into.
constexpr int gutterRows = 2;

// Joins a piece to the previous one when both sit on the same baseline and
// the piece starts just right of where the previous one ends (the library
// splits a line where text was drawn out of order or after a wide gap).
std::vector<PDF::RawLine> joinedPieces(std::vector<PDF::RawLine> drawn, double widestGap) {
    std::vector<PDF::RawLine> out;
    out.reserve(drawn.size());
    for (PDF::RawLine& line : drawn) {
        if (!out.empty()) {
            PDF::RawLine& prev = out.back();
            double size = std::max(lineSize(prev), lineSize(line));
            double gap = line.box.minX - prev.box.maxX;
            bool sameBaseline = std::fabs(line.baseline - prev.baseline) <= 0.2 * size;
            if (prev.horizontal && line.horizontal && sameBaseline && gap >= -0.1 * size && gap <= widestGap * size) {
                bool space = gap > 0.15 * size && !prev.text.empty() && prev.text.back() != ' ' && !line.text.empty() &&
                             line.text.front() != ' ';
                if (space) {
                    prev.text += ' ';
                    prev.runs.back().text += ' ';
                }
                prev.text += line.text;
                for (PDF::Run& r : line.runs) prev.runs.push_back(std::move(r));
                prev.box.minX = std::min(prev.box.minX, line.box.minX);
                prev.box.minY = std::min(prev.box.minY, line.box.minY);
                prev.box.maxX = std::max(prev.box.maxX, line.box.maxX);
                prev.box.maxY = std::max(prev.box.maxY, line.box.maxY);
                continue;
            }
        }
        out.push_back(std::move(line));
    }
    return out;
}

class Cutter {
public:
    explicit Cutter(const std::vector<PDF::RawLine>& lines) : lines_(lines) {
        double typicalSize = 10;
        std::vector<double> sizes;
        for (const PDF::RawLine& l : lines) sizes.push_back(lineSize(l));
        if (!sizes.empty()) {
            std::nth_element(sizes.begin(), sizes.begin() + static_cast<long>(sizes.size() / 2), sizes.end());
            typicalSize = sizes[sizes.size() / 2];
        }
        // A gutter is at least most of an em wide: narrower gaps between
        // pieces of one line are word spaces or table cells.
        minGutter_ = std::max(4.0, 0.9 * typicalSize);
        minColumnWidth_ = columnEms * typicalSize;
    }

    void order(std::vector<std::size_t> ids, std::vector<std::size_t>& out) const {
        if (ids.size() <= 1) {
            out.insert(out.end(), ids.begin(), ids.end());
            return;
        }
        // Vertical gutter with lines on both sides at the same height. A line
        // or two of the left side that spans its column and runs on into the
        // gutter without reaching the right side's text (an overfull line of
        // code or a long address) narrows the gutter but does not close it,
        // and stays on the left.
        std::sort(ids.begin(), ids.end(), [&](std::size_t a, std::size_t b) { return box(a).minX < box(b).minX; });
        double bestGutter = 0, gutterAt = 0;
        const double leftEdge = box(ids[0]).minX;
        // The boxes that reach furthest right so far, furthest first.
        std::array<std::optional<PDF::Rect>, maxIntruders + 1> reaches;
        auto reachOut = [&](PDF::Rect b) {
            std::optional<PDF::Rect> next = b;
            for (std::optional<PDF::Rect>& r : reaches) {
                if (!next) break;
                if (!r || next->maxX > r->maxX) std::swap(next, r);
            }
        };
        reachOut(box(ids[0]));
        for (std::size_t i = 1; i < ids.size(); ++i) {
            const PDF::Rect& b = box(ids[i]);
            auto intrudes = [&](const std::optional<PDF::Rect>& r) {
                return b.minX - leftEdge >= minColumnWidth_ && r && r->maxX > b.minX - minGutter_ && r->maxX < b.minX &&
                       r->width() >= spanShare * (b.minX - leftEdge);
            };
            std::size_t intruders = 0;
            while (intruders < maxIntruders && intrudes(reaches[intruders])) ++intruders;
            // With nothing left of the intruders, the side is no column.
            const double reach =
                reaches[intruders] ? reaches[intruders]->maxX : std::numeric_limits<double>::infinity();
            double gap = b.minX - reach;
            if (gap >= minGutter_ && gap > bestGutter &&
                witnessed(ids, reach, b.minX, intruders > 0 ? columnRows : gutterRows)) {
                bestGutter = gap;
                gutterAt = (reach + b.minX) / 2;
            }
            reachOut(b);
        }
        if (bestGutter > 0) {
            std::vector<std::size_t> left, right;
            for (std::size_t id : ids) (box(id).minX < gutterAt ? left : right).push_back(id);
            order(std::move(left), out);
            order(std::move(right), out);
            return;
        }
        // Widest horizontal gap, top before bottom.
        std::sort(ids.begin(), ids.end(), [&](std::size_t a, std::size_t b) { return box(a).maxY > box(b).maxY; });
        double bestGap = 0, gapAt = 0;
        double floor = box(ids[0]).minY;
        for (std::size_t i = 1; i < ids.size(); ++i) {
            const PDF::Rect& b = box(ids[i]);
            double gap = floor - b.maxY;
            if (gap > bestGap) {
                bestGap = gap;
                gapAt = (floor + b.maxY) / 2;
            }
            floor = std::min(floor, b.minY);
        }
        if (bestGap > 0) {
            std::vector<std::size_t> top, bottom;
            for (std::size_t id : ids) (box(id).minY >= gapAt ? top : bottom).push_back(id);
            order(std::move(top), out);
            order(std::move(bottom), out);
            return;
        }
        // Lines that overlap in height and share no gutter: by baseline from
        // the top, then from the left.
        std::sort(ids.begin(), ids.end(), [&](std::size_t a, std::size_t b) {
            double ya = lines_[a].baseline, yb = lines_[b].baseline;
            double tolerance = 0.3 * std::min(lineSize(lines_[a]), lineSize(lines_[b]));
            if (std::fabs(ya - yb) > tolerance) return ya > yb;
            return box(a).minX < box(b).minX;
        });
        out.insert(out.end(), ids.begin(), ids.end());
    }

private:
    const PDF::Rect& box(std::size_t id) const { return lines_[id].box; }

    // `rows` consecutive rows of the lines ending left of `from` each have a
    // line starting right of `to` beside them (overlapping in height by at
    // least half the smaller line): a column gutter running down the page.
    // Pieces on one baseline count as one row, so neither a justified line
    // with a wide space (however many pieces the library made of it) nor the
    // gap after a section number or between the parts of a single running
    // header is taken for a gutter.
    bool witnessed(const std::vector<std::size_t>& ids, double from, double to, int rows) const {
        std::vector<std::size_t> left, right;
        for (std::size_t id : ids) {
            if (box(id).maxX <= from) left.push_back(id);
            if (box(id).minX >= to) right.push_back(id);
        }
        std::sort(left.begin(), left.end(),
                  [&](std::size_t a, std::size_t b) { return lines_[a].baseline > lines_[b].baseline; });
        auto beside = [&](std::size_t a) {
            const PDF::Rect& l = box(a);
            return std::any_of(right.begin(), right.end(), [&](std::size_t b) {
                const PDF::Rect& r = box(b);
                double overlap = std::min(l.maxY, r.maxY) - std::max(l.minY, r.minY);
                return overlap > 0.5 * std::min(l.height(), r.height());
            });
        };
        int run = 0;
        for (std::size_t i = 0; i < left.size();) {
            // One row: the lines whose baselines lie close to its first one.
            const PDF::RawLine& first = lines_[left[i]];
            bool witness = false;
            std::size_t j = i;
            for (; j < left.size(); ++j) {
                const PDF::RawLine& l = lines_[left[j]];
                double tolerance = 0.3 * std::min(lineSize(first), lineSize(l));
                if (std::fabs(first.baseline - l.baseline) > tolerance) break;
                witness = witness || beside(left[j]);
            }
            run = witness ? run + 1 : 0;
            if (run >= rows) return true;
            i = j;
        }
        return false;
    }

    const std::vector<PDF::RawLine>& lines_;
    double minGutter_ = 9;
    double minColumnWidth_ = 120;
};

// The number of a line that holds nothing but 1 to 4 digits.
std::optional<int> bareNumber(const PDF::RawLine& line) {
    std::string_view t = line.text;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (t.empty() || t.size() > 4) return std::nullopt;
    int value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Whether the numbered lines `ids` (top to bottom) count the page's lines:
// most follow on each other by one, at about the distance of lines of the
// text's size (`textSize`; the numbers themselves are often set smaller).
bool countsLines(const std::vector<PDF::RawLine>& lines, const std::vector<std::size_t>& ids,
                 const std::vector<int>& values, double textSize) {
    if (ids.size() < ReadingOrder::minimumLineNumbers) return false;
    std::size_t steps = 0;
    std::vector<double> distances;
    for (std::size_t k = 1; k < ids.size(); ++k) {
        if (values[k] == values[k - 1] + 1) ++steps;
        distances.push_back(lines[ids[k - 1]].baseline - lines[ids[k]].baseline);
    }
    if (static_cast<double>(steps) < 0.7 * static_cast<double>(ids.size() - 1)) return false;
    const double distance = median(std::move(distances));
    return distance > 0 && distance <= 1.8 * textSize;
}

}  // namespace

std::vector<PDF::RawLine> ReadingOrder::withoutLineNumbers(std::vector<PDF::RawLine> drawn) {
    // Bare numbers by their right edge (numbers set flush right in the left
    // margin) and by their left edge (flush left in the right margin).
    std::vector<std::size_t> numbered;
    std::vector<int> values(drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (!drawn[i].horizontal) continue;
        if (std::optional<int> v = bareNumber(drawn[i])) {
            numbered.push_back(i);
            values[i] = *v;
        }
    }
    if (numbered.size() < minimumLineNumbers) return drawn;
    std::vector<double> sizes;
    for (std::size_t i = 0; i < drawn.size(); ++i)
        if (drawn[i].horizontal && !bareNumber(drawn[i])) sizes.push_back(lineSize(drawn[i]));
    const double textSize = median(std::move(sizes));
    std::vector<bool> drop(drawn.size(), false);
    for (const bool byRight : {true, false}) {
        auto edge = [&](std::size_t i) { return byRight ? drawn[i].box.maxX : drawn[i].box.minX; };
        std::vector<std::size_t> sorted = numbered;
        std::sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) { return edge(a) < edge(b); });
        for (std::size_t a = 0; a < sorted.size();) {
            std::size_t b = a + 1;
            while (b < sorted.size() && edge(sorted[b]) - edge(sorted[b - 1]) <= 1.0) ++b;
            std::vector<std::size_t> column(sorted.begin() + static_cast<long>(a),
                                            sorted.begin() + static_cast<long>(b));
            a = b;
            std::sort(column.begin(), column.end(),
                      [&](std::size_t x, std::size_t y) { return drawn[x].baseline > drawn[y].baseline; });
            std::vector<int> columnValues;
            for (std::size_t i : column) columnValues.push_back(values[i]);
            if (!countsLines(drawn, column, columnValues, textSize)) continue;
            // The column stands in a margin: no other line starts beyond it.
            double left = drawn[column.front()].box.minX, right = drawn[column.front()].box.maxX;
            for (std::size_t i : column) {
                left = std::min(left, drawn[i].box.minX);
                right = std::max(right, drawn[i].box.maxX);
            }
            std::size_t before = 0, after = 0, others = 0;
            for (std::size_t i = 0; i < drawn.size(); ++i) {
                if (!drawn[i].horizontal || std::find(column.begin(), column.end(), i) != column.end()) continue;
                ++others;
                if (drawn[i].box.minX >= right - 0.5) ++after;
                if (drawn[i].box.maxX <= left + 0.5) ++before;
            }
            if (others == 0 ||
                (after < 0.9 * static_cast<double>(others) && before < 0.9 * static_cast<double>(others)))
                continue;
            for (std::size_t i : column) drop[i] = true;
        }
    }
    std::vector<PDF::RawLine> out;
    out.reserve(drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i)
        if (!drop[i]) out.push_back(std::move(drawn[i]));
    return out;
}

std::vector<PDF::RawLine> ReadingOrder::lines(std::vector<PDF::RawLine> drawn) {
    drawn = withoutLineNumbers(std::move(drawn));
    // Rotated and vertical lines (margin stamps, axis labels) span much of
    // the page's height and would block every horizontal cut: they come
    // first, in drawing order, and the page is ordered without them.
    std::vector<PDF::RawLine> out, flat;
    for (PDF::RawLine& l : drawn) (l.horizontal ? flat : out).push_back(std::move(l));
    std::vector<PDF::RawLine> lines = joinedPieces(std::move(flat), drawnGap);
    std::vector<std::size_t> ids(lines.size());
    std::iota(ids.begin(), ids.end(), 0);
    std::vector<std::size_t> order;
    order.reserve(lines.size());
    Cutter(lines).order(std::move(ids), order);
    std::vector<PDF::RawLine> ordered;
    ordered.reserve(lines.size());
    for (std::size_t id : order) ordered.push_back(std::move(lines[id]));
    for (PDF::RawLine& l : joinedPieces(std::move(ordered), orderedGap)) out.push_back(std::move(l));
    return out;
}

}  // namespace CheckCore
