/*
 * Turns a restricted inline Markdown into the HTML subset of Qt rich text, or into plainly escaped
 * rich text. inlineMarkdownRichText checks the UTF-8 and hands the whole text to a Renderer. Its
 * render walks the text once, left to right, and recurses into the inside of links and emphasis
 * with narrower bounds over the same string_view. The find helpers only scan ahead for a closing
 * delimiter, while render writes everything to one output string. A disallowed link address
 * anywhere makes render, and so the whole conversion, fail rather than drop the link.
 */
#include "QuorlatCheck/Language/InlineMarkdown.h"

#include "QuorlatSupport/Unicode.h"

namespace QuorlatCheck {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Every byte from 0x80 up counts, so any non-ASCII character in UTF-8 acts as a word character
// around underscores.
bool isAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           static_cast<unsigned char>(c) >= 0x80;
}
// The ASCII punctuation ranges; only these may follow a backslash escape, so "\a" stays a
// backslash and a letter.
bool isPunctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// Escapes one character of text into `out`, keeping line breaks and runs of spaces.
void appendEscaped(std::string& out, char c, char previous) {
    switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "<br/>"; break;
        // A space after a space, a line break or the start becomes &nbsp; so the label keeps the
        // run: "a  b" gives "a &nbsp;b". Callers pass another character, such as 'x', as
        // `previous` to force a plain space.
        case ' ': out += (previous == ' ' || previous == '\n' || previous == '\0') ? "&nbsp;" : " "; break;
        default: out += c; break;
    }
}

// Escapes a value for a double-quoted attribute; unlike appendEscaped it leaves line breaks and
// spaces as they are.
std::string escapedAttribute(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// Accepts only http, https or mailto before the first colon, in any case ("HTTPS:" passes), and
// rejects white space, angle brackets and control bytes anywhere in the address.
bool allowedLink(std::string_view address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || address.empty()) return false;
    std::string scheme(address.substr(0, colon));
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (scheme != "http" && scheme != "https" && scheme != "mailto") return false;
    for (char c : address)
        if (isSpace(c) || c == '<' || c == '>' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// The count of equal characters starting at s[i]; at least 1 when i is inside s.
std::size_t runLength(std::string_view s, std::size_t i) {
    std::size_t j = i;
    while (j < s.size() && s[j] == s[i]) ++j;
    return j - i;
}

class Renderer {
public:
    // Holds only a view of the text, so the text must outlive the Renderer.
    explicit Renderer(std::string_view text) : s_(text) {}

    // Renders s_[begin, end); false on a failure.
    bool render(std::size_t begin, std::size_t end, std::string& out, bool insideLink) {
        std::size_t i = begin;
        while (i < end) {
            const char c = s_[i];
            const char previous = i > begin ? s_[i - 1] : (i > 0 ? s_[i - 1] : '\0');
            // A backslash before punctuation writes that character literally; before anything else
            // the backslash falls through and is written as text.
            if (c == '\\' && i + 1 < end && isPunctuation(s_[i + 1])) {
                appendEscaped(out, s_[i + 1], 'x');
                i += 2;
            } else if (c == '`') {
                const std::size_t n = runLength(s_, i);
                // The closing run must be exactly as long as the opening one, so "``a`b``" is one
                // code span holding "a`b".
                const std::size_t close = findRun(i + n, end, '`', n);
                if (close == std::string_view::npos) {
                    // Unclosed backticks are written literally and scanning resumes after them.
                    for (std::size_t k = 0; k < n; ++k) out += '`';
                    i += n;
                    continue;
                }
                std::string_view code = s_.substr(i + n, close - i - n);
                // One space is stripped from each end only when both ends are spaces, which lets a
                // code span begin or end with a backtick.
                if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ')
                    code = code.substr(1, code.size() - 2);
                out += "<code>";
                // Code keeps its spaces: the first character gets 'x' as its predecessor, so a
                // lone leading space stays a plain space.
                for (std::size_t k = 0; k < code.size(); ++k) appendEscaped(out, code[k], k ? code[k - 1] : 'x');
                out += "</code>";
                i = close + n;
            } else if (c == '[' && !insideLink) {
                const std::size_t closeText = findClosingBracket(i + 1, end);
                if (closeText != std::string_view::npos && closeText + 1 < end && s_[closeText + 1] == '(') {
                    // The address ends at the first ')', so it cannot itself contain one.
                    const std::size_t closeAddress = s_.find(')', closeText + 2);
                    if (closeAddress != std::string_view::npos && closeAddress < end) {
                        const std::string_view address = s_.substr(closeText + 2, closeAddress - closeText - 2);
                        // A disallowed address fails the whole text instead of being shown as
                        // plain text.
                        if (!allowedLink(address)) return false;
                        out += "<a href=\"" + escapedAttribute(address) + "\">";
                        // The link text is rendered with insideLink set, so it may hold emphasis
                        // and code but no nested link or autolink.
                        if (!render(i + 1, closeText, out, true)) return false;
                        out += "</a>";
                        i = closeAddress + 1;
                        continue;
                    }
                }
                // A '[' without a matching ']' directly followed by a parenthesised address inside
                // the range stays a literal bracket.
                out += '[';
                ++i;
            } else if (c == '<' && !insideLink) {
                const std::size_t close = s_.find('>', i + 1);
                const std::string_view inside = close == std::string_view::npos || close >= end
                                                    ? std::string_view()
                                                    : s_.substr(i + 1, close - i - 1);
                const std::size_t colon = inside.find(':');
                // An autolink needs a colon after at least one character and no space, tab or line
                // break before the '>'; "<b>" or "< a:b>" are escaped as text.
                const bool autolink = colon != std::string_view::npos && colon > 0 &&
                                      inside.find_first_of(" \t\n") == std::string_view::npos;
                if (!autolink) {
                    out += "&lt;";
                    ++i;
                    continue;
                }
                if (!allowedLink(inside)) return false;
                out += "<a href=\"" + escapedAttribute(inside) + "\">";
                for (std::size_t k = 0; k < inside.size(); ++k) appendEscaped(out, inside[k], 'x');
                out += "</a>";
                i = close + 1;
            } else if (c == '*' || c == '_') {
                const std::size_t run = runLength(s_, i);
                // n is the run clipped to the range and to three; "***x***" gives bold italic.
                const std::size_t n = std::min<std::size_t>(std::min(run, end - i), 3);
                // An opening run must be followed by a non-space inside the range, and an
                // underscore run must not follow a letter or digit, so snake_case stays as
                // written.
                const bool opens = i + run < end && !isSpace(s_[i + run]) && !(c == '_' && i > 0 && isAlnum(s_[i - 1]));
                const std::size_t close = opens ? findDelimiter(i + run, end, c, n) : std::string_view::npos;
                // Runs longer than three, or reaching past the range, are written as they are:
                // "****x****" stays four asterisks on each side of x.
                if (close == std::string_view::npos || run != n) {
                    for (std::size_t k = 0; k < run && i < end; ++k, ++i) out += c;
                    continue;
                }
                // Indexed by n; n is at least 1 here, so the empty first entries are not reached.
                static const char* const open[] = {"", "<i>", "<b>", "<b><i>"};
                static const char* const shut[] = {"", "</i>", "</b>", "</i></b>"};
                out += open[n];
                if (!render(i + n, close, out, insideLink)) return false;
                out += shut[n];
                i = close + n;
            } else {
                appendEscaped(out, c, previous);
                ++i;
            }
        }
        return true;
    }

private:
    // The next run of exactly `n` times `c` in [from, end), not after a backslash.
    std::size_t findRun(std::size_t from, std::size_t end, char c, std::size_t n) const {
        // Runs are skipped whole, so a longer run of backticks never closes a shorter one, and a
        // run that crosses `end` does not count.
        for (std::size_t j = from; j < end;) {
            if (s_[j] != c) {
                ++j;
                continue;
            }
            const std::size_t run = runLength(s_, j);
            if (run == n && j + run <= end) return j;
            j += run;
        }
        return std::string_view::npos;
    }

    // A closing delimiter run of exactly `n` that follows a non-space.
    std::size_t findDelimiter(std::size_t from, std::size_t end, char c, std::size_t n) const {
        // A backslash skips itself and the next character, so an escaped delimiter never closes.
        for (std::size_t j = from; j < end;) {
            if (s_[j] == '\\') {
                j += 2;
                continue;
            }
            if (s_[j] != c) {
                ++j;
                continue;
            }
            const std::size_t run = runLength(s_, j);
            // A closing run needs a non-space just before it (j is past the opener, so j - 1 is in
            // range) and, for underscores, no letter or digit right after it.
            const bool closes = run == n && j + run <= end && !isSpace(s_[j - 1]) &&
                                !(c == '_' && j + run < s_.size() && isAlnum(s_[j + run]));
            if (closes) return j;
            j += run;
        }
        return std::string_view::npos;
    }

    std::size_t findClosingBracket(std::size_t from, std::size_t end) const {
        // Bracket depth: the first ']' at depth zero closes; a backslash skips the character after
        // it.
        int depth = 0;
        for (std::size_t j = from; j < end; ++j) {
            if (s_[j] == '\\') {
                ++j;
            } else if (s_[j] == '[') {
                ++depth;
            } else if (s_[j] == ']') {
                if (depth == 0) return j;
                --depth;
            }
        }
        return std::string_view::npos;
    }

    std::string_view s_;
};

}  // namespace

std::optional<std::string> inlineMarkdownRichText(std::string_view text) {
    // Malformed UTF-8 gives nothing before any rendering starts.
    if (!QuorlatSupport::isValidUTF8(text)) return std::nullopt;
    std::string out;
    Renderer renderer(text);
    if (!renderer.render(0, text.size(), out, false)) return std::nullopt;
    return out;
}

std::string plainRichText(std::string_view text) {
    std::string out;
    // Unlike inlineMarkdownRichText, malformed UTF-8 is sanitised rather than refused, and no
    // Markdown character has a meaning here.
    const std::string clean = QuorlatSupport::sanitizeUTF8(text);
    // '\0' as the first predecessor turns a leading space into &nbsp;.
    for (std::size_t i = 0; i < clean.size(); ++i) appendEscaped(out, clean[i], i ? clean[i - 1] : '\0');
    return out;
}

}  // namespace QuorlatCheck
