#include "CheckCore/Readers/MarkdownReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "CheckCore/Readers/LaTeXReader.h"
#include "CheckCore/Readers/TextFile.h"

namespace CheckCore {

namespace {

std::string_view trimSpacesAndTabs(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// The 14 punctuation characters allowed inside a citation key.
bool isKeyPunctuation(char32_t c) noexcept {
    switch (c) {
        case ':':
        case '.':
        case '#':
        case '$':
        case '%':
        case '&':
        case '-':
        case '+':
        case '?':
        case '<':
        case '>':
        case '~':
        case '/':
        case '_': return true;
        default: return false;
    }
}

// The inline pass over one prose line. Every look-ahead ("the next ]",
// "a > later on the line", the matching bracket) is answered from tables
// built once per line, and the analysis of bracket citations is memoised
// per "@", so a line is scanned in linear time whatever its content.
class Line {
public:
    Line(const Characters& c, MarkedText& out, MarkedText::Place place)
        : c_(c), n_(c.size()), end_(n_), out_(out), place_(place) {
        markLiterals();
    }

    void run() { run(0, n_, true); }

private:
    // The pass over [from, to); without `cite` (in a link's text) no "@"
    // or bracket group is a citation.
    void run(std::size_t from, std::size_t to, bool cite) {
        const std::size_t outerEnd = std::exchange(end_, to);
        const bool outerCite = std::exchange(cite_, cite);
        std::size_t i = from;
        while (i < end_) {
            const char32_t ch = c_.single(i);
            switch (ch) {
                case '\\':
                    if (i + 1 < end_) out_.appendCharacter(c_, i + 1, place_);
                    i += 2;
                    break;
                case '[': i = bracket(i); break;
                case '@': i = narrative(i); break;
                case '$': {
                    const std::size_t close = i + 2 <= end_ ? next(kDollar, i + 2) : end_;
                    if (close < end_) {
                        out_.append(LaTeXReader::mathText(c_.utf8(i + 1, close)), place_);
                        i = close + 1;
                    } else {
                        out_.appendCharacter(c_, i, place_);
                        ++i;
                    }
                    break;
                }
                case '*': ++i; break;
                case '_':
                    if (i > 0 && i + 1 < end_ && c_.isLetter(i - 1) && c_.isLetter(i + 1))
                        out_.appendCharacter(c_, i, place_);
                    ++i;
                    break;
                case '`': {
                    const std::size_t close = next(kBacktick, i + 1);
                    if (close < end_) {
                        for (std::size_t k = i + 1; k < close; ++k) out_.appendCharacter(c_, k, place_);
                        i = close + 1;
                    } else {
                        ++i;
                    }
                    break;
                }
                case '<': {
                    const std::size_t close = next(kGreater, i + 1);
                    if (close < end_) {
                        i = close + 1;
                    } else {
                        out_.appendCharacter(c_, i, place_);
                        ++i;
                    }
                    break;
                }
                default: out_.appendCharacter(c_, i, place_); ++i;
            }
        }
        end_ = outerEnd;
        cite_ = outerCite;
    }

    // Code spans (from a "`" to the next one, as the pass reads them) and
    // web addresses are literal text: no "@" in them starts a citation, and
    // no bracket, parenthesis or other markup character inside a code span
    // opens or closes anything outside it.
    void markLiterals() {
        code_.assign(n_, false);
        address_.assign(n_, false);
        std::size_t k = 0;
        while (k < n_) {
            const char32_t ch = c_.single(k);
            if (ch == '\\') {
                k += 2;
            } else if (ch == '`') {
                std::size_t close = k + 1;
                while (close < n_ && !c_.is(close, '`')) ++close;
                if (close == n_) {
                    ++k;
                    continue;
                }
                for (std::size_t q = k; q <= close; ++q) code_[q] = true;
                k = close + 1;
            } else if (isASCIILetter(ch) && !(k > 0 && letterOrDigit(k - 1))) {
                k = address(k);
            } else {
                ++k;
            }
        }
    }

    // At a word that begins at k with a letter: a web address
    // ("https://npm.im/@c": a scheme, "://", and everything up to white
    // space, an angle bracket, a quote or a back quote) is marked. Returns
    // where to go on: after the address, or after the scheme-like run.
    std::size_t address(std::size_t k) {
        std::size_t q = k + 1;
        while (q < n_ && (isASCIILetter(c_.single(q)) || c_.isNumber(q) || c_.is(q, '+') || c_.is(q, '.') ||
                          c_.is(q, '-')))
            ++q;
        if (!(q + 3 < n_ && c_.is(q, ':') && c_.is(q + 1, '/') && c_.is(q + 2, '/'))) return q;
        std::size_t end = q + 3;
        while (end < n_ && !c_.isWhiteSpace(end) && !c_.is(end, '<') && !c_.is(end, '>') && !c_.is(end, '"') &&
               !c_.is(end, '`'))
            ++end;
        if (end == q + 3) return q;
        for (std::size_t p = k; p < end; ++p) address_[p] = true;
        return end;
    }

    static bool isASCIILetter(char32_t ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

    static constexpr std::array<char32_t, 8> kTracked{']', ')', '>', '`', '$', '@', ';', '}'};
    enum Tracked : std::size_t {
        kCloseBracket,
        kCloseParen,
        kGreater,
        kBacktick,
        kDollar,
        kAt,
        kSemicolon,
        kCloseBrace
    };
    using Index = std::uint32_t;  // character indices (a Characters array holds fewer than 2^32)
    static constexpr Index kUnknown = static_cast<Index>(-1);

    // The first position at or after `from` holding the tracked character,
    // or n_. Each table is built on first use, right to left.
    std::size_t next(Tracked t, std::size_t from) {
        if (from >= n_) return n_;
        std::vector<Index>& table = next_[t];
        if (table.empty()) {
            table.resize(n_ + 1);
            table[n_] = static_cast<Index>(n_);
            for (std::size_t k = n_; k-- > 0;) {
                // Inside a code span only the back quotes count; an "@" of a
                // web address starts nothing either.
                const bool literal = t != kBacktick && (code_[k] || (t == kAt && address_[k]));
                table[k] = !literal && c_.single(k) == kTracked[t] ? static_cast<Index>(k) : table[k + 1];
            }
        }
        return table[from];
    }

    // The "]" that closes the "[" at a, counting nested brackets; n_ when
    // there is none.
    std::size_t match(std::size_t a) {
        if (match_.empty()) matchPairs(match_, '[', ']');
        return match_[a];
    }

    // The ")" that closes the "(" at a, counting nested parentheses (a
    // link's address may hold them); n_ when there is none.
    std::size_t matchParenthesis(std::size_t a) {
        if (parenthesis_.empty()) matchPairs(parenthesis_, '(', ')');
        return parenthesis_[a];
    }

    void matchPairs(std::vector<Index>& table, char32_t opener, char32_t closer) {
        table.assign(n_, static_cast<Index>(n_));
        std::vector<Index> open;
        for (std::size_t k = 0; k < n_; ++k) {
            if (code_[k]) continue;
            const char32_t ch = c_.single(k);
            if (ch == opener) {
                open.push_back(static_cast<Index>(k));
            } else if (ch == closer && !open.empty()) {
                table[open.back()] = static_cast<Index>(k);
                open.pop_back();
            }
        }
    }

    bool letterOrDigit(std::size_t k) const { return c_.isLetter(k) || c_.isNumber(k); }

    // End of the plain key starting at k (k itself when there is none),
    // cut back to its last letter or digit.
    std::size_t plainKeyEnd(std::size_t k) {
        if (keyEnd_.empty()) keyEnd_.assign(n_ + 1, kUnknown);
        if (keyEnd_[k] != kUnknown) return keyEnd_[k];
        std::size_t e = k, lastGood = k;
        while (e < n_ && (letterOrDigit(e) || isKeyPunctuation(c_.single(e)))) {
            ++e;
            if (letterOrDigit(e - 1)) lastGood = e;
        }
        keyEnd_[k] = static_cast<Index>(lastGood);
        return lastGood;
    }

    // The key after an "@" that starts at k, within [k, limit).
    struct Key {
        std::size_t start, end, next;  // key text [start, end); scanning resumes at next
    };
    std::optional<Key> key(std::size_t k, std::size_t limit) {
        if (k >= limit) return std::nullopt;
        const char32_t ch = c_.single(k);
        if (ch == '{') {
            const std::size_t close = next(kCloseBrace, k + 1);
            if (close >= limit || close == k + 1) return std::nullopt;
            return Key{k + 1, close, close + 1};
        }
        if (letterOrDigit(k) || ch == '_') {
            const std::size_t e = plainKeyEnd(k);
            if (e == k) return std::nullopt;
            return Key{k, e, e};
        }
        return std::nullopt;
    }

    // The first "@" of the piece [s, e) that may start a citation.
    std::optional<std::size_t> pieceAt(std::size_t s, std::size_t e) {
        const std::size_t at = next(kAt, s);
        if (at >= e) return std::nullopt;
        if (at > 0 && letterOrDigit(at - 1)) return std::nullopt;
        return at;
    }

    bool pieceGivesWork(std::size_t s, std::size_t e) {
        auto at = pieceAt(s, e);
        return at && key(*at + 1, e).has_value();
    }

    // The semicolons of the line, and for the first r of them how many of
    // the pieces that start after one of them and end at the next are
    // citable (built on first use).
    void indexSemicolons() {
        if (!validBefore_.empty()) return;
        for (std::size_t k = 0; k < n_; ++k)
            if (c_.single(k) == ';') semicolons_.push_back(static_cast<Index>(k));
        validBefore_.push_back(0);
        for (std::size_t r = 0; r < semicolons_.size(); ++r) {
            const bool valid = r + 1 < semicolons_.size() && pieceGivesWork(semicolons_[r] + 1, semicolons_[r + 1]);
            validBefore_.push_back(validBefore_.back() + (valid ? 1 : 0));
        }
    }

    // Whether the brackets [a, m] hold at least one citable piece.
    bool citable(std::size_t a, std::size_t m) {
        const std::size_t first = next(kSemicolon, a + 1);
        if (first >= m) return pieceGivesWork(a + 1, m);
        if (pieceGivesWork(a + 1, first)) return true;
        indexSemicolons();
        const auto rankOf = [&](std::size_t position) {
            return static_cast<std::size_t>(std::lower_bound(semicolons_.begin(), semicolons_.end(), position) -
                                            semicolons_.begin());
        };
        const std::size_t firstRank = rankOf(first);
        const std::size_t lastRank = rankOf(m) - 1;  // the last semicolon before m
        // Pieces between consecutive semicolons inside the brackets.
        if (validBefore_[lastRank] - validBefore_[firstRank] > 0) return true;
        return pieceGivesWork(semicolons_[lastRank] + 1, m);
    }

    // A "[" at a: a bracket citation, a link, a footnote mark, or the
    // character itself.
    std::size_t bracket(std::size_t a) {
        const std::size_t m = match(a);
        const bool closed = m < end_;
        const bool link = closed && m + 1 < end_ && c_.is(m + 1, '(');
        // Inside a link's text brackets are text (links do not nest).
        const bool readLink = link && cite_;
        if (cite_ && closed && !link && next(kAt, a + 1) < m && citable(a, m)) {
            std::vector<CitedWork> works;
            std::size_t s = a + 1;
            while (s <= m) {
                std::size_t e = std::min(next(kSemicolon, s), m);
                if (auto at = pieceAt(s, e)) {
                    if (auto k = key(*at + 1, e)) {
                        CitedWork work;
                        work.key = c_.utf8(k->start, k->end);
                        std::size_t ls = k->next, le = e;
                        while (ls < le && (c_.is(ls, ' ') || c_.is(ls, '\t'))) ++ls;
                        while (le > ls && (c_.is(le - 1, ' ') || c_.is(le - 1, '\t'))) --le;
                        if (ls < le && c_.is(ls, ',')) {
                            ++ls;
                            while (ls < le && (c_.is(ls, ' ') || c_.is(ls, '\t'))) ++ls;
                        }
                        if (ls < le) work.locator = c_.utf8(ls, le);
                        works.push_back(std::move(work));
                    }
                }
                s = e + 1;
            }
            out_.appendCitation(std::move(works), c_.utf8(a, m + 1), false, place_);
            return m + 1;
        }
        // A link: the brackets directly followed by "(" and its ")" (or,
        // where the parentheses do not pair, the first ")" after it). What
        // a reader sees is its text, read like any other text but never
        // citing.
        if (readLink) {
            std::size_t paren = matchParenthesis(m + 1);
            if (paren >= end_) paren = next(kCloseParen, m + 2);
            if (paren < end_) {
                run(a + 1, m, false);
                return paren + 1;
            }
        }
        // A footnote mark ("[^1]"): the note's text is read where it is
        // written; the mark itself is no wording.
        if (closed && m > a + 2 && c_.is(a + 1, '^')) {
            bool label = true;
            for (std::size_t k = a + 2; k < m && label; ++k) label = !c_.isWhiteSpace(k);
            if (label) return m + 1;
        }
        out_.appendCharacter(c_, a, place_);
        return a + 1;
    }

    // An "@" at i: a narrative citation, or the character itself.
    std::size_t narrative(std::size_t i) {
        if (!cite_ || address_[i] || (i > 0 && letterOrDigit(i - 1))) {
            out_.appendCharacter(c_, i, place_);
            return i + 1;
        }
        auto k = key(i + 1, n_);
        if (!k) {
            out_.appendCharacter(c_, i, place_);
            return i + 1;
        }
        CitedWork work;
        work.key = c_.utf8(k->start, k->end);
        std::size_t end = k->next;
        if (end + 1 < n_ && c_.is(end, ' ') && c_.is(end + 1, '[')) {
            const std::size_t close = next(kCloseBracket, end + 2);
            // A bracket group followed by "(" is a link, not a locator.
            if (close < n_ && next(kAt, end + 2) > close && !(close + 1 < n_ && c_.is(close + 1, '('))) {
                work.locator = c_.utf8(end + 2, close);
                end = close + 1;
            }
        }
        std::vector<CitedWork> works;
        works.push_back(std::move(work));
        out_.appendCitation(std::move(works), c_.utf8(i, end), true, place_);
        return end;
    }

    const Characters& c_;
    const std::size_t n_;
    std::size_t end_;   // the end of the stretch being read
    bool cite_ = true;  // whether "@" and bracket groups may cite here
    MarkedText& out_;
    const MarkedText::Place place_;
    std::vector<bool> code_, address_;
    std::array<std::vector<Index>, 8> next_;
    std::vector<Index> match_, parenthesis_;
    std::vector<Index> keyEnd_;
    std::vector<Index> semicolons_;
    std::vector<std::size_t> validBefore_;
};

// The column at which a line's text starts, a tab advancing to the next
// multiple of four.
std::size_t indentation(std::string_view line) {
    std::size_t column = 0;
    for (char c : line) {
        if (c == ' ')
            ++column;
        else if (c == '\t')
            column = (column / 4 + 1) * 4;
        else
            break;
    }
    return column;
}

// For a list item's line (trimmed), how far its text starts from the
// marker's column ("1.  text" gives 4); nothing for other lines.
std::optional<std::size_t> listItemContent(std::string_view t) {
    if (!MarkdownReader::listItemText(t)) return std::nullopt;
    std::size_t k = 0;
    while (k < t.size() && t[k] != ' ') ++k;
    while (k < t.size() && t[k] == ' ') ++k;
    return k;
}

// A link reference definition ("[label]: address", with an optional title
// in quotes or parentheses): a target for links, not prose. Footnotes
// ("[^1]: ...") are prose and no definition.
bool isLinkDefinition(std::string_view t) {
    if (t.size() < 4 || t[0] != '[' || t[1] == '^') return false;
    std::size_t k = 1;
    while (k < t.size() && t[k] != ']' && t[k] != '[') k += t[k] == '\\' ? 2 : 1;
    if (k >= t.size() || t[k] != ']' || k == 1 || k + 1 >= t.size() || t[k + 1] != ':') return false;
    std::string_view rest = trimSpacesAndTabs(t.substr(k + 2));
    if (rest.empty()) return false;
    std::size_t end = 0;
    if (rest[0] == '<') {
        end = rest.find('>');
        if (end == std::string_view::npos) return false;
        ++end;
    } else {
        while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') ++end;
    }
    const std::string_view title = trimSpacesAndTabs(rest.substr(end));
    return title.empty() || title[0] == '"' || title[0] == '\'' || title[0] == '(';
}

// The text of a footnote ("[^1]: text"), or nothing for other lines.
std::optional<std::string_view> footnoteText(std::string_view t) {
    if (!t.starts_with("[^")) return std::nullopt;
    std::size_t k = 2;
    while (k < t.size() && t[k] != ']' && t[k] != ' ' && t[k] != '\t') ++k;
    if (k == 2 || k + 1 >= t.size() || t[k] != ']' || t[k + 1] != ':') return std::nullopt;
    return trimSpacesAndTabs(t.substr(k + 2));
}

// Where "$$" opens displayed mathematics in a prose text, reading it as the
// inline pass does (escapes, code spans and "$...$" skipped); npos when
// there is none.
std::size_t displayOpening(std::string_view text, std::size_t from) {
    std::size_t k = from;
    while (k < text.size()) {
        const char c = text[k];
        if (c == '\\') {
            k += 2;
        } else if (c == '`') {
            const std::size_t close = text.find('`', k + 1);
            k = close == std::string_view::npos ? k + 1 : close + 1;
        } else if (c == '$' && k + 1 < text.size() && text[k + 1] == '$') {
            return k;
        } else if (c == '$') {
            const std::size_t close = text.find('$', k + 2);
            k = close == std::string_view::npos ? k + 1 : close + 1;
        } else {
            ++k;
        }
    }
    return std::string_view::npos;
}

// Text after displayed mathematics that goes on with a capital letter
// begins a sentence of its own.
void endSentenceAfterDisplay(std::string_view text, MarkedText& marked, MarkedText::Place place) {
    const Characters c(trimSpacesAndTabs(text));
    if (!c.empty() && c.isUppercase(0)) marked.appendBreak(place);
}

}  // namespace

void MarkdownReader::inlinePass(const Characters& line, MarkedText::Place place, MarkedText& out) {
    Line(line, out, place).run();
}

std::optional<std::string> MarkdownReader::listItemText(std::string_view text) {
    if (text.size() >= 2 && (text[0] == '-' || text[0] == '*' || text[0] == '+') && text[1] == ' ')
        return std::string(text.substr(2));
    std::size_t k = 0;
    while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
    if (k > 0 && k + 1 < text.size() && (text[k] == '.' || text[k] == ')') && text[k + 1] == ' ')
        return std::string(text.substr(k + 2));
    return std::nullopt;
}

Manuscript MarkdownReader::read(std::string_view text, const std::string& name) const {
    std::vector<std::string_view> lines;
    std::string normalized;
    normalized.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        normalized.push_back(text[i]);
    }
    {
        std::string_view rest = normalized;
        for (;;) {
            std::size_t nl = rest.find('\n');
            lines.push_back(rest.substr(0, nl));
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
    }

    Manuscript manuscript;
    manuscript.format = Manuscript::Format::markdown;
    manuscript.mainFile = name;
    manuscript.files = {name};
    // A block opened at `line` and never closed hides the rest of the text.
    auto unclosed = [&](std::string_view what, std::size_t line) {
        manuscript.warnings.push_back(name + ":" + std::to_string(line) + ": " + std::string(what) +
                                      " opened here is not closed; the rest of the manuscript is not checked");
    };

    std::size_t first = 0;
    if (!lines.empty() && lines[0] == "---") {
        first = lines.size();
        for (std::size_t k = 1; k < lines.size(); ++k) {
            if (lines[k] == "---" || lines[k] == "...") {
                first = k + 1;
                break;
            }
        }
        if (first == lines.size()) unclosed("the front matter", 1);
    }

    MarkedText marked;
    marked.chars.reserve(normalized.size());
    std::optional<std::string> fence;
    bool inComment = false, inMath = false;
    std::size_t openedAt = 0;  // the line of the open fence, comment or mathematics
    // Prose of one line with the displayed mathematics in it ("$$...$$",
    // closed on the line, read as one space that may end a sentence); a
    // line that begins with "$$" not closed on it opens a display. After a
    // display that ends its line, `afterDisplay` asks the next prose to
    // look at its first letter.
    bool afterDisplay = false;
    auto prose = [&](std::string_view text, MarkedText::Place place, bool lineStart, std::size_t line) {
        std::size_t from = 0;
        for (;;) {
            if (std::exchange(afterDisplay, false)) endSentenceAfterDisplay(text.substr(from), marked, place);
            const std::size_t open = displayOpening(text, from);
            std::size_t close = open == std::string_view::npos ? open : text.find("$$", open + 2);
            // "$$$" alone on its line is one display.
            if (open == 0 && lineStart && close == std::string_view::npos && text.size() >= 3 && text.ends_with("$$"))
                close = text.size() - 2;
            if (open != std::string_view::npos && close == std::string_view::npos && open == 0 && lineStart) {
                marked.endSentenceBeforeDisplay(place);
                inMath = true;
                openedAt = line;
                return;
            }
            if (open == std::string_view::npos || close == std::string_view::npos) {
                inlinePass(Characters(text.substr(from)), place, marked);
                marked.appendCharacter(U' ', place);
                return;
            }
            if (open > from) inlinePass(Characters(text.substr(from, open - from)), place, marked);
            marked.endSentenceBeforeDisplay(place);
            marked.appendCharacter(U' ', place);
            from = close + 2;
            afterDisplay = true;
            if (trimSpacesAndTabs(text.substr(from)).empty()) return;
        }
    };
    // Indented code: a block indented four columns past the text it stands
    // in (the page, or the open list item's text), after a blank line. Its
    // lines are code, never citations ("@BOOK(key," is BibTeX, not a cite).
    bool afterBlank = true;
    std::size_t listContent = 0;  // the column of the open list item's text; 0 outside lists
    std::size_t codeFrom = 0;     // inside indented code: the column it is indented to (at least 4); else 0
    for (std::size_t k = first; k < lines.size(); ++k) {
        const std::string_view line = lines[k];
        const MarkedText::Place place{0, static_cast<std::int64_t>(k + 1)};
        const std::string_view t = trimSpacesAndTabs(line);
        if (fence) {
            if (t.starts_with(*fence)) fence.reset();
            continue;
        }
        const bool blank = t.empty();
        const bool wasAfterBlank = std::exchange(afterBlank, blank);
        if (!inComment && !inMath) {
            const std::size_t indent = indentation(line);
            if (codeFrom > 0) {
                if (blank || indent >= codeFrom) continue;
                codeFrom = 0;
            }
            if (!blank && wasAfterBlank && listContent > 0 && indent < listContent && !listItemText(t))
                listContent = 0;  // a paragraph below the list ends it
            if (!blank && wasAfterBlank && indent >= listContent + 4 && !listItemText(t)) {
                codeFrom = listContent + 4;
                marked.appendBreak(place);
                continue;
            }
            if (auto content = listItemContent(t)) listContent = indent + *content;
        }
        if (t.starts_with("```") || t.starts_with("~~~")) {
            fence = std::string(t.substr(0, 3));
            openedAt = k + 1;
            marked.appendBreak(place);
            continue;
        }
        if (inComment || t.starts_with("<!--")) {
            if (!inComment) openedAt = k + 1;
            inComment = line.find("-->") == std::string_view::npos;
            continue;
        }
        if (inMath) {
            // The display closes at the first "$$" of a line; text after it
            // on the line is prose.
            const std::size_t close = line.find("$$");
            if (close == std::string_view::npos) continue;
            inMath = false;
            afterDisplay = true;
            const std::string_view rest = trimSpacesAndTabs(line.substr(close + 2));
            if (!rest.empty()) prose(rest, place, false, k + 1);
            continue;
        }
        if (t.starts_with("$$")) {
            prose(t, place, true, k + 1);
            continue;
        }
        if (!t.empty() && t.front() != '#') {
            if (auto note = footnoteText(t)) {
                // A footnote is a paragraph of its own.
                afterDisplay = false;
                marked.appendBreak(place);
                if (!note->empty()) prose(*note, place, false, k + 1);
                continue;
            }
        }
        afterDisplay = false;
        if (isLinkDefinition(t)) {
            marked.appendBreak(place);
            continue;
        }
        if (t.empty() || t.front() == '#') {
            if (!t.empty()) listContent = 0;
            marked.appendBreak(place);
            continue;
        }
        if (t.front() == '|' || t.starts_with("+--")) {
            marked.appendBreak(place);
            continue;
        }
        if (t.find_first_not_of("-=:| ") == std::string_view::npos) {
            marked.appendBreak(place);
            continue;
        }
        if (t.starts_with("![")) continue;

        std::string_view text = t;
        while (!text.empty() && text.front() == '>') {
            text.remove_prefix(1);
            while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        }
        std::string item;
        if (auto itemText = listItemText(text)) {
            marked.appendBreak(place);
            item = std::move(*itemText);
            text = item;
        }
        prose(text, place, false, k + 1);
    }

    if (fence)
        unclosed("a code block", openedAt);
    else if (inComment)
        unclosed("an HTML comment", openedAt);
    else if (inMath)
        unclosed("displayed mathematics", openedAt);
    manuscript.claims = marked.claims(manuscript.files, MarkedText::Numbering::line, 0);
    return manuscript;
}

Manuscript MarkdownReader::read(const std::filesystem::path& file) const {
    return read(TextFile::utf8(file), file.filename().string());
}

}  // namespace CheckCore
