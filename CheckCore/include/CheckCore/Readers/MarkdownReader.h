#pragma once
// Markdown manuscripts with pandoc-style citations ("[see @key, p. 3]",
// "@key says") to cited claims. Line by line: block markup decides which
// lines are prose and where paragraphs end; an inline pass over each prose
// line drops emphasis and markup, keeps code and link texts, turns inline
// mathematics into text and records citations.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "CheckCore/Readers/MarkedText.h"
#include "CheckCore/Records/Claim.h"
#include "QuorlatSupport/Characters.h"

namespace CheckCore {

struct MarkdownReader {
    // One manuscript text and its file name. Never fails; front matter, a
    // code block, an HTML comment or displayed mathematics left open hides
    // the rest of the text, and a warning names the line it opened on.
    Manuscript read(std::string_view text, const std::string& name) const;
    // A file read as UTF-8 (at most TextFile::maxBytes); throws
    // QuorlatSupport::Error<TextFile::Failure>.
    Manuscript read(const std::filesystem::path& file) const;

    // The text of a list item ("- x", "* x", "+ x", "12. x", "3) x"), or
    // nothing when the text is no list item.
    static std::optional<std::string> listItemText(std::string_view text);
    // The inline pass over one prose line: emphasis and tags dropped, code
    // and link texts kept, inline mathematics as text, citations recorded.
    // Linear in the length of the line.
    static void inlinePass(const Characters& line, MarkedText::Place place, MarkedText& out);
};

}  // namespace CheckCore
