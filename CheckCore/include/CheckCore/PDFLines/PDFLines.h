#pragma once
// The positioned text lines of a PDF's first pages: per page its crop box
// and its lines (text, box, font size, optional font runs), plus the title
// and subject metadata. A neutral value with a JSON form, so tests and tools
// can feed the paragraph pipeline with hand-made lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CheckCore/PDFLines/PDFFolderIndex.h"
#include "QuorlatSupport/Json.h"

namespace CheckCore {

struct PDFLines {
    // A line box in page coordinates (points, y upwards).
    struct Box {
        double minX = 0;
        double maxX = 0;
        double minY = 0;
        double maxY = 0;
        double midY = 0;
        double width = 0;

        // The box of a line given by its left edge, bottom edge, width and height.
        static Box of(double x, double y, double w, double h);
        bool operator==(const Box&) const = default;
    };

    // One stretch of uniform font within a line.
    struct Run {
        std::string text;
        double size = 0;  // point size; 0 when the stretch carries no font

        bool operator==(const Run& other) const;
    };

    // Filled by name: Line{.text = "...", .x = 72, .y = 720, .w = 400, .h = 10, .size = 10}.
    struct Line {
        std::string text{};  // as read, not trimmed
        double x = 0;
        double y = 0;
        double w = 0;
        double h = 0;
        double size = 0;
        std::optional<std::vector<Run>> runs{};
        // The box as measured when the line was read; never encoded.
        std::optional<Box> exact{};

        // `exact` when present, else the box of x, y, w, h.
        Box box() const { return exact ? *exact : Box::of(x, y, w, h); }

        bool operator==(const Line& other) const;
    };

    struct Page {
        std::int64_t page = 0;  // 1-based
        double width = 0;       // crop box size
        double height = 0;
        std::optional<double> x;  // crop box left edge; absent when 0
        std::optional<double> y;  // crop box bottom edge; absent when 0
        std::vector<Line> lines;

        bool operator==(const Page& other) const;
    };

    std::int64_t pageCount = 0;  // pages of the whole document
    std::vector<Page> pages;
    std::optional<std::string> title;
    std::optional<std::string> subject;
    // "cannot_open", "encrypted" or "took_too_long" when nothing was read.
    std::optional<std::string> unreadable;

    bool operator==(const PDFLines& other) const;
    // The JSON text (sorted keys); throws JsonError(nonFiniteNumber) on NaN.
    std::string jsonData() const;
    // Decodes JSON text; throws QuorlatSupport::JsonError.
    static PDFLines fromJSONData(std::string_view data);

    // The probe of the first two pages; nothing when the file could not be
    // opened, is locked or took too long to read.
    std::optional<PDFFolderIndex::Probe> probe() const;
};

}  // namespace CheckCore
