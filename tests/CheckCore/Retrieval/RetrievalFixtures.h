#pragma once
// Small builders for paper texts, paragraphs and sentences of known word
// counts, shared by the retrieval tests.

#include <cstdint>
#include <string>
#include <vector>

#include "CheckCore/Records/PaperText.h"

namespace CheckCoreTest {

inline CheckCore::Paragraph paragraph(std::int64_t index, std::string text, std::int64_t page = 1,
                                      CheckCore::Paragraph::Kind kind = CheckCore::Paragraph::Kind::body) {
    CheckCore::Paragraph p;
    p.index = index;
    p.page = page;
    p.kind = kind;
    p.text = std::move(text);
    return p;
}

// A paper whose body paragraphs are the given texts, on page 1, numbered
// from 0. Each text should end with a full stop so that no two are joined.
inline CheckCore::PaperText paper(const std::vector<std::string>& texts) {
    CheckCore::PaperText t;
    t.source = CheckCore::PaperText::Source::given;
    t.pageCount = 1;
    for (std::size_t i = 0; i < texts.size(); ++i)
        t.paragraphs.push_back(paragraph(static_cast<std::int64_t>(i), texts[i]));
    return t;
}

// A sentence of exactly `words` words that starts with `tag` (capitalised,
// so that it starts a new sentence) and ends with a full stop.
inline std::string sentence(const std::string& tag, int words) {
    std::string s = tag;
    for (int i = 1; i < words; ++i) s += " w";
    return s + ".";
}

}  // namespace CheckCoreTest
