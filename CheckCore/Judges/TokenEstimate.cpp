#include "CheckCore/Judges/TokenEstimate.h"

#include <functional>

#include "QuorlatSupport/UTF8.h"

namespace CheckCore {

std::size_t TokenEstimate::Bound::hash() const noexcept {
    const std::size_t a = std::hash<std::int64_t>{}(scaled);
    return a ^ (std::hash<std::int64_t>{}(bytes) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

bool TokenEstimate::isDense(char32_t c) noexcept {
    return (c >= 0x3040 && c <= 0x30FF)      // hiragana and katakana
           || (c >= 0x3400 && c <= 0x4DBF)   // CJK extension A
           || (c >= 0x4E00 && c <= 0x9FFF)   // CJK unified ideographs
           || (c >= 0xF900 && c <= 0xFAFF)   // CJK compatibility ideographs
           || (c >= 0xAC00 && c <= 0xD7AF);  // Hangul syllables
}

TokenEstimate::Result TokenEstimate::bound(std::string_view text) noexcept {
    std::int64_t dense = 0, ascii = 0, other = 0, otherBytes = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const char32_t c = QuorlatSupport::UTF8::scalarAt(text.data(), text.size(), i, length);
        i += length;
        if (isDense(c))
            ++dense;
        else if (c <= 0x7F)
            ++ascii;
        else {
            ++other;
            otherBytes += c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        }
    }
    Result r;
    r.tokens = dense + (ascii + other + 3) / 4;
    r.bound.scaled = dense + (ascii + 3) / 4;
    r.bound.bytes = otherBytes;
    return r;
}

}  // namespace CheckCore
