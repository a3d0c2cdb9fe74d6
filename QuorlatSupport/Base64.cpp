#include "QuorlatSupport/Base64.h"

#include <cstdint>

namespace QuorlatSupport {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) noexcept {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64Encoded(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t word = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) word |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) word |= static_cast<std::uint8_t>(bytes[i + 2]);
        out += alphabet[(word >> 18) & 63];
        out += alphabet[(word >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(word >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[word & 63] : '=';
    }
    return out;
}

std::optional<std::string> base64Decoded(std::string_view text, Base64Padding padding) {
    // The "=" that end the text, at most two, and only on a whole group.
    std::size_t equals = 0;
    while (equals < text.size() && text[text.size() - 1 - equals] == '=') ++equals;
    if (equals > 2) return std::nullopt;
    if (equals > 0 && text.size() % 4 != 0) return std::nullopt;
    if (equals == 0 && text.size() % 4 != 0 && padding == Base64Padding::required) return std::nullopt;
    const std::string_view data = text.substr(0, text.size() - equals);
    // A last group of one character holds no whole byte; with the padding
    // counted, a whole group has at least two data characters.
    if (data.size() % 4 == 1) return std::nullopt;

    std::string out;
    out.reserve(data.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : data) {
        const int value = sextet(c);
        if (value < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
            bits &= (1u << count) - 1;
        }
    }
    return out;
}

}  // namespace QuorlatSupport
