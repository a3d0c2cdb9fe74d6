#include "CheckCore/Records/DOI.h"

#include <array>

#include <unicode/uchar.h>

#include "QuorlatSupport/Regex.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

namespace {

// Unicode white space and line breaks at either end.
std::string_view trimWhitespace(std::string_view s) {
    icu::UnicodeString u = QuorlatSupport::toUnicode(s);
    int32_t start = 0, end = u.length();
    while (start < end) {
        UChar32 c = u.char32At(start);
        if (!u_isUWhiteSpace(c)) break;
        start += U16_LENGTH(c);
    }
    while (end > start) {
        UChar32 c = u.char32At(end - 1);
        if (!u_isUWhiteSpace(c)) break;
        end -= U16_LENGTH(c);
    }
    // Map the UTF-16 bounds back to byte offsets.
    std::string head, kept;
    u.tempSubString(0, start).toUTF8String(head);
    u.tempSubString(start, end - start).toUTF8String(kept);
    if (s.substr(head.size(), kept.size()) == kept) return s.substr(head.size(), kept.size());
    return s;  // malformed UTF-8: leave untrimmed rather than cut mid-sequence
}

bool startsWithLowered(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        char p = prefix[i];
        if (p >= 'A' && p <= 'Z') p = static_cast<char>(p - 'A' + 'a');
        if (c != p) return false;
    }
    return true;
}

// "10." then a registrant of at least four digits (with optional
// ".digits" subdivisions), a slash and a suffix that is not empty.
bool hasDOIShape(std::string_view s) {
    if (s.substr(0, 3) != "10.") return false;
    const std::size_t slash = s.find('/');
    if (slash == std::string_view::npos || slash + 1 == s.size()) return false;
    std::size_t digits = 0;
    for (std::size_t i = 3; i < slash && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
    if (digits < 4) return false;
    for (std::size_t i = 3 + digits; i < slash; ++i) {
        const bool digit = s[i] >= '0' && s[i] <= '9';
        if (!digit && !(s[i] == '.' && i + 1 < slash && s[i + 1] >= '0' && s[i + 1] <= '9')) return false;
    }
    return true;
}

// Control characters (NUL, escape, ...) never belong to a DOI; they come
// from damaged text.
bool holdsControl(std::string_view s) {
    icu::UnicodeString u = QuorlatSupport::toUnicode(s);
    for (int32_t i = 0; i < u.length();) {
        UChar32 c = u.char32At(i);
        if (u_charType(c) == U_CONTROL_CHAR) return true;
        i += U16_LENGTH(c);
    }
    return false;
}

}  // namespace

std::optional<std::string> DOI::normalize(std::string_view input) {
    std::string text = QuorlatSupport::sanitizeUTF8(input);
    std::string_view s = trimWhitespace(text);

    // Each prefix is tried once, in this order.
    static const std::array<std::string, 7> prefixes = [] {
        const std::string host = std::string(resolverHost) + "/";
        const std::string legacy = std::string(legacyResolverHost) + "/";
        return std::array<std::string, 7>{
            "https://" + host, "http://" + host, "https://" + legacy, "http://" + legacy, "doi:", "DOI:", host,
        };
    }();
    for (const std::string& prefix : prefixes)
        if (startsWithLowered(s, prefix)) s.remove_prefix(prefix.size());

    constexpr std::string_view trimmed = " .,;)]}>";
    while (!s.empty() && trimmed.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
    while (!s.empty() && trimmed.find(s.back()) != std::string_view::npos) s.remove_suffix(1);

    if (!hasDOIShape(s) || holdsControl(s)) return std::nullopt;
    return QuorlatSupport::lowercased(s);
}

std::vector<std::string> DOI::find(std::string_view text) {
    static const QuorlatSupport::Regex pattern(R"(10\.\d{4,9}/[^\s"<>]+)");
    std::vector<std::string> out;
    if (!pattern.valid()) return out;
    icu::UnicodeString u = QuorlatSupport::toUnicode(text);
    for (const auto& range : pattern.findAll(u)) {
        std::string match;
        u.tempSubStringBetween(range.start, range.end).toUTF8String(match);
        if (auto doi = normalize(match)) out.push_back(std::move(*doi));
    }
    return out;
}

}  // namespace CheckCore
