#pragma once
// What the reference-list splitter reads of a PDF: positioned text lines
// (one trimmed, non-empty line per fragment with its box relative to the
// page's crop-box origin, in points, y growing upwards) and the size of
// every page read. The PDF layer of the checking core fills them; the
// splitter needs nothing else of a PDF.

#include <cstddef>
#include <cstdint>
#include <string>

#include "QuorlatSupport/Hash.h"
#include "QuorlatSupport/Json.h"

namespace ReferenceHealth {

struct TextFragment {
    std::int64_t page = 0;  // 1-based
    std::string text;
    double minX = 0;
    double maxX = 0;
    double minY = 0;
    double maxY = 0;

    bool operator==(const TextFragment& o) const {
        return page == o.page && QuorlatSupport::fieldEqual(text, o.text) && minX == o.minX && maxX == o.maxX &&
               minY == o.minY && maxY == o.maxY;
    }
    std::size_t hash() const {
        QuorlatSupport::Hasher h;
        h.add(page);
        h.add(text);
        h.add(minX);
        h.add(maxX);
        h.add(minY);
        h.add(maxY);
        return h.value();
    }
    QuorlatSupport::Json toJSON() const {
        QuorlatSupport::Json j = QuorlatSupport::Json::object();
        j["page"] = page;
        j["text"] = text;
        j["minX"] = QuorlatSupport::finiteNumber(minX, "minX");
        j["maxX"] = QuorlatSupport::finiteNumber(maxX, "maxX");
        j["minY"] = QuorlatSupport::finiteNumber(minY, "minY");
        j["maxY"] = QuorlatSupport::finiteNumber(maxY, "maxY");
        return j;
    }
    static TextFragment fromJSON(const QuorlatSupport::Json& json) {
        QuorlatSupport::JsonReader r(json, "TextFragment");
        return TextFragment{r.integer("page"), r.string("text"), r.number("minX"),
                            r.number("maxX"),  r.number("minY"), r.number("maxY")};
    }
};

struct PageSize {
    std::int64_t page = 0;  // 1-based
    double width = 0;       // points
    double height = 0;

    bool operator==(const PageSize&) const = default;
    std::size_t hash() const {
        QuorlatSupport::Hasher h;
        h.add(page);
        h.add(width);
        h.add(height);
        return h.value();
    }
    QuorlatSupport::Json toJSON() const {
        QuorlatSupport::Json j = QuorlatSupport::Json::object();
        j["page"] = page;
        j["width"] = QuorlatSupport::finiteNumber(width, "width");
        j["height"] = QuorlatSupport::finiteNumber(height, "height");
        return j;
    }
    static PageSize fromJSON(const QuorlatSupport::Json& json) {
        QuorlatSupport::JsonReader r(json, "PageSize");
        return PageSize{r.integer("page"), r.number("width"), r.number("height")};
    }
};

}  // namespace ReferenceHealth
