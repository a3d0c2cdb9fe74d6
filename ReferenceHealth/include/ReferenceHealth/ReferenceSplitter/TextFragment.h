#pragma once
// What the reference-list splitter reads of a PDF: positioned text lines
// (one trimmed, non-empty line per fragment with its box relative to the
// page's crop-box origin, in points, y growing upwards) and the size of
// every page read. The PDF layer of the checking core fills them; the
// splitter needs nothing else of a PDF.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ReferenceHealth {

struct TextFragment {
    std::int64_t page = 0;  // 1-based
    std::string text;
    double minX = 0;
    double maxX = 0;
    double minY = 0;
    double maxY = 0;

    bool operator==(const TextFragment& o) const;
    std::size_t hash() const;
};

struct PageSize {
    std::int64_t page = 0;  // 1-based
    double width = 0;       // points
    double height = 0;

    bool operator==(const PageSize& o) const;
    std::size_t hash() const;
};

}  // namespace ReferenceHealth
