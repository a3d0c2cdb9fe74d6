/*
 * Classifies an analytics application identifier by hashing a normalised form of it and looking
 * the digest up in two build-time lists. verdict() strips every Unicode white-space character and
 * upper-cases the rest in the root locale. It treats a blank or unexpanded "$(" value as missing,
 * then compares the lower-case SHA-256 hex first with the expected digest and then with the other
 * products' digests. builtIn() parses the build's digest settings once into a function-local
 * static and lower-cases the hex, so digests configured in upper case still match.
 */
#include "QuorlatCheck/Observability/AnalyticsAppIDGuard.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "CheckCore/Text/SHA256Digest.h"
#include "QuorlatSupport/Unicode.h"

#ifndef QUORLAT_ANALYTICS_APP_ID_DIGEST
#define QUORLAT_ANALYTICS_APP_ID_DIGEST ""
#endif
#ifndef QUORLAT_ANALYTICS_OTHER_APP_DIGESTS
#define QUORLAT_ANALYTICS_OTHER_APP_DIGESTS ""
#endif

namespace QuorlatCheck {

namespace {

// Only A to F are lowered, which is enough for hex digests; every other character passes through
// unchanged.
std::string lowerHex(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// "a, b ,c" as a list without blanks.
std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> items;
    std::string item;
    // A trailing comma is appended so the last item is flushed like the others. Both ',' and ';'
    // separate items, and spaces and tabs are dropped anywhere, so " AB ,;cd" yields {"ab", "cd"}.
    for (char c : std::string(text) + ",") {
        if (c == ',' || c == ';') {
            // Empty items from doubled or leading separators are skipped.
            if (!item.empty()) items.push_back(lowerHex(item));
            item.clear();
        } else if (c != ' ' && c != '\t') {
            item += c;
        }
    }
    return items;
}

}  // namespace

const AnalyticsAppIDGuard::Digests& AnalyticsAppIDGuard::builtIn() {
    // Built on the first call and returned unchanged afterwards, so new digests take effect only
    // with a new build.
    static const Digests digests{lowerHex(QUORLAT_ANALYTICS_APP_ID_DIGEST),
                                 splitList(QUORLAT_ANALYTICS_OTHER_APP_DIGESTS)};
    return digests;
}

std::string AnalyticsAppIDGuard::removingWhitespace(std::string_view text) {
    std::string out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // U8_NEXT works with int32 indices, so only the first INT32_MAX bytes are examined.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // U8_NEXT moves i past one code point; ill-formed bytes give a negative c and are copied
        // through as they are.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) continue;
        // Appends the original bytes of the code point rather than re-encoding c, so the UTF-8 is
        // kept byte for byte.
        out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

std::string AnalyticsAppIDGuard::sha256Hex(std::string_view text) { return CheckCore::SHA256Digest::hex(text); }

AnalyticsAppIDGuard::Verdict AnalyticsAppIDGuard::verdict(const std::optional<std::string>& identifier,
                                                          const Digests& digests) {
    if (!identifier) return Verdict::missing;
    icu::UnicodeString upper = QuorlatSupport::toUnicode(removingWhitespace(*identifier));
    // The root locale keeps case mapping independent of the user's language, so a Turkish locale
    // cannot turn "i" into a dotted capital and change the digest.
    upper.toUpper(icu::Locale::getRoot());
    const std::string normalised = QuorlatSupport::toUTF8(upper);
    // Checked after normalisation, so an identifier made only of white space counts as missing.
    if (normalised.empty() || normalised.starts_with("$(")) return Verdict::missing;
    const std::string digest = sha256Hex(normalised);
    // The expected digest is checked first, so a digest that appears in both lists counts as
    // expected.
    if (digest == digests.expected) return Verdict::expected;
    if (std::find(digests.others.begin(), digests.others.end(), digest) != digests.others.end())
        return Verdict::otherProduct;
    return Verdict::unknown;
}

const char* AnalyticsAppIDGuard::caseName(Verdict verdict) noexcept { return QuorlatSupport::caseName(verdict); }

}  // namespace QuorlatCheck
