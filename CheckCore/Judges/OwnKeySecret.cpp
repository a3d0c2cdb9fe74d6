#include "CheckCore/Judges/OwnKeySecret.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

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

namespace {

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerASCII(c);
    return out;
}

// Base64 of the bytes, standard alphabet, without padding.
std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(buffer >> bits) & 0x3F];
        }
    }
    if (bits > 0) out += alphabet[(buffer << (6 - bits)) & 0x3F];
    return out;
}

// The forms of the key that are searched for, lower-cased: the key itself,
// the key reversed, and the characters of its base64 encodings (standard
// and URL-safe, at each of the three byte alignments it may have inside a
// longer encoded text) that depend on the key alone.
std::vector<std::string> keyForms(std::string_view key) {
    std::vector<std::string> forms{lowered(key), lowered(std::string(key.rbegin(), key.rend()))};
    for (std::size_t alignment = 0; alignment < 3; ++alignment) {
        const std::string encoded = base64(std::string(alignment, '\0') + std::string(key));
        // Characters that also hold bits of the bytes before the key (two
        // or three of them when the key does not start a group of three
        // bytes) or after it (the last one when it does not end a group).
        const std::size_t lead = alignment == 0 ? 0 : alignment + 1;
        const std::size_t trail = (alignment + key.size()) % 3 == 0 ? 0 : 1;
        if (encoded.size() <= lead + trail) continue;
        std::string middle = encoded.substr(lead, encoded.size() - lead - trail);
        forms.push_back(lowered(middle));
        for (char& c : middle) c = c == '+' ? '-' : c == '/' ? '_' : c;
        forms.push_back(lowered(middle));
    }
    return forms;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text with JSON string escapes undone ("\u0073", "\/", "\\" ...), lower-
// cased, and for each of its bytes the span of the original text it came
// from. A code point above U+007F written as "\u" escapes becomes one byte
// that matches nothing (keys are ASCII); a backslash that starts no escape
// stays as it is.
struct Unescaped {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // [begin, end) in the original
};

Unescaped jsonUnescaped(std::string_view text) {
    Unescaped out;
    out.text.reserve(text.size());
    out.spans.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char e = text[i + 1];
            if (e == 'u' && i + 6 <= text.size()) {
                int value = 0;
                bool hex = true;
                for (std::size_t k = i + 2; k < i + 6; ++k) {
                    const int v = hexValue(text[k]);
                    if (v < 0) hex = false;
                    value = value * 16 + std::max(v, 0);
                }
                if (hex) {
                    out.text += value < 0x80 ? lowerASCII(static_cast<char>(value)) : '\0';
                    out.spans.emplace_back(i, i + 6);
                    i += 6;
                    continue;
                }
            }
            static constexpr std::string_view simple = "\"\\/bfnrt";
            static constexpr std::string_view meaning = "\"\\/\b\f\n\r\t";
            if (const auto at = simple.find(e); at != std::string_view::npos) {
                out.text += meaning[at];
                out.spans.emplace_back(i, i + 2);
                i += 2;
                continue;
            }
        }
        out.text += lowerASCII(text[i]);
        out.spans.emplace_back(i, i + 1);
        ++i;
    }
    return out;
}

// How many times escapes are undone, one inside the other.
constexpr int maxEscapeDepth = 4;

// Marks in `covered` (one flag per byte of the original text) every run of
// `width` bytes of `haystack` that is one of the needles, through `spans`.
void markRuns(const std::string& haystack, const std::vector<std::pair<std::size_t, std::size_t>>& spans,
              const std::unordered_set<std::string_view>& needles, std::size_t width, std::vector<bool>& covered) {
    if (haystack.size() < width) return;
    const std::string_view view(haystack);
    for (std::size_t at = 0; at + width <= view.size(); ++at) {
        if (!needles.count(view.substr(at, width))) continue;
        for (std::size_t k = spans[at].first; k < spans[at + width - 1].second; ++k) covered[k] = true;
    }
}

}  // namespace

std::string OwnKeyRedaction::maskKeyForms(std::string_view text, std::string_view key) {
    if (key.empty()) return std::string(text);
    const std::size_t width = std::min(key.size(), runLength);
    const std::vector<std::string> forms = keyForms(key);
    std::unordered_set<std::string_view> needles;
    for (const std::string& form : forms)
        for (std::size_t at = 0; at + width <= form.size(); ++at)
            needles.insert(std::string_view(form).substr(at, width));

    std::vector<bool> covered(text.size(), false);
    // The text as it stands, then with JSON escapes undone, again and again
    // while escapes are left (a key escaped inside a JSON text that is
    // itself a JSON string), each level's bytes traced back to the text.
    Unescaped level{lowered(text), {}};
    level.spans.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) level.spans[i] = {i, i + 1};
    markRuns(level.text, level.spans, needles, width, covered);
    for (int depth = 0; depth < maxEscapeDepth && level.text.find('\\') != std::string::npos; ++depth) {
        Unescaped next = jsonUnescaped(level.text);
        if (next.text.size() == level.text.size()) break;  // no escape undone
        for (auto& span : next.spans)
            span = {level.spans[span.first].first, level.spans[span.second - 1].second};
        level = std::move(next);
        markRuns(level.text, level.spans, needles, width, covered);
    }

    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (!covered[i]) {
            out += text[i++];
            continue;
        }
        while (i < text.size() && covered[i]) ++i;
        out += masked;
    }
    return out;
}

std::string OwnKeyRedaction::redact(std::string_view text, std::string_view key) {
    if (QuorlatSupport::graphemeCount(key) <= 7) return redact(text);
    return redact(maskKeyForms(text, key));
}

}  // namespace CheckCore
