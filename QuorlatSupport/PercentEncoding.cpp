/*
 * Percent-encodes every byte outside the RFC 3986 unreserved set, and decodes %XX escapes back to
 * raw bytes. Decoding fails as a whole on any truncated or non-hex escape.
 */
#include "QuorlatSupport/PercentEncoding.h"

namespace QuorlatSupport {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool isUnreserved(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Works on bytes, so a two-byte UTF-8 character becomes two escapes in uppercase hex; a space
// becomes %20.
std::string percentEncoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (isUnreserved(c)) {
            out += c;
        } else {
            auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '+' is kept as it is rather than turned into a space, and decoded bytes are not
        // checked as UTF-8.
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Two bytes must follow the '%', so "%4" or a trailing "%" returns nullopt.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

}  // namespace QuorlatSupport
