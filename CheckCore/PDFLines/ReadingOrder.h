#pragma once
// Puts the lines the PDF library found on a page into reading order. The
// library delivers lines in the order the text was drawn, which for many
// producers interleaves columns, headers and footnotes. Here, pieces of one
// visual line are joined, and the page is cut recursively along its white
// space: at a vertical gutter with text on both sides at the same height
// (columns, left before right), otherwise at the widest horizontal gap (top
// before bottom). Two-column pages thus come out column by column, with
// full-width titles, figures and footers in their places. Rotated lines
// (margin stamps) come first.

#include <vector>

#include "CheckCore/PDF/PDFDocument.h"

namespace CheckCore {

struct ReadingOrder {
    ReadingOrder() = delete;

    static std::vector<PDF::RawLine> lines(std::vector<PDF::RawLine> drawn);
};

}  // namespace CheckCore
