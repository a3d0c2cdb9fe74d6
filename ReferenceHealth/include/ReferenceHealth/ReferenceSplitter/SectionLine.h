#pragma once
// One visual line of a manuscript as the reference-list splitter reads it:
// its text and, for lines built from PDF fragments, its page, box, height
// and column. Lines cut from plain text carry only their text (and, while a
// plain-text list is being split, a paragraph marker in `minY`).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ReferenceHealth {

struct SectionLine {
    std::string text;
    std::optional<std::int64_t> page;
    std::optional<double> minX;
    std::optional<double> maxX;
    std::optional<double> minY;          // bottom edge (points, y upwards)
    std::optional<double> height;        // at least 1 in lines built from fragments
    std::optional<std::int64_t> column;  // 0 left (or only) column, 1 right column

    bool operator==(const SectionLine& other) const;
    std::size_t hash() const;
};

}  // namespace ReferenceHealth
