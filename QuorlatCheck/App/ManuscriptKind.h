#pragma once
// The kinds of manuscript the application opens, stored as their raw values.

#include <optional>
#include <string>
#include <string_view>

namespace QuorlatCheck {

enum class ManuscriptKind { latex, markdown, word, pdf };

// "latex", "markdown", "word", "pdf".
std::string rawValue(ManuscriptKind kind);
// The kind of a raw value; nothing for any other text.
std::optional<ManuscriptKind> manuscriptKindFromRawValue(std::string_view raw);

}  // namespace QuorlatCheck
