#include "CheckCore/Judges/OwnKeySecret.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "QuorlatSupport/Regex.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

std::string_view trimmingWhitespaceAndNewlines(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

OwnKeySecret::OwnKeySecret(std::string_view text) : value_(trimmingWhitespaceAndNewlines(text)) {}

bool OwnKeySecret::breaksHeaderLine() const noexcept {
    for (const char c : value_) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

std::string OwnKeyRedaction::redact(std::string_view text) {
    // Built on every call, as cheap as redaction needs to be; a pattern
    // that cannot be built leaves the text as it is.
    const QuorlatSupport::Regex pattern("sk-ant-[A-Za-z0-9_\\-]{4,}");
    if (!pattern.valid()) return std::string(text);
    const icu::UnicodeString input = QuorlatSupport::toUnicode(text);
    if (!pattern.contains(input)) return std::string(text);
    // ICU's replacement syntax treats "$" and "\" specially; the mask has neither.
    const std::string replacement = std::string(keyPrefix) + std::string(masked);
    return QuorlatSupport::toUTF8(pattern.replaceAll(input, QuorlatSupport::toUnicode(replacement)));
}

std::string OwnKeyRedaction::redact(std::string_view text, std::string_view key) {
    std::string out(text);
    if (QuorlatSupport::graphemeCount(key) > 7) {
        std::string replaced;
        std::size_t from = 0;
        for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, from)) {
            replaced.append(out, from, at - from);
            replaced += masked;
            from = at + key.size();
        }
        replaced.append(out, from, std::string::npos);
        out = std::move(replaced);
    }
    return redact(out);
}

}  // namespace CheckCore
