// Matching keys of reference items, author phrases and author-year
// resolution.
#include <algorithm>
#include <charconv>

#include <unicode/uchar.h>

#include "CheckCore/PDFManuscript/PDFManuscript.h"
#include "CheckCore/Text/Tokenizer.h"
#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/RawReference/RawReference.h"

namespace CheckCore {

namespace {

// A name begins a word: "le" inside "example" is no particle.
constexpr const char* namePiece =
    "(?<!\\p{L})(?:(?:van|von|de|der|den|di|da|du|le|la|del|dos|ten|ter)\\s+)*\\p{Lu}[\\p{L}'\u2019\\-]+";

// Compiled once and shared by every caller; it matches "et al" after a word boundary, with or
// without the period, so "et al." and "et al" are treated alike.
const QuorlatSupport::Regex& etAlPattern() {
    static const QuorlatSupport::Regex pattern("\\bet\\s+al\\.?");
    return pattern;
}

// A whole text read as a decimal integer with an optional sign.
std::optional<std::int64_t> decimal(std::string_view s) {
    // from_chars rejects a leading plus, so it is dropped here; a minus stays and parses. Input
    // that is empty, or empty after the plus, gives nothing, and so does any text with characters
    // left over: "+12" gives 12, but "12a" gives nothing.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Only ASCII space, tab, newline and carriage return are stripped from both ends; text made only
// of these becomes the empty string.
std::string trimmed(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\n' || s[a] == '\r')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\n' || s[b - 1] == '\r')) --b;
    return std::string(s.substr(a, b - a));
}

}  // namespace

// Group 1 is a year from 1800 to 2099 and group 2 an optional lowercase suffix such as the "a" of
// "2019a". The lookarounds keep the digits out of longer numbers, decimals and dates: "12019",
// "3.2019" and "5/2019" give no year.
const QuorlatSupport::Regex& PDFManuscript::yearPattern() {
    static const QuorlatSupport::Regex pattern("(?<![\\d./])((?:1[89]|20)\\d{2})([a-z])?(?![\\d])");
    return pattern;
}

// The match must end at the end of the text, apart from trailing whitespace. Group 1 holds one
// name, optionally followed by "and" or "&" and a second name, or by "et al.". authorPhrase
// applies it to the text just before a marker.
const QuorlatSupport::Regex& PDFManuscript::authorAtEndPattern() {
    static const QuorlatSupport::Regex pattern(std::string("(") + namePiece + "(?:\\s*(?:,\\s*)?(?:and|&)\\s+" +
                                               namePiece + "|\\s+et\\s+al\\.?)?)\\s*$");
    return pattern;
}

// The same particles that namePiece allows before a name. The comparison is exact, so a
// capitalised "Van" is not in the list.
bool PDFManuscript::isNameParticle(std::string_view token) {
    static constexpr std::array<std::string_view, 14> particles{"van", "von", "de", "der", "den", "di",  "da",
                                                                "du",  "le",  "la", "del", "dos", "ten", "ter"};
    return std::find(particles.begin(), particles.end(), token) != particles.end();
}

// The key is copied as it is. A key shaped like "[12]" also yields number 12; "[]" and "[a]" yield
// no number.
PDFManuscript::ItemKeys::ItemKeys(const ReferenceHealth::ReferenceItem& item) : key(item.key) {
    if (key.starts_with("[")) {
        std::size_t close = key.find(']');
        if (close != std::string::npos) number = decimal(std::string_view(key).substr(1, close - 1));
    }
    // Without raw text, a string shaped like "Adams, Cole. 2015. Title" is built, so RawReference
    // can cut it the same way as a raw reference.
    std::string text;
    if (item.raw) {
        text = *item.raw;
    } else {
        std::string authors;
        for (std::size_t i = 0; i < item.authors.size(); ++i) authors += (i ? ", " : "") + item.authors[i];
        text = authors + ". " + (item.year ? std::to_string(*item.year) : "") + ". " + item.title.value_or("");
    }
    const ReferenceHealth::RawReference parsed(text);
    std::optional<std::string> segment;
    if (parsed.titleGuess) {
        // Only the first 20 graphemes of the guessed title are searched for, and everything before
        // them counts as the author part. If that prefix does not occur verbatim, the text before
        // the first parsed year is used instead, and failing that the whole text.
        std::string head = QuorlatSupport::graphemePrefix(*parsed.titleGuess, 20);
        std::size_t at = parsed.text.find(head);
        if (at != std::string::npos) segment = parsed.text.substr(0, at);
    }
    if (!segment && !parsed.years.empty()) {
        std::size_t at = parsed.text.find(std::to_string(parsed.years.front()));
        if (at != std::string::npos) segment = parsed.text.substr(0, at);
    }
    if (!segment) segment = parsed.text;
    std::string authorPart = QuorlatSupport::graphemePrefix(*segment, 240);
    // An author part of two graphemes or fewer, for example when the title starts the text, is
    // replaced by the first 160 graphemes of the whole text.
    if (QuorlatSupport::graphemeCount(authorPart) <= 2) authorPart = QuorlatSupport::graphemePrefix(parsed.text, 160);
    authorWords = Tokenizer::words(authorPart);
    years = PDFManuscript::years(std::string_view(parsed.text));
    // The item's own year is used only when the text yields none, and it carries no suffix.
    if (years.empty() && item.year) years.push_back({*item.year, std::nullopt});
    // authorCount is the larger of the number of words equal to "and" and half the commas and
    // semicolons, plus one. For example, "Adams, J., Cole, K., and Dunn, L." has one "and" and
    // five commas, so max(1, 2) + 1 = 3.
    std::int64_t ands = std::count(authorWords.begin(), authorWords.end(), "and");
    std::int64_t separators =
        std::count_if(authorPart.begin(), authorPart.end(), [](char c) { return c == ',' || c == ';'; });
    authorCount = std::max(ands, separators / 2) + 1;
}

// Collects every year with its optional suffix, in text order. A null matcher gives an empty list.
// The suffix is read only when group 2 took part in the match, that is, when its start is not
// negative.
std::vector<PDFManuscript::Year> PDFManuscript::years(const icu::UnicodeString& text) {
    std::vector<Year> out;
    auto m = yearPattern().matcher(text);
    UErrorCode status = U_ZERO_ERROR;
    while (m && m->find()) {
        std::string digits = QuorlatSupport::toUTF8(m->group(1, status));
        std::optional<std::int64_t> year = decimal(digits);
        if (!year) continue;
        std::optional<char> suffix;
        if (m->start(2, status) >= 0) suffix = static_cast<char>(m->group(2, status).charAt(0));
        out.push_back({*year, suffix});
    }
    return out;
}

std::vector<PDFManuscript::Year> PDFManuscript::years(std::string_view text) {
    return years(QuorlatSupport::toUnicode(text));
}

// Removes "et al." and reports whether it was there. The rest is split at commas, at ampersands
// and at " and ", and from each non-empty piece the last word that is no particle is kept. For
// example, "Adams, Cole and van Dunn et al." gives one surname each for Adams, Cole and Dunn, with
// the flag set.
std::pair<std::vector<std::string>, bool> PDFManuscript::surnames(std::string_view phrase) {
    icu::UnicodeString u = QuorlatSupport::toUnicode(phrase);
    const bool etAl = etAlPattern().contains(u);
    if (etAl) u = etAlPattern().replaceAll(u, icu::UnicodeString());
    const std::string text = QuorlatSupport::toUTF8(u);
    std::vector<std::string> pieces;
    std::string current;
    auto flush = [&] {
        std::string_view rest = current;
        while (true) {
            std::size_t at = rest.find(" and ");
            // The text up to each " and " becomes its own piece, and the text after the last one
            // forms the final piece. Empty pieces are dropped in the loop below.
            pieces.push_back(trimmed(rest.substr(0, at)));
            if (at == std::string_view::npos) break;
            rest = rest.substr(at + 5);
        }
        current.clear();
    };
    for (char c : text) {
        if (c == ',' || c == '&')
            flush();
        else
            current += c;
    }
    flush();
    std::vector<std::string> out;
    for (const std::string& piece : pieces) {
        if (piece.empty()) continue;
        std::optional<std::string> last;
        for (std::string& token : Tokenizer::words(piece))
            if (!isNameParticle(token)) last = std::move(token);
        if (last) out.push_back(std::move(*last));
    }
    return {out, etAl};
}

// Only the 80 UTF-16 units before `before` are searched, after `before` is clamped to the text.
// The returned start is relative to the whole text. For example, with before = 100 the window
// starts at 20, so a phrase found at 65 in the window starts at 85.
std::optional<PDFManuscript::Phrase> PDFManuscript::authorPhrase(std::int32_t before, const icu::UnicodeString& text) {
    before = std::clamp<std::int32_t>(before, 0, text.length());
    const std::int32_t start = std::max<std::int32_t>(0, before - 80);
    const icu::UnicodeString window = text.tempSubString(start, before - start);
    auto m = authorAtEndPattern().matcher(window);
    if (!m || !m->find()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t groupStart = m->start(1, status);
    const std::int32_t groupEnd = m->end(1, status);
    if (U_FAILURE(status) || groupStart < 0) return std::nullopt;
    auto [names, etAl] = surnames(QuorlatSupport::toUTF8(window.tempSubString(groupStart, groupEnd - groupStart)));
    (void)etAl;
    if (names.empty()) return std::nullopt;
    return Phrase{start + groupStart, groupEnd - groupStart, std::move(names)};
}

// A token matches when it equals the surname. It also matches when the surname has at least four
// graphemes, the token is at least two graphemes longer and the token ends with the surname:
// "Corp" matches "StataCorp" (9 > 4 + 1), but "Cole" does not match "Ncole" (5 is not > 5). Only
// the first `limit` tokens are searched.
bool PDFManuscript::namesContain(const std::vector<std::string>& tokens, const std::string& surname,
                                 std::optional<std::size_t> limit) {
    const std::size_t n = std::min(tokens.size(), limit.value_or(tokens.size()));
    const std::size_t length = QuorlatSupport::graphemeCount(surname);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& t = tokens[i];
        if (t == surname) return true;
        if (length >= 4 && QuorlatSupport::graphemeCount(t) > length + 1 && t.ends_with(surname)) return true;
    }
    return false;
}

// Compares the last word of the first surname, or the whole surname lowercased when it has no
// words, against the item's first 12 author words.
bool PDFManuscript::names(const std::vector<std::string>& surnames, const ItemKeys& item) {
    if (surnames.empty()) return false;
    std::vector<std::string> tokens = Tokenizer::words(surnames.front());
    const std::string surname = tokens.empty() ? QuorlatSupport::lowercased(surnames.front()) : tokens.back();
    return namesContain(item.authorWords, surname, 12);
}

// A candidate is an item whose first 12 author words contain the first surname and which lists the
// year. Suffixes must agree only when both the citation and the item have one. A single candidate
// is returned without scoring.
std::optional<std::string> PDFManuscript::resolveAuthorYear(const std::vector<std::string>& surnames, bool etAl,
                                                            std::int64_t year, std::optional<char> suffix,
                                                            const std::vector<ItemKeys>& items) {
    if (surnames.empty()) return std::nullopt;
    const std::string& s1 = surnames.front();
    std::vector<const ItemKeys*> candidates;
    for (const ItemKeys& item : items) {
        if (!namesContain(item.authorWords, s1, 12)) continue;
        bool yearMatches = std::any_of(item.years.begin(), item.years.end(), [&](const Year& y) {
            return y.first == year && (!suffix || !y.second || *y.second == *suffix);
        });
        if (yearMatches) candidates.push_back(&item);
    }
    if (candidates.empty()) return std::nullopt;
    if (candidates.size() == 1) return candidates.front()->key;
    // The score subtracts the position of the first matching author word, so an earlier match
    // scores higher. It adds exactNameBonus for exact equality, 20 when the second surname is
    // among the first 20 words, 10 when the author count fits the citation's form, and 30 when the
    // suffix matches exactly.
    auto score = [&](const ItemKeys& item) {
        std::int64_t s = 0;
        for (std::size_t i = 0; i < item.authorWords.size(); ++i) {
            // A one-word list with no limit, so the longer-name rule also applies to this single
            // word.
            if (namesContain({item.authorWords[i]}, s1)) {
                s -= static_cast<std::int64_t>(i);
                // The name itself before a longer name that ends in it
                // (Corp before StataCorp).
                if (item.authorWords[i] == s1) s += exactNameBonus;
                break;
            }
        }
        if (surnames.size() >= 2) {
            if (namesContain(item.authorWords, surnames[1], 20)) s += 20;
            if (etAl && item.authorCount >= 3) s += 10;
            // Two names without "et al.": the item by those two alone.
            if (!etAl && surnames.size() == 2 && item.authorCount == 2) s += 10;
        } else if ((!etAl && item.authorCount == 1) || (etAl && item.authorCount >= 3)) {
            s += 10;
        }
        if (suffix && std::any_of(item.years.begin(), item.years.end(),
                                  [&](const Year& y) { return y.first == year && y.second && *y.second == *suffix; }))
            s += 30;
        return s;
    };
    const ItemKeys* best = nullptr;
    std::int64_t bestScore = 0;
    for (const ItemKeys* c : candidates) {
        std::int64_t s = score(*c);
        // Among equal scores the candidate with the smaller key wins, so the result does not
        // depend on the order of `items`.
        if (!best || s > bestScore || (s == bestScore && c->key < best->key)) {
            best = c;
            bestScore = s;
        }
    }
    return best->key;
}

// Pieces are the non-empty runs between single spaces. More than 12 pieces, or none, gives false.
// Otherwise it is true when some piece starts with an uppercase or otherwise cased character that
// equals its own uppercase: "in the X package" qualifies through "X", "see also 2019" does not.
bool PDFManuscript::looksLikeAuthors(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find(' ', i);
        if (j == std::string_view::npos) j = text.size();
        if (j > i) pieces.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    if (pieces.empty() || pieces.size() > 12) return false;
    for (std::string_view piece : pieces) {
        icu::UnicodeString u = QuorlatSupport::toUnicode(piece);
        UChar32 c = u.char32At(0);
        if (u_isupper(c) || (u_hasBinaryProperty(c, UCHAR_CASED) && u_toupper(c) == c)) return true;
    }
    return false;
}

}  // namespace CheckCore
