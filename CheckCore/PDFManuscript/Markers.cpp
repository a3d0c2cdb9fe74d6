// Citation markers in the text of one body paragraph.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string_view>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "CheckCore/PDFManuscript/JSONForms.h"
#include "CheckCore/PDFManuscript/PDFManuscript.h"
#include "QuorlatSupport/Hash.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

namespace {

using QuorlatSupport::toUTF8;
using U = icu::UnicodeString;

// A name begins a word: "le" inside "example" is no particle.
constexpr const char* namePiece =
    "(?<!\\p{L})(?:(?:van|von|de|der|den|di|da|du|le|la|del|dos|ten|ter)\\s+)*\\p{Lu}[\\p{L}'\u2019\\-]+";

// These tests look at one UTF-16 unit; callers skip surrogates before calling them.
bool isLetterUnit(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0; }
bool isAlphanumericUnit(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0; }
bool isDigitUnit(UChar32 c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }

// The punctuation that may follow a superscript marker set away from the word before it, or one
// attached to a digit.
bool allowedAfter(UChar32 c) { return c == '.' || c == ',' || c == ';' || c == ':' || c == ')'; }
// The characters that may directly precede a superscript marker besides letters and digits:
// closing punctuation and quotes, and the percent sign.
bool allowedBefore(UChar32 c) {
    return c == '.' || c == ',' || c == ';' || c == ':' || c == ')' || c == ']' || c == 0x2019 || c == 0x201D ||
           c == '"' || c == '\'' || c == '%';
}

// Same rules as the reader in ItemKeys: an optional leading plus, and the whole text must be the
// number.
std::optional<std::int64_t> integer(const U& piece) {
    std::string s = toUTF8(piece);
    std::string_view v = s;
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    if (ec != std::errc{} || end != v.data() + v.size()) return std::nullopt;
    return value;
}

// Earlier passes of findMarkers claim text first: any later match overlapping an accepted one is
// skipped.
struct Scan {
    const U& text;
    std::vector<PDFManuscript::Found> accepted;

    // Ranges are half-open, so touching ranges do not overlap: [5,10) and [10,12) give min(12,10)
    // − max(10,5) = 0.
    bool overlaps(std::int32_t start, std::int32_t end) const {
        return std::any_of(accepted.begin(), accepted.end(), [&](const PDFManuscript::Found& f) {
            return std::min(end, f.end) - std::max(start, f.start) > 0;
        });
    }
    // A range that cuts a surrogate pair cannot be expressed in characters.
    bool onBoundaries(std::int32_t start, std::int32_t end) const {
        // True when `at` falls between the two halves of a surrogate pair.
        auto inside = [&](std::int32_t at) {
            return at > 0 && at < text.length() && U16_IS_TRAIL(text.charAt(at)) && U16_IS_LEAD(text.charAt(at - 1));
        };
        return !inside(start) && !inside(end);
    }
    void accept(PDFManuscript::Found found) {
        // A marker that splits a pair is dropped without notice.
        if (!onBoundaries(found.start, found.end)) return;
        accepted.push_back(std::move(found));
    }
};

// Keys, unresolved numbers and the narrative test shared by bracketed and
// superscript numbers; nothing when a number lies outside the list.
struct NumberedKeys {
    // One key per number, in order, with a placeholder "[n]" for each number missing from the
    // list, duplicates removed.
    std::vector<std::string> keys;
    // The missing numbers as decimal text.
    std::vector<std::string> unresolved;
};

// For example, numbers 2, 3, 9 with 9 missing give the keys of 2 and 3 followed by "[9]", and
// unresolved "9". uniqued keeps first occurrences.
NumberedKeys numberedKeys(const std::vector<std::int64_t>& numbers, const PDFManuscript::NumberKeys& byNumber) {
    NumberedKeys out;
    for (std::int64_t n : numbers) {
        auto it = byNumber.find(n);
        if (it != byNumber.end()) {
            out.keys.push_back(it->second);
        } else {
            out.keys.push_back("[" + std::to_string(n) + "]");
            out.unresolved.push_back(std::to_string(n));
        }
    }
    out.keys = PDFManuscript::uniqued(out.keys);
    return out;
}

// The start of a narrative numbered marker: its author phrase's start when
// the phrase names the first author of the single cited item.
std::optional<std::int32_t> narrativeStart(const std::vector<std::string>& keys, std::int32_t at, const U& text,
                                           const std::vector<PDFManuscript::ItemKeys>& items) {
    // Only a marker citing exactly one item can be narrative, and only when that key belongs to a
    // known item.
    if (keys.size() != 1) return std::nullopt;
    auto item = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.key == keys.front(); });
    if (item == items.end()) return std::nullopt;
    auto phrase = PDFManuscript::authorPhrase(at, text);
    if (phrase && PDFManuscript::names(phrase->surnames, *item)) return phrase->start;
    return std::nullopt;
}

// A bracketed number that belongs to code, not to the prose: an index
// glued to a name (m[[2]], beta_[3], and in a list without printed numbers
// also x[1] and start(x)[1]) or the line label R prints before console output ([1] 0.25 0.5,
// [1] "a", [1] TRUE). A list that prints numbers is cited with them, also
// glued to an author's name (Lamport[2]).
bool isCodeIndex(const U& text, std::int32_t start, std::int32_t end, bool numberedList) {
    // A character directly before the bracket decides first. For ASCII only, std::isalnum is
    // applied, guarded by the check below 0x80.
    if (start > 0) {
        const UChar before = text.charAt(start - 1);
        if (before == '_' || before == '[' || before == ']') return true;
        if (!numberedList && ((before < 0x80 && std::isalnum(before)) || before == ')')) return true;
    }
    // Next comes the first character after any spaces or tabs following the bracket. If nothing
    // but the end follows, or no whitespace follows at all, the match is no console label: "[1]."
    // stays a citation.
    std::int32_t i = end;
    while (i < text.length() && (text.charAt(i) == ' ' || text.charAt(i) == '\t')) ++i;
    if (i == end || i >= text.length()) return false;
    const UChar next = text.charAt(i);
    // Output such as "[1] 0.25", "[1] -3" or "[1] "a"" starts with a digit, minus or quote.
    if ((next >= '0' && next <= '9') || next == '-' || next == '"' || next == '\'') return true;
    for (std::u16string_view word : {u"TRUE", u"FALSE", u"NA", u"NULL"}) {
        const auto n = static_cast<std::int32_t>(word.size());
        // The word must end at the text's end or before a non-alphanumeric character, so "[1]
        // NAME" is not taken for NA.
        if (text.compare(i, n, U(word.data(), n)) == 0 && (i + n == text.length() || !u_isalnum(text.charAt(i + n))))
            return true;
    }
    return false;
}

// Each key gets the same locator; the third field is left empty.
std::vector<CitedWork> worksOf(const std::vector<std::string>& keys, const std::optional<std::string>& locator) {
    std::vector<CitedWork> works;
    for (const std::string& key : keys) works.push_back(CitedWork{key, locator, std::nullopt});
    return works;
}

// Gives nothing when the group did not take part in the match.
std::optional<std::string> group(icu::RegexMatcher& m, int n) {
    UErrorCode status = U_ZERO_ERROR;
    if (m.start(n, status) < 0 || U_FAILURE(status)) return std::nullopt;
    return toUTF8(m.group(n, status));
}

// The further years of an author-year citation, after the first.
std::vector<PDFManuscript::Year> citedYears(std::int64_t year, const std::optional<std::string>& suffix,
                                            const std::optional<std::string>& more) {
    // The first year carries the first character of the suffix group. The further years are read
    // with yearPattern from the comma list, suffixes included.
    std::vector<PDFManuscript::Year> years{{year, suffix ? std::optional<char>(suffix->front()) : std::nullopt}};
    if (more) {
        auto rest = PDFManuscript::years(std::string_view(*more));
        years.insert(years.end(), rest.begin(), rest.end());
    }
    return years;
}

}  // namespace

// Group 1 is a list of one- to four-digit numbers and ranges separated by commas or semicolons.
// Group 2 is an optional locator after a comma or semicolon: an abbreviation such as "p." or
// "sec." with its target, a section sign with its target, or a dotted number like 3.2.
const QuorlatSupport::Regex& PDFManuscript::numericPattern() {
    static const QuorlatSupport::Regex pattern(
        "\\[\\s*(\\d{1,4}(?:\\s*[\u2013\\-\u2014]\\s*\\d{1,4})?(?:\\s*[,;]\\s*\\d{1,4}(?:\\s*[\u2013\\-\u2014]\\s*\\d{"
        "1,4})?)*)"
        "\\s*(?:[,;]\\s*((?:p|pp|sec|ch|chap|fig|eq|thm|section|chapter)\\.?\\s*[\\dA-Za-z\u2013\\-.]+"
        "|\u00A7+\\s*[\\dA-Za-z\u2013\\-.]+|\\d+(?:\\.\\d+)+))?\\s*\\]");
    return pattern;
}

const QuorlatSupport::Regex& PDFManuscript::alphaKeyPattern() {
    // Labels like "[Knu84]" or "[AB99a]": an uppercase letter, up to ten letters, pluses or
    // hyphens, two digits and an optional lowercase letter, repeated after commas or semicolons.
    static const QuorlatSupport::Regex pattern(
        "\\[\\s*(\\p{Lu}[\\p{L}+\\-]{0,10}\\d{2}[a-z]?(?:\\s*[,;]\\s*\\p{Lu}[\\p{L}+\\-]{0,10}\\d{2}[a-z]?)*)\\s*\\]");
    return pattern;
}

const QuorlatSupport::Regex& PDFManuscript::superscriptPattern() {
    // Runs of superscript digits separated by a superscript minus or a comma, followed by an
    // optional plain page locator like "p. 4" or "pp. 4–6" in group 1.
    static const QuorlatSupport::Regex pattern(
        "[⁰¹²³⁴⁵⁶⁷⁸⁹]+(?:\\s?[⁻⸴,]\\s?[⁰¹²³⁴⁵⁶⁷⁸⁹]+)*(?:\\s*,?\\s*(pp?\\.\\s*\\d+(?:[\u2013\\-]\\d+)?))?");
    return pattern;
}

const QuorlatSupport::Regex& PDFManuscript::narrativePattern() {
    // Group 1 holds the authors, 2 the year, 3 its suffix, 4 further years and 5 a short locator.
    // For example, "Adams and Cole (2015a, 2016, p. 4)" gives "Adams and Cole", 2015, "a", ",
    // 2016" and "p. 4".
    static const QuorlatSupport::Regex pattern(
        std::string("(") + namePiece + "(?:\\s*(?:,\\s*)?(?:and|&)\\s+" + namePiece +
        "|\\s+et\\s+al\\.?)?)\\s*\\(\\s*((?:1[89]|20)\\d{2})([a-z])?((?:\\s*,\\s*(?:1["
        "89]|20)\\d{2}[a-z]?)*)(?:\\s*,\\s*([^()]{1,30}))?\\s*\\)");
    return pattern;
}

const QuorlatSupport::Regex& PDFManuscript::parentheticalPattern() {
    // Any round brackets without nested brackets that contain a year; the sizes bound the text
    // around the year. bracketedAuthorYearPattern does the same for square brackets.
    static const QuorlatSupport::Regex pattern("\\(([^()]{0,400}?(?:1[89]|20)\\d{2}[a-z]?[^()]{0,120})\\)");
    return pattern;
}

const QuorlatSupport::Regex& PDFManuscript::bracketedAuthorYearPattern() {
    static const QuorlatSupport::Regex pattern("\\[([^\\[\\]]{0,400}?(?:1[89]|20)\\d{2}[a-z]?[^\\[\\]]{0,120})\\]");
    return pattern;
}

const QuorlatSupport::Regex& PDFManuscript::parentheticalItemPattern() {
    // Applied to one semicolon-separated part. An optional lead-in such as "e.g." or "see also" is
    // skipped. Group 1 holds the authors before the year, with a comma allowed between. In a range
    // like "2001–02" only the first year is captured. Group 4 holds further years and group 5 a
    // locator after a comma or colon. For example, "see Adams, 2015, p. 3" gives "Adams", 2015 and
    // "p. 3".
    static const QuorlatSupport::Regex pattern(
        "^\\s*(?:(?:e\\.g\\.|i\\.e\\.|see(?:\\s+also)?|cf\\.|for\\s+example|for\\s+a\\s+review|reviewed\\s+in|as\\s+in)"
        "\\s*,?\\s*)?(.+?)\\s*,?\\s+((?:1[89]|20)\\d{2})([a-z])?(?:[\u2013\\-](?:1[89]|20)?\\d{2}(?!\\d))?"
        "((?:\\s*,\\s*(?:1[89]|20)\\d{2}[a-z]?)*)(?:\\s*[,:]\\s*"
        "(.+)"
        ")?\\s*$");
    return pattern;
}

// An exact, case-sensitive comparison; it lets the superscript pass skip squares and cubes of
// units such as "cm²".
bool PDFManuscript::isUnitWord(const icu::UnicodeString& word) {
    static constexpr std::array<std::string_view, 21> units{"cm", "mm",  "km", "nm", "\u03BCm", "ms",   "kg",
                                                            "mg", "mol", "mL", "Hz", "Pa",      "mmol", "\u03BCg",
                                                            "kJ", "kPa", "ft", "in", "dm",      "MPa",  "GPa"};
    const std::string w = toUTF8(word);
    return std::find(units.begin(), units.end(), w) != units.end();
}

// Splits at commas, semicolons and U+2E34, then each piece at dashes and superscript minus. A
// piece yields one number or an ascending range at most 50 wide. "1, 3–5" gives 1, 3, 4, 5. Empty
// pieces are skipped. Any unreadable number, a descending or wider range, or three parts in one
// piece empties the whole result: "5–3" and "1–60" give nothing.
std::vector<std::int64_t> PDFManuscript::numbers(const icu::UnicodeString& body) {
    std::vector<std::int64_t> out;
    std::vector<U> pieces{U()};
    for (std::int32_t i = 0; i < body.length(); ++i) {
        UChar c = body.charAt(i);
        if (c == ',' || c == ';' || c == 0x2E34)
            pieces.emplace_back();
        else
            pieces.back().append(c);
    }
    for (const U& piece : pieces) {
        if (piece.isEmpty()) continue;
        std::vector<U> subs{U()};
        for (std::int32_t i = 0; i < piece.length(); ++i) {
            UChar c = piece.charAt(i);
            if (c == 0x2013 || c == '-' || c == 0x2014 || c == 0x207B)
                subs.emplace_back();
            else
                subs.back().append(c);
        }
        std::vector<std::int64_t> values;
        for (const U& sub : subs) {
            if (sub.isEmpty()) continue;
            std::int32_t a = 0, b = sub.length();
            while (a < b && (sub.charAt(a) == ' ' || sub.charAt(a) == '\t')) ++a;
            while (b > a && (sub.charAt(b - 1) == ' ' || sub.charAt(b - 1) == '\t')) --b;
            std::optional<std::int64_t> v = integer(sub.tempSubString(a, b - a));
            if (!v) return {};
            values.push_back(*v);
        }
        if (values.size() == 1) {
            out.push_back(values[0]);
        } else if (values.size() == 2 && values[1] >= values[0] && values[1] - values[0] <= 50) {
            for (std::int64_t n = values[0]; n <= values[1]; ++n) out.push_back(n);
        } else {
            return {};
        }
    }
    return out;
}

// Keeps the first occurrence of each string, in input order.
std::vector<std::string> PDFManuscript::uniqued(const std::vector<std::string>& strings) {
    std::vector<std::string> out;
    for (const std::string& s : strings)
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    return out;
}

icu::UnicodeString PDFManuscript::plainDigits(const icu::UnicodeString& text) {
    // Each character in `from` is replaced by the one at the same position in `to`; spaces are
    // dropped and all other characters are kept.
    static const std::u16string_view from = u"⁰¹²³⁴⁵⁶⁷⁸⁹⁻⸴";
    static const std::u16string_view to = u"0123456789-,";
    U out;
    for (std::int32_t i = 0; i < text.length(); ++i) {
        UChar c = text.charAt(i);
        if (c == ' ') continue;
        std::size_t at = from.find(c);
        out.append(at == std::u16string_view::npos ? c : to[at]);
    }
    return out;
}

icu::UnicodeString PDFManuscript::digitsBefore(const icu::UnicodeString& text, std::int32_t offset) {
    std::int32_t i = std::min(offset, text.length());
    std::int32_t start = i;
    while (start > 0 && !U16_IS_SURROGATE(text.charAt(start - 1)) && isDigitUnit(text.charAt(start - 1))) --start;
    return text.tempSubString(start, i - start);
}

icu::UnicodeString PDFManuscript::lettersBefore(const icu::UnicodeString& text, std::int32_t offset) {
    std::int32_t i = std::min(offset, text.length());
    std::int32_t start = i;
    while (start > 0 && !U16_IS_SURROGATE(text.charAt(start - 1)) && isLetterUnit(text.charAt(start - 1))) --start;
    return text.tempSubString(start, i - start);
}

// The passes run in a fixed order: bracketed numbers, bracketed labels, superscripts, narrative
// author-year, parenthetical author-year. A later match that overlaps an earlier one is skipped,
// and the result is sorted by start.
std::vector<PDFManuscript::Found> PDFManuscript::findMarkers(const std::string& paragraph,
                                                             const std::vector<ItemKeys>& items,
                                                             const NumberKeys& byNumber, const LabelKeys& byLabel,
                                                             bool superscripts) {
    const U text = QuorlatSupport::toUnicode(paragraph);
    const std::int32_t L = text.length();
    std::int64_t maxNumber = 0;
    // With no numbered keys maxNumber stays 0, so inRange rejects every number and the numeric and
    // superscript passes accept nothing.
    for (const auto& [n, key] : byNumber) maxNumber = std::max(maxNumber, n);
    Scan scan{text, {}};
    // A list counts as numbered when any item key had the "[n]" shape.
    const bool numberedList =
        std::any_of(items.begin(), items.end(), [](const ItemKeys& i) { return i.number.has_value(); });
    UErrorCode status = U_ZERO_ERROR;
    auto inRange = [&](const std::vector<std::int64_t>& ns) {
        return !ns.empty() &&
               std::all_of(ns.begin(), ns.end(), [&](std::int64_t n) { return n >= 1 && n <= maxNumber; });
    };

    // Bracketed numbers.
    for (auto m = numericPattern().matcher(text); m && m->find();) {
        const std::vector<std::int64_t> ns = numbers(m->group(1, status));
        if (!inRange(ns)) continue;
        std::optional<std::string> locator = group(*m, 2);
        NumberedKeys keys = numberedKeys(ns, byNumber);
        std::int32_t start = m->start(status), end = m->end(status);
        // Resolution comes first, but a code index is dropped before the narrative extension or
        // the overlap test.
        if (isCodeIndex(text, start, end, numberedList)) continue;
        std::optional<std::int32_t> narrative = narrativeStart(keys.keys, start, text, items);
        // For "Lamport [2]" the marker is stretched back to cover the name, and the overlap test
        // uses the stretched range.
        if (narrative) start = *narrative;
        if (scan.overlaps(start, end)) continue;
        scan.accept(
            Found{start, end, Style::numeric, worksOf(keys.keys, locator), keys.unresolved, narrative.has_value()});
    }

    // Bracketed labels.
    if (!byLabel.empty()) {
        for (auto m = alphaKeyPattern().matcher(text); m && m->find();) {
            std::int32_t start = m->start(status), end = m->end(status);
            if (scan.overlaps(start, end)) continue;
            std::vector<std::string> resolved, unresolved;
            std::string list = toUTF8(m->group(1, status)), current;
            std::vector<std::string> labels;
            // The appended comma flushes the last label.
            for (char c : list + ",") {
                if (c == ',' || c == ';') {
                    std::string_view t = QuorlatSupport::trimmingSpacesAndTabs(current);
                    if (!t.empty()) labels.emplace_back(t);
                    current.clear();
                } else {
                    current += c;
                }
            }
            for (const std::string& label : labels) {
                auto it = byLabel.find(label);
                if (it != byLabel.end())
                    resolved.push_back(it->second);
                else
                    unresolved.push_back(label);
            }
            // A bracket with no known label is no citation. With at least one known label it is
            // kept, and the others are listed as unresolved.
            if (resolved.empty()) continue;
            scan.accept(Found{start, end, Style::numeric, worksOf(uniqued(resolved), std::nullopt), unresolved, false});
        }
    }

    // Superscript digits.
    if (superscripts) {
        for (auto m = superscriptPattern().matcher(text); m && m->find();) {
            const std::int32_t loc = m->start(status), len = m->end(status) - loc;
            // A superscript at the very start has no word to attach to. This test also keeps the
            // charAt(loc − 1) below in range.
            if (loc == 0 || scan.overlaps(loc, loc + len)) continue;
            std::optional<std::string> locator = group(*m, 1);
            if (loc + len < L) {
                UChar next = text.charAt(loc + len);
                // A superscript run into a following letter or digit is part of a word, unless a
                // locator follows it.
                if (!U16_IS_SURROGATE(next) && isAlphanumericUnit(next) && !locator) continue;
            }
            // The first non-space character after the match, or "." when only spaces remain, so
            // the paragraph's end counts as a clause end.
            UChar32 after = '.';
            for (std::int32_t i = loc + len; i < L; ++i)
                if (text.charAt(i) != ' ') {
                    after = text.char32At(i);
                    break;
                }
            std::int32_t p = loc;
            // A space before the superscript is allowed only after an author phrase or before
            // punctuation. The character checked next is then the one before the space.
            if (text.charAt(loc - 1) == ' ' && loc >= 2) {
                if (authorPhrase(loc - 1, text) || allowedAfter(after))
                    p = loc - 1;
                else
                    continue;
            }
            const UChar prev = text.charAt(p - 1);
            if (U16_IS_SURROGATE(prev)) continue;
            const U matchText = m->group(status);
            // After a digit the superscript must be attached directly and followed by punctuation,
            // and "10" before it, as in 10⁵, is read as a power.
            if (isDigitUnit(prev)) {
                if (p != loc || !allowedAfter(after)) continue;
                if (digitsBefore(text, p) == U(u"10")) continue;
            } else if (isLetterUnit(prev)) {
                // Attached to a single letter, as in x², it reads as an exponent, and a square or
                // cube after a unit word as a unit.
                if (p == loc) {
                    const U word = lettersBefore(text, p);
                    if (word.length() == 1) continue;
                    if (isUnitWord(word) && (matchText == U(u"²") || matchText == U(u"³"))) continue;
                }
            } else if (!allowedBefore(prev)) {
                continue;
            }
            U digits = matchText;
            // The locator's text is removed so only the superscript digits are parsed.
            if (locator) digits.findAndReplace(QuorlatSupport::toUnicode(*locator), U());
            const std::vector<std::int64_t> ns = numbers(plainDigits(digits));
            if (!inRange(ns)) continue;
            NumberedKeys keys = numberedKeys(ns, byNumber);
            std::int32_t start = loc;
            std::optional<std::int32_t> narrative = narrativeStart(keys.keys, loc, text, items);
            if (narrative) start = *narrative;
            if (scan.overlaps(start, loc + len)) continue;
            scan.accept(Found{start, loc + len, Style::superscript, worksOf(keys.keys, locator), keys.unresolved,
                              narrative.has_value()});
        }
    }

    // Author-year citations written into the sentence.
    for (auto m = narrativePattern().matcher(text); m && m->find();) {
        std::int32_t start = m->start(status), end = m->end(status);
        if (scan.overlaps(start, end)) continue;
        // Group 1 always takes part in this pattern, so the dereference holds.
        const std::string authors = *group(*m, 1);
        std::optional<std::int64_t> year = integer(m->group(2, status));
        if (!year) continue;
        const std::vector<Year> ys = citedYears(*year, group(*m, 3), group(*m, 4));
        const std::optional<std::string> locator = group(*m, 5);
        auto [names, etAl] = surnames(authors);
        std::vector<std::string> keys;
        // Each cited year is resolved on its own. If none resolves, the authors and first year are
        // recorded as unresolved.
        for (const auto& [y, suffix] : ys)
            if (auto key = resolveAuthorYear(names, etAl, y, suffix, items)) keys.push_back(*key);
        std::vector<std::string> unresolved;
        if (keys.empty()) unresolved.push_back(authors + " " + std::to_string(*year));
        scan.accept(Found{start, end, Style::authorYear, worksOf(uniqued(keys), locator), unresolved, true});
    }

    // Parenthetical author-year citations, in round brackets and then in
    // square ones ([Adams and Cole 2015]).
    for (const QuorlatSupport::Regex* enclosing : {&parentheticalPattern(), &bracketedAuthorYearPattern()}) {
        for (auto m = enclosing->matcher(text); m && m->find();) {
            std::int32_t start = m->start(status), end = m->end(status);
            if (scan.overlaps(start, end)) continue;
            const U content = m->group(1, status);
            std::vector<U> parts{U()};
            // Parts are split at semicolons and read on their own. The match is accepted when at
            // least one part parses. A locator from a later part replaces an earlier one.
            for (std::int32_t i = 0; i < content.length(); ++i) {
                if (content.charAt(i) == ';')
                    parts.emplace_back();
                else
                    parts.back().append(content.charAt(i));
            }
            bool recognised = false;
            std::optional<std::string> locator;
            std::vector<std::string> keys, unresolved;
            for (const U& part : parts) {
                auto item = parentheticalItemPattern().matcher(part);
                if (!item || !item->find()) continue;
                std::string authors = *group(*item, 1);
                // Drops parts like "(in 2019)" whose words all start in lowercase.
                if (!looksLikeAuthors(authors)) continue;
                std::optional<std::int64_t> year = integer(item->group(2, status));
                if (!year) continue;
                const std::vector<Year> ys = citedYears(*year, group(*item, 3), group(*item, 4));
                if (auto l = group(*item, 5)) locator = l;
                auto resolveAll = [&](const std::string& phrase) {
                    auto [names, etAl] = surnames(phrase);
                    std::vector<std::optional<std::string>> found;
                    for (const auto& [y, suffix] : ys)
                        found.push_back(resolveAuthorYear(names, etAl, y, suffix, items));
                    return found;
                };
                std::vector<std::optional<std::string>> found = resolveAll(authors);
                auto none = [](const auto& f) {
                    return std::none_of(f.begin(), f.end(), [](const auto& k) { return k.has_value(); });
                };
                // Text before the authors ("e.g., in the X package, Adams and
                // Cole 2006", "Theorem 1.5.4, Dunn, 1980"): the authors are
                // the part after one of its commas.
                for (std::size_t comma = authors.find(','); none(found) && comma != std::string::npos;
                     comma = authors.find(',', comma + 1)) {
                    const std::string tail(
                        QuorlatSupport::trimmingSpacesAndTabs(std::string_view(authors).substr(comma + 1)));
                    if (tail.empty() || !looksLikeAuthors(tail)) continue;
                    std::vector<std::optional<std::string>> retry = resolveAll(tail);
                    if (!none(retry)) {
                        found = std::move(retry);
                        authors = tail;
                    }
                }
                // `found` holds one entry per year in `ys`, in the same order.
                for (std::size_t k = 0; k < ys.size(); ++k) {
                    if (found[k])
                        keys.push_back(*found[k]);
                    else
                        unresolved.push_back(authors + " " + std::to_string(ys[k].first));
                }
                recognised = true;
            }
            if (!recognised) continue;
            scan.accept(Found{start, end, Style::authorYear, worksOf(uniqued(keys), locator), unresolved, false});
        }
    }

    // A stable sort, so at equal starts the earlier pass stays first.
    std::stable_sort(scan.accepted.begin(), scan.accepted.end(),
                     [](const Found& a, const Found& b) { return a.start < b.start; });
    return std::move(scan.accepted);
}

// --- Marker records ---------------------------------------------------------

std::size_t PDFManuscript::Marker::hash() const {
    // All fields in a fixed order, so the order of keys and of unresolved entries changes the
    // hash.
    QuorlatSupport::Hasher h;
    h.add(page);
    h.add(text);
    h.add(std::string(QuorlatSupport::rawValue(style)));
    for (const std::string& k : keys) h.add(k);
    for (const std::string& u : unresolved) h.add(u);
    h.add(narrative);
    return h.value();
}

// Uses the same field names that fromJSON reads.
QuorlatSupport::Json toJSON(const PDFManuscript::Marker& record) {
    QuorlatSupport::Json j = QuorlatSupport::Json::object();
    j["page"] = record.page;
    j["text"] = record.text;
    j["style"] = QuorlatSupport::rawValueJSON(record.style);
    j["keys"] = record.keys;
    j["unresolved"] = record.unresolved;
    j["narrative"] = record.narrative;
    return j;
}

// Every field is read through the reader, which is created with "Marker" as its name.
PDFManuscript::Marker fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<PDFManuscript::Marker>) {
    QuorlatSupport::JsonReader r(json, "Marker");
    PDFManuscript::Marker m;
    m.page = r.integer("page");
    m.text = r.string("text");
    m.style = QuorlatSupport::rawValueFromJSON<PDFManuscript::Style>(r.require("style"), "style");
    m.keys = r.strings("keys");
    m.unresolved = r.strings("unresolved");
    m.narrative = r.boolean("narrative");
    return m;
}

}  // namespace CheckCore
