#pragma once
// Puts the lines the PDF library found on a page into reading order. The
// library delivers lines in the order the text was drawn, which for many
// producers interleaves columns, headers and footnotes. Here, pieces of one
// visual line are joined, and the page is cut recursively along its white
// space: at a vertical gutter with text on both sides in consecutive rows
// (columns, left before right), otherwise at the widest horizontal gap (top
// before bottom). A wide space inside a single row is no gutter: the pieces
// of a justified line stay together, in order. Two-column pages thus come
// out column by column, with full-width titles, figures and footers in their
// places. Rotated lines (margin stamps) come first.

#include <cstddef>
#include <vector>

#include "CheckCore/PDF/PDFDocument.h"

namespace CheckCore {

struct ReadingOrder {
    ReadingOrder() = delete;

    static std::vector<PDF::RawLine> lines(std::vector<PDF::RawLine> drawn);

    // The page's lines without the line numbers of a review layout: a
    // column of at least `minimumLineNumbers` bare numbers (aligned on one
    // edge, in a margin that no other line crosses) that count up by one
    // from line to line, at about one line's distance.
    static std::vector<PDF::RawLine> withoutLineNumbers(std::vector<PDF::RawLine> drawn);
    static constexpr std::size_t minimumLineNumbers = 6;
};

}  // namespace CheckCore
