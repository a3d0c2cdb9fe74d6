#pragma once
// Lenient reading of the services' JSON answers: a value of an unexpected
// form counts as absent, and nothing here throws. Texts from the services
// are kept as plain text only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QuorlatSupport/Json.h"

namespace ReferenceHealth::ServiceJSON {

// The member of an object, or nullptr when `value` is not an object or has
// no such key.
const QuorlatSupport::Json* member(const QuorlatSupport::Json& value, std::string_view key) noexcept;
// The member's text, when it is a string.
std::optional<std::string> text(const QuorlatSupport::Json& value, std::string_view key);
// An integer number as it is; a fraction truncated toward zero when it
// fits; anything else (text, non-finite, out of range) nothing.
std::optional<std::int64_t> integer(const QuorlatSupport::Json& value) noexcept;

// Markup stripped and control characters turned into blanks: what a title,
// venue or name from a service may hold.
std::string plainText(std::string_view text);
// Control characters turned into blanks (runs collapsed) and nothing else.
std::string withoutControls(std::string_view text);

}  // namespace ReferenceHealth::ServiceJSON
