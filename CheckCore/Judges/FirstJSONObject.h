#pragma once
// The first JSON object in a model's reply: models often wrap their JSON in
// prose or add a second object, so the reply is scanned for the first "{"
// and its matching "}" (braces inside strings do not count), and only that
// span is parsed.

#include <optional>
#include <string_view>

#include "QuorlatSupport/Json.h"

namespace CheckCore {

// The object, or nothing when the reply has no "{", ends before the object
// closes, or the span is not valid JSON or not an object. Never throws.
std::optional<QuorlatSupport::Json> firstJSONObject(std::string_view text) noexcept;

}  // namespace CheckCore
