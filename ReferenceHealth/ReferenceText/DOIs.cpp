// DOIs and years in reference text: the reference side's own DOI
// normaliser, DOI finding with repair of DOIs broken at line ends, and year
// candidates.

#include <charconv>
#include <cstdint>

#include <unicode/uchar.h>

#include "QuorlatSupport/PercentEncoding.h"
#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/ReferenceText/Characters.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace ReferenceHealth::ReferenceText {

using TextCharacters::Characters;

namespace {

// A host written with blanks tolerated around each of its dots.
std::string hostPattern(std::string_view host) {
    std::string out;
    for (char c : host) {
        if (c == '.')
            out += "\\s*\\.\\s*";
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            out.push_back(c);
        else
            (out += '\\') += c;
    }
    return out;
}

// The legacy alias is the resolver's host with one more leading label.
std::string_view aliasLabel() {
    std::string_view alias = doiLegacyResolverHost;
    return alias.substr(0, alias.size() - doiResolverHost.size() - 1);
}

const QuorlatSupport::Regex& webAddressPattern() {
    static const QuorlatSupport::Regex pattern("https?://\\S+");
    return pattern;
}

const QuorlatSupport::Regex& arXivPattern() {
    static const QuorlatSupport::Regex pattern("(?i)arxiv\\s*:\\s*\\S+");
    return pattern;
}

const QuorlatSupport::Regex& capitalisedWordPattern() {
    static const QuorlatSupport::Regex pattern("^\\p{Lu}\\p{Ll}{2,}[,.;:]?$");
    return pattern;
}

const QuorlatSupport::Regex& capitalsPattern() {
    static const QuorlatSupport::Regex pattern("^\\p{Lu}{2,}[,.;:]?$");
    return pattern;
}

bool wholeMatch(const QuorlatSupport::Regex& pattern, const icu::UnicodeString& text) {
    auto m = pattern.matcher(text);
    if (!m) return false;
    UErrorCode status = U_ZERO_ERROR;
    return m->matches(status) && U_SUCCESS(status);
}

icu::UnicodeString trimmed(const icu::UnicodeString& s, bool (*drop)(UChar32)) {
    std::int32_t from = 0, to = s.length();
    while (from < to) {
        UChar32 c = s.char32At(from);
        if (!drop(c)) break;
        from += U16_LENGTH(c);
    }
    while (to > from) {
        UChar32 c = s.char32At(to - 1);
        if (!drop(c)) break;
        to -= U16_LENGTH(c);
    }
    return icu::UnicodeString(s, from, to - from);
}

// Percent-decoding: nothing when an escape is invalid or the decoded bytes
// are not UTF-8.
std::optional<std::string> decodedUTF8(std::string_view text) {
    auto out = QuorlatSupport::percentDecoded(text);
    if (!out || !QuorlatSupport::isValidUTF8(*out)) return std::nullopt;
    return out;
}

bool startsWithASCIICaseless(const icu::UnicodeString& text, std::string_view prefix) {
    if (text.length() < static_cast<std::int32_t>(prefix.size())) return false;
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        char16_t c = text.charAt(static_cast<std::int32_t>(k));
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<unsigned char>(prefix[k])) return false;
    }
    return true;
}

// White space and control characters never belong to a DOI; they appear
// when text around a DOI, or a percent-encoded line break, got caught in it.
bool holdsWhiteSpaceOrControl(const icu::UnicodeString& s) {
    for (std::int32_t i = 0; i < s.length();) {
        UChar32 c = s.char32At(i);
        i += U16_LENGTH(c);
        if (QuorlatSupport::isWhiteSpace(static_cast<char32_t>(c)) || u_charType(c) == U_CONTROL_CHAR) return true;
    }
    return false;
}

// Replaces every case-insensitive occurrence of `needle` by one blank.
icu::UnicodeString blankOutCaseless(const icu::UnicodeString& text, const icu::UnicodeString& needle) {
    const std::int32_t n = needle.length();
    if (n == 0 || text.length() < n) return text;
    const UChar32 head = u_foldCase(needle.charAt(0), U_FOLD_CASE_DEFAULT);
    icu::UnicodeString out;
    std::int32_t i = 0;
    while (i < text.length()) {
        if (i + n <= text.length() && u_foldCase(text.charAt(i), U_FOLD_CASE_DEFAULT) == head &&
            text.caseCompare(i, n, needle, U_FOLD_CASE_DEFAULT) == 0) {
            out.append(u' ');
            i += n;
        } else {
            out.append(text.charAt(i));
            ++i;
        }
    }
    return out;
}

bool contains(const icu::UnicodeString& s, char16_t c) { return s.indexOf(c) >= 0; }

// Character boundaries near the end of a text do not depend on what stands
// far before: the last character is read from a short window.
constexpr std::int32_t kWindow = 64;

icu::UnicodeString lastCharacter(const icu::UnicodeString& s) {
    const std::int32_t from = s.length() > kWindow ? s.length() - kWindow : 0;
    const Characters chars(icu::UnicodeString(s, from));
    return chars.empty() ? icu::UnicodeString() : chars.at(chars.size() - 1);
}

// Whether the text has fewer than `count` characters, looking only at its
// beginning (a longer text has at least as many characters as its start).
bool fewerCharactersThan(const icu::UnicodeString& s, std::size_t count) {
    if (static_cast<std::size_t>(s.length()) < count) return true;
    // The window's last character may be cut short, so the window must hold
    // more than `count` of them to decide.
    if (s.length() > kWindow && Characters(icu::UnicodeString(s, 0, kWindow)).size() > count) return false;
    return Characters(s).size() < count;
}

// trimmingDOIEnd on the UTF-16 form.
icu::UnicodeString trimmedDOIEnd(const icu::UnicodeString& u) {
    static constexpr std::u16string_view endTrim = u".,;:]}>\"'";
    std::int32_t open = 0, close = 0;
    for (std::int32_t k = 0; k < u.length(); ++k) {
        if (u.charAt(k) == u'(') ++open;
        if (u.charAt(k) == u')') ++close;
    }
    Characters chars(u);
    std::size_t end = chars.size();
    while (end > 0) {
        const std::size_t last = end - 1;
        if (chars.length(last) != 1) break;
        char16_t c = u.charAt(chars.start(last));
        if (endTrim.find(c) != std::u16string_view::npos) {
            --end;
        } else if (c == u')' && close > open) {
            --close;
            --end;
        } else {
            break;
        }
    }
    return chars.slice(0, end);
}

}  // namespace

const std::vector<std::string>& doiPrefixes() {
    static const std::vector<std::string> prefixes = [] {
        const std::string r(doiResolverHost), a(doiLegacyResolverHost);
        return std::vector<std::string>{"https://" + r + "/",
                                        "http://" + r + "/",
                                        "https://" + a + "/",
                                        "http://" + a + "/",
                                        r + "/",
                                        a + "/",
                                        "doi:",
                                        "doi "};
    }();
    return prefixes;
}

const QuorlatSupport::Regex& bareDOIPattern() {
    static const QuorlatSupport::Regex pattern("10\\.\\d{4,9}/[^\\s\"<>]+");
    return pattern;
}

const QuorlatSupport::Regex& markedDOIPattern() {
    static const QuorlatSupport::Regex pattern("(?:https?\\s*:\\s*/\\s*/\\s*)?(?:" + hostPattern(aliasLabel()) +
                                                   "\\s*\\.\\s*)?(?:" + hostPattern(doiResolverHost) +
                                                   "\\s*/|doi\\s*:)\\s*(10\\s*\\.\\s*\\d)",
                                               UREGEX_CASE_INSENSITIVE);
    return pattern;
}

const QuorlatSupport::Regex& yearPattern() {
    static const QuorlatSupport::Regex pattern(
        "(?<![\\d./:\u2013-])(1[5-9]\\d{2}|20\\d{2})(?:[a-z])?(?![\\d]|[\u2013-]\\d)");
    return pattern;
}

std::string trimmingDOIEnd(std::string_view text) {
    return QuorlatSupport::toUTF8(trimmedDOIEnd(QuorlatSupport::toUnicode(text)));
}

std::optional<std::string> normalizeDOI(std::string_view text) {
    icu::UnicodeString s = trimmed(QuorlatSupport::toUnicode(text),
                                   [](UChar32 c) { return QuorlatSupport::isWhiteSpace(static_cast<char32_t>(c)); });
    if (contains(s, u'%')) {
        if (auto decoded = decodedUTF8(QuorlatSupport::toUTF8(s))) s = QuorlatSupport::toUnicode(*decoded);
    }
    // Prefix passes: a link followed by "doi:" goes in one pass, "doi:"
    // followed by a link in two.
    const auto& prefixes = doiPrefixes();
    for (bool removed = true; removed;) {
        removed = false;
        for (const std::string& prefix : prefixes) {
            if (!startsWithASCIICaseless(s, prefix)) continue;
            s = trimmed(icu::UnicodeString(s, static_cast<std::int32_t>(prefix.size())),
                        [](UChar32 c) { return QuorlatSupport::isSpaceOrTab(static_cast<char32_t>(c)); });
            removed = true;
        }
    }
    s = trimmedDOIEnd(s);

    if (!s.startsWith(icu::UnicodeString(u"10."))) return std::nullopt;
    const std::int32_t slash = s.indexOf(u'/');
    if (slash < 0) return std::nullopt;
    if (Characters(icu::UnicodeString(s, 0, slash)).size() <= 5) return std::nullopt;
    if (slash + 1 >= s.length()) return std::nullopt;
    if (holdsWhiteSpaceOrControl(s)) return std::nullopt;
    return QuorlatSupport::lowercased(QuorlatSupport::toUTF8(s));
}

std::optional<std::string> repairedDOI(std::string_view tail) {
    // Pieces are taken one at a time and the facts about the DOI so far are
    // kept up to date as it grows, so a long tail costs time in proportion
    // to the pieces actually joined.
    const icu::UnicodeString text = QuorlatSupport::toUnicode(tail);
    std::int32_t cursor = 0;
    auto nextPiece = [&]() -> std::optional<icu::UnicodeString> {
        while (cursor < text.length() && text.charAt(cursor) == u' ') ++cursor;
        if (cursor >= text.length()) return std::nullopt;
        std::int32_t start = cursor;
        while (cursor < text.length() && text.charAt(cursor) != u' ') ++cursor;
        return icu::UnicodeString(text, start, cursor - start);
    };

    std::optional<icu::UnicodeString> first = nextPiece();
    if (!first) return std::nullopt;
    icu::UnicodeString doi = *first;
    icu::UnicodeString previous = *first;
    bool hasSlash = contains(doi, u'/');
    static constexpr std::u16string_view joiningEnds = u"/.-_(:";
    static constexpr std::u16string_view joiningEndsWithoutColon = u"/.-_(";
    static constexpr std::u16string_view joiningStarts = u"./)-_";

    while (auto next = nextPiece()) {
        const icu::UnicodeString& piece = *next;
        if (doi.isEmpty()) break;
        const Characters pc(piece);
        const icu::UnicodeString lastChar = lastCharacter(doi);
        auto lastIsOneOf = [&](std::u16string_view set) {
            return lastChar.length() == 1 && set.find(lastChar.charAt(0)) != std::u16string_view::npos;
        };
        const bool firstIsUpper = pc.isUppercase(0);
        if (pc.is(0, u'[')) break;
        if (startsWithASCIICaseless(piece, "http")) break;
        if (contains(piece, u'\u2013') || contains(piece, u'\u2014')) break;

        // The previous piece looked like a code fragment of the DOI.
        bool codeFragment = false;
        if (hasSlash) {
            const Characters prev(previous);
            codeFragment = prev.size() == 5;
            for (std::size_t k = 0; codeFragment && k < prev.size(); ++k)
                codeFragment = prev.isLetter(k) || prev.isNumber(k);
        }
        bool continues = lastIsOneOf(joiningEnds) || pc.isNumber(0) ||
                         (pc.length(0) == 1 && joiningStarts.find(piece.charAt(0)) != std::u16string_view::npos) ||
                         (!hasSlash && fewerCharactersThan(doi, 12));
        if (!continues) {
            if (!codeFragment) break;
            if (firstIsUpper && pc.size() > 5) break;
        }
        if (firstIsUpper) {
            bool laterLower = false;
            for (std::size_t k = 1; k < pc.size() && !laterLower; ++k) laterLower = pc.isLowercase(k);
            if (laterLower && !lastIsOneOf(joiningEndsWithoutColon) && !codeFragment) break;
        }
        // Both word patterns begin with an upper-case letter.
        if (firstIsUpper && !codeFragment) {
            if (wholeMatch(capitalisedWordPattern(), piece)) break;
            if (lastIsOneOf(u".") && hasSlash && wholeMatch(capitalsPattern(), piece)) break;
        }
        doi.append(piece);
        hasSlash = hasSlash || contains(piece, u'/');
        previous = piece;
    }
    return normalizeDOI(QuorlatSupport::toUTF8(doi));
}

std::vector<std::string> findDOIs(std::string_view text) {
    std::vector<std::string> found;
    auto add = [&](std::optional<std::string> doi) {
        if (!doi) return;
        for (const std::string& d : found)
            if (d == *doi) return;
        found.push_back(std::move(*doi));
    };
    const icu::UnicodeString u = QuorlatSupport::toUnicode(text);
    if (auto m = markedDOIPattern().matcher(u)) {
        UErrorCode status = U_ZERO_ERROR;
        while (m->find(status) && U_SUCCESS(status)) {
            std::int32_t start = m->start(1, status);
            if (U_FAILURE(status)) break;
            add(repairedDOI(QuorlatSupport::toUTF8(u.tempSubString(start))));
        }
    }
    for (const auto& range : bareDOIPattern().findAll(u))
        add(normalizeDOI(QuorlatSupport::toUTF8(u.tempSubStringBetween(range.start, range.end))));
    return found;
}

std::vector<int> years(std::string_view text) { return years(text, findDOIs(text)); }

std::vector<int> years(std::string_view text, const std::vector<std::string>& dois) {
    icu::UnicodeString u = QuorlatSupport::toUnicode(text);
    for (const std::string& doi : dois) u = blankOutCaseless(u, QuorlatSupport::toUnicode(doi));
    u = webAddressPattern().replaceAll(u, u" ");
    u = arXivPattern().replaceAll(u, u" ");
    std::vector<int> out;
    auto m = yearPattern().matcher(u);
    if (!m) return out;
    UErrorCode status = U_ZERO_ERROR;
    while (m->find(status) && U_SUCCESS(status)) {
        icu::UnicodeString digits = m->group(1, status);
        if (U_FAILURE(status)) break;
        std::string ascii = QuorlatSupport::toUTF8(digits);
        int year = 0;
        auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), year);
        // The pattern's \d also admits other decimal digits, which do not
        // read as a year here.
        if (error != std::errc() || end != ascii.data() + ascii.size()) continue;
        bool seen = false;
        for (int y : out) seen = seen || y == year;
        if (!seen) out.push_back(year);
    }
    return out;
}

}  // namespace ReferenceHealth::ReferenceText
