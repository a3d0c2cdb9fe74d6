#pragma once
// Inline Markdown of the interface's own texts (help pages, notes) turned
// into escaped rich text for a Qt label: *emphasis*, **strong text**,
// `inline code`, [links](https://...) and <https://...>, and backslash
// escapes. Line breaks and runs of spaces stay as written; there are no
// blocks (headings, lists). Safe from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace QuorlatCheck {

// The rich text of `text`; nothing when it cannot be taken as written
// (malformed UTF-8, or a link to anything but http, https or mailto).
std::optional<std::string> inlineMarkdownRichText(std::string_view text);

// `text` as rich text that shows every character as written.
std::string plainRichText(std::string_view text);

}  // namespace QuorlatCheck
