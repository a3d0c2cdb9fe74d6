/*
 * Finds the first "{" and walks forward, tracking brace depth and whether it is inside a string,
 * then parses only the span up to the matching "}". For `ok {"a":"}"} {"b":1}` the span parsed is
 * `{"a":"}"}`.
 */
#include "CheckCore/Judges/FirstJSONObject.h"
#include "QuorlatSupport/Json.h"

namespace CheckCore {

std::optional<QuorlatSupport::Json> firstJSONObject(std::string_view text) noexcept {
    const std::size_t start = text.find('{');
    if (start == std::string_view::npos) return std::nullopt;
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash only matters inside a string, where it hides the next character, so \"
            // does not end the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 1) {
                std::optional<QuorlatSupport::Json> json =
                    QuorlatSupport::tryParseJson(text.substr(start, i - start + 1));
                if (!json || !json->is_object()) return std::nullopt;
                return json;
            }
            --depth;
        }
    }
    return std::nullopt;
}

}  // namespace CheckCore
