#pragma once
// Fixtures of the reference-list splitter tests: fragments and page sizes
// written as JSON, and section lines made from texts.

#include <string>
#include <vector>

#include "ReferenceHealth/ReferenceSplitter/JSONForms.h"
#include "ReferenceHealth/ReferenceSplitter/ReferenceSplitter.h"

namespace SplitterFixtures {

using ReferenceHealth::PageSize;
using ReferenceHealth::SectionLine;
using ReferenceHealth::TextFragment;

inline std::vector<TextFragment> fragments(const std::string& json) {
    std::vector<TextFragment> out;
    for (const QuorlatSupport::Json& f : QuorlatSupport::parseJson(json))
        out.push_back(QuorlatSupport::fromJSON<TextFragment>(f));
    return out;
}

inline std::vector<PageSize> pages(const std::string& json) {
    std::vector<PageSize> out;
    for (const QuorlatSupport::Json& p : QuorlatSupport::parseJson(json))
        out.push_back(QuorlatSupport::fromJSON<PageSize>(p));
    return out;
}

// Lines holding their text only, as cut from plain text.
inline std::vector<SectionLine> textLines(const std::vector<std::string>& texts) {
    std::vector<SectionLine> out;
    for (const std::string& t : texts) out.push_back(SectionLine{t, {}, {}, {}, {}, {}, {}});
    return out;
}

inline std::vector<std::string> texts(const std::vector<SectionLine>& lines) {
    std::vector<std::string> out;
    for (const SectionLine& l : lines) out.push_back(l.text);
    return out;
}

// A line of page 1, column 0, 10 points high.
inline SectionLine placed(std::string text, double minX, double minY, double height = 10, std::int64_t page = 1,
                          std::int64_t column = 0) {
    return SectionLine{std::move(text), page, minX, minX + 300, minY, height, column};
}

}  // namespace SplitterFixtures
