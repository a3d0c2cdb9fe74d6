// The LaTeX scanner: the project's character stream to marked text. Prose
// goes in as text, blank lines and block commands as paragraph breaks,
// citation commands as citations; floats, displayed mathematics, titles,
// captions and definitions are dropped.

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <unicode/uchar.h>

#include "CheckCore/Readers/LaTeXCitationCommands.h"
#include "CheckCore/Readers/LaTeXReader.h"

namespace CheckCore {

namespace {

using Set = std::unordered_set<std::string_view>;
using LaTeXCitationCommands::Shape;

const Set& skippedEnvironments() {
    static const Set names{
        "equation",    "equation*",   "align",           "align*",       "alignat",       "alignat*",
        "gather",      "gather*",     "multline",        "multline*",    "flalign",       "flalign*",
        "eqnarray",    "eqnarray*",   "displaymath",     "math",         "split",         "dmath",
        "dmath*",      "figure",      "figure*",         "subfigure",    "wrapfigure",    "table",
        "table*",      "wraptable",   "tabular",         "tabular*",     "tabularx",      "longtable",
        "tabu",        "array",       "verbatim",        "verbatim*",    "Verbatim",      "lstlisting",
        "minted",      "comment",     "tikzpicture",     "pgfpicture",   "algorithm",     "algorithm*",
        "algorithmic", "algorithm2e", "thebibliography", "filecontents", "filecontents*", "lstinputlisting"};
    return names;
}

// The skipped environments that display mathematics.
const Set& displayEnvironments() {
    static const Set set = {"equation", "equation*", "align",       "align*",    "alignat", "alignat*",
                            "gather",   "gather*",   "multline",    "multline*", "flalign", "flalign*",
                            "eqnarray", "eqnarray*", "displaymath", "dmath",     "dmath*"};
    return set;
}

// The skipped environments that display code or literal text.
const Set& codeEnvironments() {
    static const Set set = {"verbatim", "verbatim*", "Verbatim", "lstlisting", "minted"};
    return set;
}

const Set& sectioningCommands() {
    static const Set names{"part", "chapter", "section", "subsection", "subsubsection", "paragraph", "subparagraph"};
    return names;
}

const Set& referenceCommands() {
    static const Set names{"ref", "eqref", "autoref", "cref", "Cref", "pageref", "nameref", "vref"};
    return names;
}

// Dropped commands; the value tells whether one braced argument goes too.
const std::unordered_map<std::string_view, bool>& droppedCommands() {
    static const std::unordered_map<std::string_view, bool> names{{"label", true},
                                                                  {"vspace", true},
                                                                  {"hspace", true},
                                                                  {"includegraphics", true},
                                                                  {"bibliography", true},
                                                                  {"bibliographystyle", true},
                                                                  {"addbibresource", true},
                                                                  {"usepackage", true},
                                                                  {"documentclass", true},
                                                                  {"DeclareMathOperator", true},
                                                                  {"setlength", true},
                                                                  {"setcounter", true},
                                                                  {"addtocounter", true},
                                                                  {"pagestyle", true},
                                                                  {"thispagestyle", true},
                                                                  {"pagenumbering", true},
                                                                  {"graphicspath", true},
                                                                  {"keywords", true},
                                                                  {"thanks", true},
                                                                  {"address", true},
                                                                  {"email", true},
                                                                  {"affiliation", true},
                                                                  {"author", true},
                                                                  {"date", true},
                                                                  {"title", true},
                                                                  {"institute", true},
                                                                  {"centering", false},
                                                                  {"noindent", false},
                                                                  {"maketitle", false},
                                                                  {"appendix", false},
                                                                  {"small", false},
                                                                  {"footnotesize", false},
                                                                  {"large", false},
                                                                  {"Large", false},
                                                                  {"normalsize", false},
                                                                  {"hline", false},
                                                                  {"toprule", false},
                                                                  {"midrule", false},
                                                                  {"bottomrule", false},
                                                                  {"newpage", false},
                                                                  {"clearpage", false},
                                                                  {"vfill", false},
                                                                  {"hfill", false},
                                                                  {"tableofcontents", false},
                                                                  {"listoffigures", false},
                                                                  {"listoftables", false},
                                                                  {"printbibliography", false},
                                                                  {"frontmatter", false},
                                                                  {"mainmatter", false},
                                                                  {"backmatter", false},
                                                                  {"linenumbers", false}};
    return names;
}

const Set& breakingEnvironments() {
    static const Set names{"itemize", "enumerate", "description", "abstract", "quote", "quotation", "center"};
    return names;
}

const std::unordered_map<std::string_view, std::string_view>& textMacros() {
    static const std::unordered_map<std::string_view, std::string_view> macros{
        {"LaTeX", "LaTeX"},  {"TeX", "TeX"},          {"ldots", "..."},         {"dots", "..."},
        {"cdots", "..."},    {"textasciitilde", "~"}, {"textendash", "\u2013"}, {"textemdash", "\u2014"},
        {"times", "\u00D7"}, {"pm", "\u00B1"}};
    return macros;
}

// What the commands of inline mathematics print: operators, relations,
// arrows and dots as their symbols; fonts, boxes, accents, sizes, spaces
// and the like as a space, leaving only their arguments to be seen.
const std::unordered_map<std::string_view, std::string_view>& mathReplacements() {
    static const std::unordered_map<std::string_view, std::string_view> replacements{
        {"times", "\u00D7"},   {"cdot", "\u00B7"}, {"pm", "\u00B1"},  {"approx", "~"},
        {"sim", "~"},          {"le", "\u2264"},   {"leq", "\u2264"}, {"ge", "\u2265"},
        {"geq", "\u2265"},     {"percent", "%"},   {"mathrm", " "},   {"mathbf", " "},
        {"mathit", " "},       {"text", " "},      {"textrm", " "},   {"mathcal", " "},
        {"operatorname", " "}, {"left", " "},      {"right", " "},    {"frac", " "},
        {"sqrt", " "},         {"", " "},
        // Arrows, relations and dots.
        {"to", "\u2192"}, {"rightarrow", "\u2192"}, {"leftarrow", "\u2190"}, {"gets", "\u2190"},
        {"leftrightarrow", "\u2194"}, {"Rightarrow", "\u21D2"}, {"Leftarrow", "\u21D0"},
        {"Leftrightarrow", "\u21D4"}, {"longrightarrow", "\u27F6"}, {"longleftarrow", "\u27F5"},
        {"longleftrightarrow", "\u27F7"}, {"Longrightarrow", "\u27F9"}, {"implies", "\u27F9"},
        {"Longleftarrow", "\u27F8"}, {"Longleftrightarrow", "\u27FA"}, {"iff", "\u27FA"}, {"mapsto", "\u21A6"},
        {"uparrow", "\u2191"}, {"downarrow", "\u2193"}, {"hookrightarrow", "\u21AA"}, {"ne", "\u2260"},
        {"neq", "\u2260"}, {"equiv", "\u2261"}, {"in", "\u2208"}, {"notin", "\u2209"}, {"subset", "\u2282"},
        {"subseteq", "\u2286"}, {"infty", "\u221E"}, {"ll", "\u226A"}, {"gg", "\u226B"}, {"ldots", "..."},
        {"dots", "..."}, {"cdots", "..."}, {"langle", "\u27E8"}, {"rangle", "\u27E9"},
        // Fonts, boxes, accents, sizes and spaces.
        {"mathbb", " "}, {"mathfrak", " "}, {"mathsf", " "}, {"mathtt", " "}, {"mathscr", " "},
        {"boldsymbol", " "}, {"bm", " "}, {"textbf", " "}, {"textit", " "}, {"texttt", " "}, {"textsf", " "},
        {"textnormal", " "}, {"emph", " "}, {"mbox", " "}, {"fbox", " "}, {"hbox", " "}, {"makebox", " "},
        {"framebox", " "}, {"boxed", " "}, {"displaystyle", " "}, {"textstyle", " "}, {"scriptstyle", " "},
        {"dfrac", " "}, {"tfrac", " "}, {"hat", " "}, {"widehat", " "}, {"tilde", " "}, {"widetilde", " "},
        {"bar", " "}, {"overline", " "}, {"underline", " "}, {"vec", " "}, {"dot", " "}, {"ddot", " "},
        {"big", " "}, {"Big", " "}, {"bigg", " "}, {"Bigg", " "}, {"bigl", " "}, {"bigr", " "}, {"Bigl", " "},
        {"Bigr", " "}, {"quad", " "}, {"qquad", " "}};
    return replacements;
}

class Scanner {
public:
    Scanner(const LaTeXReader::Stream& stream, std::size_t start, std::size_t end, MarkedText& out,
            const LaTeXReader::Listings& listings)
        : s_(stream), c_(stream.chars), n_(std::min(end, stream.size())), i_(start), out_(out), listings_(listings) {}

    // What was left open when the text after it could not be read.
    const std::optional<LaTeXReader::Unclosed>& unclosed() const { return unclosed_; }

    void scan() {
        while (i_ < n_) {
            const char32_t c = c_.single(i_);
            const MarkedText::Place place = placeAt(i_);
            if (c == '\n') {
                ++lineEnds_;
                if (lineEnds_ == 2)
                    out_.appendBreak(place);
                else
                    out_.appendCharacter(U' ', place);
                ++i_;
                continue;
            }
            if (c_.isWhiteSpace(i_)) {
                out_.appendCharacter(c_, i_, place);
                ++i_;
                continue;
            }
            lineEnds_ = 0;
            switch (c) {
                case '\\':
                    if (!command()) return;
                    break;
                case '$': dollar(); break;
                case '{':
                    braces_.push_back(Close::keep);
                    ++i_;
                    break;
                case '}':
                    if (!braces_.empty()) {
                        Close top = braces_.back();
                        braces_.pop_back();
                        if (top == Close::breakSentence) out_.appendBreak(place);
                    }
                    ++i_;
                    break;
                case '~':
                case '&':
                    out_.appendCharacter(U' ', place);
                    ++i_;
                    break;
                case '`':
                case '\'':
                    if (at(i_ + 1) == c) {
                        out_.appendCharacter(U'"', place);
                        i_ += 2;
                    } else {
                        out_.appendCharacter(U'\'', place);
                        ++i_;
                    }
                    break;
                case '-':
                    if (at(i_ + 1) == '-' && at(i_ + 2) == '-') {
                        out_.appendCharacter(U'\u2014', place);
                        i_ += 3;
                    } else if (at(i_ + 1) == '-') {
                        out_.appendCharacter(U'\u2013', place);
                        i_ += 2;
                    } else {
                        out_.appendCharacter(U'-', place);
                        ++i_;
                    }
                    break;
                default: out_.appendCharacter(c_, i_, place); ++i_;
            }
        }
    }

private:
    enum class Close { keep, breakSentence };
    struct Span {
        std::size_t start;
        std::size_t end;
    };

    char32_t at(std::size_t k) const noexcept { return k < n_ ? c_.single(k) : Characters::none; }
    // The run of the stream holding character k: mostly the current one or
    // the next, as the scan moves forward.
    const LaTeXReader::Stream::LineRun& runAt(std::size_t k) {
        const auto& runs = s_.runs;
        auto holds = [&](std::size_t r) {
            return runs[r].start <= k && (r + 1 == runs.size() || k < runs[r + 1].start);
        };
        if (!holds(run_)) run_ = run_ + 1 < runs.size() && holds(run_ + 1) ? run_ + 1 : s_.runOf(k);
        return runs[run_];
    }
    MarkedText::Place placeAt(std::size_t k) {
        const auto& run = runAt(k);
        return {run.file, run.line};
    }

    // Something opened at `k` runs to the end of the stream. An enclosing
    // construct reports after the ones inside it, so the outermost one,
    // where the unread text begins, is kept.
    void openedUntilTheEnd(std::string what, std::size_t k) {
        const auto& run = runAt(k);
        unclosed_ = LaTeXReader::Unclosed{std::move(what), run.file, run.line};
    }

    void skipSpaces() {
        while (i_ < n_) {
            char32_t c = c_.single(i_);
            if (c != ' ' && c != '\n' && c != '\t') break;
            ++i_;
        }
    }

    // A group opened by `open` after optional spaces, line ends and tabs,
    // up to the `close` that matches it (nested groups count): its inner
    // span, running to the end of the stream when unclosed. Nothing (and
    // nothing consumed) without `open`. With `escapes`, a backslash hides
    // the character after it.
    std::optional<Span> group(char32_t open, char32_t close, bool escapes) {
        std::size_t save = i_;
        skipSpaces();
        if (at(i_) != open) {
            i_ = save;
            return std::nullopt;
        }
        const std::size_t opened = i_;
        std::size_t k = i_ + 1, depth = 1;
        const std::size_t start = k;
        while (k < n_) {
            char32_t c = c_.single(k);
            if (escapes && c == '\\' && k + 1 < n_) {
                k += 2;
                continue;
            }
            if (c == open) ++depth;
            if (c == close && --depth == 0) break;
            ++k;
        }
        k = std::min(k, n_);
        if (k == n_) openedUntilTheEnd(open == '{' ? "a braced argument" : "a bracketed argument", opened);
        i_ = k < n_ ? k + 1 : n_;
        return Span{start, k};
    }

    // A braced argument; backslashes escape.
    std::optional<Span> argument() { return group('{', '}', true); }
    // A bracketed optional argument; no escapes.
    std::optional<Span> optionalArgument() { return group('[', ']', false); }

    std::string text(Span span) const { return c_.utf8(span.start, span.end); }

    // Position of the next two-character sequence `a b` at or after `from`.
    std::size_t find(std::size_t from, char32_t a, char32_t b) const {
        for (std::size_t k = from; k + 1 < n_; ++k)
            if (c_.single(k) == a && c_.single(k + 1) == b) return k;
        return n_;
    }

    // Displayed mathematics opened at `opened`, its body from `from`, up
    // to "$$" (`close` "$") or "\]" (`close` "]"): dropped, one space for
    // it.
    void displayMath(std::size_t opened, std::size_t from, char32_t close) {
        const std::size_t end = find(from, close == '$' ? '$' : '\\', close);
        if (end == n_) openedUntilTheEnd("displayed mathematics", opened);
        out_.endSentenceBeforeDisplay(placeAt(opened));
        out_.appendCharacter(U' ', placeAt(opened));
        i_ = end < n_ ? end + 2 : n_;
        endSentenceAfterDisplay(placeAt(opened));
    }

    // Inline mathematics opened at `opened`, its body from `from`: up to the
    // closing "$" (`dollar`, where a backslash hides the character after
    // it) or "\)". Like in TeX, it never runs past a paragraph: a blank
    // line ends it. Appends its text and goes on after it.
    void inlineMath(std::size_t opened, std::size_t from, bool dollar) {
        std::size_t k = from, lineEnds = 0, firstLineEnd = n_;
        bool closed = false;
        while (k < n_) {
            const char32_t c = c_.single(k);
            if (c == '\n') {
                if (lineEnds++ == 0) firstLineEnd = k;
                if (lineEnds == 2) break;
                ++k;
                continue;
            }
            if (c_.isWhiteSpace(k)) {
                ++k;
                continue;
            }
            lineEnds = 0;
            if (dollar ? c == '$' : (c == '\\' && at(k + 1) == ')')) {
                closed = true;
                break;
            }
            k += dollar && c == '\\' && k + 1 < n_ && at(k + 1) != '\n' ? 2 : 1;
        }
        std::size_t end = k, resume = k;
        if (closed) {
            resume = k + (dollar ? 1 : 2);
        } else if (lineEnds == 2) {
            end = resume = firstLineEnd;  // the blank line is read as a paragraph break
        } else {
            end = resume = n_;
            openedUntilTheEnd("inline mathematics", opened);
        }
        out_.append(LaTeXReader::mathText(c_.utf8(from, end)), placeAt(opened));
        i_ = resume;
    }

    void dollar() {
        if (at(i_ + 1) == '$')
            displayMath(i_, i_ + 2, '$');
        else
            inlineMath(i_, i_ + 1, true);
    }

    // Literal text: appended as it stands.
    void literal(const LaTeXReader::Verb& verb, MarkedText::Place place) {
        for (std::size_t k = verb.text; k < verb.textEnd; ++k) out_.appendCharacter(c_, k, place);
        i_ = verb.end;
    }

    // After a backslash; false ends the scan.
    bool command() {
        const std::size_t backslash = i_;
        const MarkedText::Place place = placeAt(backslash);
        if (backslash + 1 >= n_) {
            i_ = n_;
            return true;
        }
        if (!c_.isLetter(backslash + 1)) {
            const char32_t c = c_.single(backslash + 1);
            i_ = backslash + 2;
            switch (c) {
                case '%':
                case '&':
                case '_':
                case '#':
                case '$':
                case '{':
                case '}': out_.appendCharacter(c, place); break;
                case '\\':
                    out_.appendCharacter(U' ', place);
                    optionalArgument();
                    break;
                case '(': inlineMath(backslash, i_, false); break;
                case '[': displayMath(backslash, i_, ']'); break;
                default: out_.appendCharacter(U' ', place);
            }
            return true;
        }
        if (auto verb = LaTeXReader::verbAt(c_, backslash, n_)) {
            literal(*verb, place);
            return true;
        }
        std::size_t q = backslash + 1;
        while (q < n_ && (c_.isLetter(q) || c_.is(q, '@'))) ++q;
        const std::string nameText = c_.utf8(backslash + 1, q);
        const std::string_view name = nameText;
        i_ = q;
        if (at(i_) == '*') ++i_;

        if (name == "begin") {
            auto env = argument();
            if (!env) return true;
            const std::string environment = text(*env);
            if (skippedEnvironments().count(environment) || listings_.contains(environment)) {
                // Displayed mathematics and blocks of code stand between
                // sentences as they are printed.
                const bool display = displayEnvironments().count(environment) > 0 ||
                                     codeEnvironments().count(environment) > 0 || listings_.contains(environment);
                if (display) out_.endSentenceBeforeDisplay(place);
                skipEnvironment(environment, backslash);
                if (display) endSentenceAfterDisplay(place);
            } else if (breakingEnvironments().count(environment))
                out_.appendBreak(place);
            return true;
        }
        if (name == "end") {
            auto env = argument();
            if (env && text(*env) == "document") {
                stopped_ = true;
                return false;
            }
            out_.appendBreak(place);
            return true;
        }
        if (name == "item") {
            optionalArgument();
            out_.appendBreak(place);
            return true;
        }
        if (name == "par") {
            out_.appendBreak(place);
            return true;
        }
        if (const auto* known = LaTeXCitationCommands::find(name)) {
            citation(*known, backslash, place);
            return true;
        }
        if (sectioningCommands().count(name)) {
            out_.appendBreak(place);
            optionalArgument();
            argument();
            out_.appendBreak(place);
            return true;
        }
        if (referenceCommands().count(name)) {
            argument();
            out_.appendCharacter(U'1', place);
            return true;
        }
        if (name == "footnote" || name == "footnotetext" || name == "marginpar") {
            optionalArgument();
            skipSpaces();
            if (name == "footnote" && at(i_) == '{' && citingNote(backslash, place)) return true;
            if (at(i_) == '{') {
                ++i_;
                braces_.push_back(Close::breakSentence);
                out_.appendBreak(place);
            }
            return true;
        }
        if (name == "caption") {
            optionalArgument();
            argument();
            return true;
        }
        if (name == "newcommand" || name == "renewcommand" || name == "providecommand" || name == "def") {
            skipDefinition();
            return true;
        }
        auto dropped = droppedCommands().find(name);
        if (dropped != droppedCommands().end() || name.ends_with("skip")) {
            optionalArgument();
            if (dropped != droppedCommands().end() && dropped->second) argument();
            return true;
        }
        if (name == "url") {
            if (auto target = argument()) out_.append(text(*target), place);
            return true;
        }
        if (name == "href") {
            argument();
            return true;
        }
        auto macro = textMacros().find(name);
        if (macro != textMacros().end()) {
            out_.append(macro->second, place);
            return true;
        }
        // A citation command of a package or project the reader does not
        // know: its keys and notes are no words of the sentence. (The search
        // for cited keys counts them and names the command in a warning.)
        if (LaTeXCitationCommands::looksLikeCitation(name)) {
            const std::size_t after = i_;
            if (!citationArguments(name.ends_with("cites") ? Shape::repeated : Shape::single).read) i_ = after;
        }
        return true;
    }

    // A display whose text goes on with a capital letter ends the sentence
    // before it ("... given by the relation [display] The task ...").
    void endSentenceAfterDisplay(const MarkedText::Place& place) {
        std::size_t k = i_;
        while (k < n_ && (c_.single(k) == U' ' || c_.single(k) == U'\n' || c_.single(k) == U'\t')) ++k;
        if (k < n_ && u_isupper(static_cast<UChar32>(c_.single(k)))) out_.appendBreak(place);
    }

    // The environment begun at `opened`, its body from i_.
    void skipEnvironment(const std::string& environment, std::size_t opened) {
        std::size_t depth = 1;
        std::size_t k = i_;
        while (k < n_) {
            if (c_.single(k) != '\\') {
                ++k;
                continue;
            }
            std::size_t q = k + 1;
            while (q < n_ && c_.isLetter(q)) ++q;
            const std::string word = c_.utf8(k + 1, q);
            if (word != "begin" && word != "end") {
                k = q > k + 1 ? q : k + 1;
                continue;
            }
            i_ = q;
            auto env = argument();
            if (!env) {
                k = q;
                continue;
            }
            if (text(*env) == environment) {
                if (word == "begin") {
                    ++depth;
                } else if (--depth == 0) {
                    return;  // i_ is right after the end command
                }
            }
            k = i_;
        }
        i_ = n_;
        openedUntilTheEnd("the " + environment + " environment", opened);
    }

    void skipDefinition() {
        skipSpaces();
        if (at(i_) == '{') {
            argument();
        } else {
            if (at(i_) == '\\') {
                ++i_;
                while (i_ < n_ && c_.isLetter(i_)) ++i_;
            }
            while (i_ < n_ && c_.single(i_) != '{' && c_.single(i_) != '\n') ++i_;
        }
        optionalArgument();
        optionalArgument();
        argument();
    }

    static std::optional<std::string> locator(const std::string& raw) {
        std::size_t a = 0, b = raw.size();
        while (a < b && (raw[a] == ' ' || raw[a] == '\t')) ++a;
        while (b > a && (raw[b - 1] == ' ' || raw[b - 1] == '\t')) --b;
        if (a == b) return std::nullopt;
        std::string s;
        const std::string_view t(raw.data() + a, b - a);
        for (std::size_t k = 0; k < t.size();) {
            if (t[k] == '~') {
                s.push_back(' ');
                ++k;
            } else if (t.compare(k, 2, "\\,") == 0) {
                s.push_back(' ');
                k += 2;
            } else {
                s.push_back(t[k]);
                ++k;
            }
        }
        std::string dashed;
        for (std::size_t k = 0; k < s.size();) {
            if (s.compare(k, 2, "--") == 0) {
                dashed += "\u2013";
                k += 2;
            } else {
                dashed.push_back(s[k++]);
            }
        }
        return Characters(dashed).utf8CollapsingWhiteSpace();
    }

    // Whether what was appended so far ends a sentence (or is nothing).
    bool atSentenceStart() const {
        const Characters& chars = out_.chars;
        for (std::size_t k = chars.size(); k-- > 0;) {
            if (chars.isWhiteSpace(k)) continue;
            const char32_t c = chars.single(k);
            return c == MarkedText::paragraphBreak || c == '.' || c == '!' || c == '?';
        }
        return true;
    }

    // A note that is nothing but sentence punctuation (".", as in
    // "\citep[see][.]{key}" closing a sentence) is no locator.
    static bool isPunctuation(const std::string& note) {
        bool any = false;
        for (char c : note) {
            if (c == ' ' || c == '\t') continue;
            if (c != '.' && c != '!' && c != '?' && c != ',' && c != ';' && c != ':') return false;
            any = true;
        }
        return any;
    }

    // A footnote whose text is a citation, with a few words at most ("See",
    // "Cf.", "For example"), is how note-based styles cite the sentence the
    // note is attached to: its citations join that sentence as one
    // parenthetical citation, as "\footcite" does, with the whole
    // footnote as its source. A footnote that says more is read as a
    // paragraph of its own. At i_ is the footnote's "{"; true when it was
    // read so.
    bool citingNote(std::size_t backslash, MarkedText::Place place) {
        if (inNote_) return false;  // the note of a note is read as a paragraph: each note is scanned twice at most
        // Such a note is short: one that does not close within
        // `maxCitingNoteLength` characters says more, and no note sends the
        // search for its end over the rest of the text.
        const std::size_t limit = std::min(n_, i_ + 1 + maxCitingNoteLength);
        std::size_t close = i_ + 1, depth = 1;
        for (; close < limit; ++close) {
            const char32_t c = c_.single(close);
            if (c == '\\') {
                ++close;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                break;
            }
        }
        if (close >= limit) return false;
        MarkedText note;
        Scanner inner(s_, i_ + 1, close, note, listings_);
        inner.inNote_ = true;
        inner.scan();
        if (inner.unclosed() || inner.stopped_ || note.citations.empty() || noteWords(note) > maxCitingNoteWords)
            return false;
        std::vector<CitedWork> works;
        for (MarkedText::Citation& citation : note.citations)
            for (CitedWork& work : citation.works) works.push_back(std::move(work));
        out_.appendCitation(MarkedText::Citation{std::move(works), c_.utf8(backslash, close + 1), false, false}, place);
        i_ = close + 1;
        return true;
    }

    static constexpr std::size_t maxCitingNoteWords = 3;
    static constexpr std::size_t maxCitingNoteLength = 4000;

    // The words of a note: runs of two or more letters (so "e.g." and
    // initials count for nothing), a run of Chinese, Japanese or Korean
    // characters as one word for every two of them, and every narrative
    // citation as one.
    static std::size_t noteWords(const MarkedText& note) {
        const Characters& c = note.chars;
        std::size_t words = 0, run = 0, wide = 0;
        auto close = [&] {
            words += wide > 0 ? std::max<std::size_t>(1, (run + 1) / 2) : run >= 2 ? 1 : 0;
            run = wide = 0;
        };
        for (std::size_t k = 0; k < c.size(); ++k) {
            if (MarkedText::isMarker(c, k)) {
                close();
                const std::size_t index = c.single(k) - MarkedText::markerBase;
                if (index < note.citations.size() && note.citations[index].narrative) ++words;
            } else if (c.isLetter(k)) {
                ++run;
                if (QuorlatSupport::isCJK(c.first(k))) ++wide;
            } else {
                close();
            }
        }
        close();
        return words;
    }

    // The arguments of a citation command.
    struct CitationArguments {
        std::vector<CitedWork> works;
        std::string punctuation;      // what a note that is only punctuation gives the sentence
        std::optional<Span> prenote;  // the first of two notes
        std::size_t end = 0;          // after the last argument read
        bool read = false;            // whether a key list was read
    };

    // Reads a citation command's arguments, laid out as `shape` says (see
    // LaTeXCitationCommands::Shape): groups of up to two bracketed notes
    // and a braced key list. A group without its key list is no group (the
    // notes read are not given back).
    CitationArguments citationArguments(Shape shape) {
        const bool repeated = shape == Shape::repeated || shape == Shape::volumes;
        const bool volume = shape == Shape::volume || shape == Shape::volumes;
        CitationArguments out;
        out.end = i_;
        if (repeated) {
            // biblatex's notes for the whole list: "\cites(see)()[30]{a}{b}".
            for (int note = 0; note < 2; ++note) {
                const std::size_t after = LaTeXCitationCommands::parenthesizedNote(c_, i_, n_);
                if (after == i_) break;
                i_ = after;
            }
        }
        do {
            const std::size_t group = i_;
            std::optional<Span> first, second, number;
            if (volume) {
                first = optionalArgument();  // prenote
                number = argument();
                if (!number) break;
                second = optionalArgument();  // pages
            } else {
                first = optionalArgument();
                second = first ? optionalArgument() : std::nullopt;
            }
            auto keys = argument();
            if (!keys) break;
            if (LaTeXCitationCommands::holdsCommand(c_, keys->start, keys->end)) {
                // Not keys but text with commands (amsrefs' "\citelist{\cite{a}
                // \cite{b}}"): it is read as text.
                i_ = group;
                break;
            }
            out.read = true;
            out.end = i_;
            std::optional<std::string> where;
            if (volume) {
                // The volume, and its pages when given: "2, 55".
                where = locator(text(*number));
                if (auto pages = second ? locator(text(*second)) : std::nullopt)
                    where = where ? *where + ", " + *pages : *pages;
                if (first && !out.prenote) out.prenote = first;
            } else if (second) {
                if (!out.prenote) out.prenote = first;
                where = locator(text(*second));
            } else if (first) {
                where = locator(text(*first));
            }
            if (where && isPunctuation(*where)) {
                out.punctuation = *where;
                where.reset();
            }
            // Keys: split at commas, trimmed of white space and line ends;
            // what cannot be a key is dropped (LaTeXCitationCommands::keyPieces).
            for (const auto& piece : LaTeXCitationCommands::keyPieces(c_, keys->start, keys->end)) {
                if (!LaTeXCitationCommands::canBeKey(c_, piece)) continue;
                CitedWork work;
                work.key = c_.utf8(piece.start, piece.end);
                work.locator = where;
                out.works.push_back(std::move(work));
            }
        } while (repeated);
        if (shape == Shape::field && out.read) {
            // "\citefield{key}[format]{title}": the field's name is no text.
            optionalArgument();
            argument();
            out.end = i_;
        }
        return out;
    }

    void citation(const LaTeXCitationCommands::Command& command, std::size_t backslash, MarkedText::Place place) {
        CitationArguments args = citationArguments(command.shape);
        if (!command.cites || args.works.empty()) return;
        // A citation that opens its sentence with a prenote of several words
        // reads as that sentence ("\citep[for the whole survey see][.]{key}"):
        // the prenote is its text, so the key stays with it rather than
        // with the sentence before.
        if (args.prenote && atSentenceStart()) {
            std::optional<std::string> words = locator(text(*args.prenote));
            if (words && std::count(words->begin(), words->end(), ' ') >= 2) {
                // It begins the sentence, as a capital shows the splitter.
                if (words->front() >= 'a' && words->front() <= 'z')
                    words->front() = static_cast<char>(words->front() - 'a' + 'A');
                out_.append(*words + " ", place);
            }
        }
        using LaTeXCitationCommands::Reads;
        MarkedText::Citation cited{std::move(args.works), c_.utf8(backslash, args.end), command.reads != Reads::nothing,
                                   command.reads == Reads::year};
        out_.appendCitation(std::move(cited), place);
        if (!args.punctuation.empty()) out_.append(args.punctuation, place);
    }

    const LaTeXReader::Stream& s_;
    const Characters& c_;
    const std::size_t n_;
    std::size_t i_;
    MarkedText& out_;
    const LaTeXReader::Listings& listings_;
    std::vector<Close> braces_;
    int lineEnds_ = 0;
    std::optional<LaTeXReader::Unclosed> unclosed_;
    std::size_t run_ = 0;   // the stream's run last asked for
    bool inNote_ = false;   // scanning the text of a footnote, to see whether it only cites
    bool stopped_ = false;  // ended at "\end{document}"
};

}  // namespace

std::size_t LaTeXReader::Stream::runOf(std::size_t k) const {
    auto after =
        std::upper_bound(runs.begin(), runs.end(), k, [](std::size_t i, const LineRun& run) { return i < run.start; });
    return static_cast<std::size_t>(after - runs.begin()) - 1;
}

std::optional<LaTeXReader::Unclosed> LaTeXReader::scan(const Stream& stream, std::size_t start, MarkedText& out,
                                                       const Listings& listings) {
    return scan(stream, start, stream.size(), out, listings);
}

std::optional<LaTeXReader::Unclosed> LaTeXReader::scan(const Stream& stream, std::size_t start, std::size_t end,
                                                       MarkedText& out, const Listings& listings) {
    Scanner scanner(stream, start, end, out, listings);
    scanner.scan();
    return scanner.unclosed();
}

bool LaTeXReader::Listings::contains(std::string_view environment) const {
    return environment.ends_with("Code") || defined.count(std::string(environment)) > 0;
}

namespace {

// The name of the environment a "\begin" or "\end" at `backslash` names:
// the command, optional spaces and a braced name closed on its line. Sets
// `after` to the position after the closing brace.
std::optional<std::string> environmentAt(const Characters& c, std::size_t backslash, std::u32string_view command,
                                         std::size_t& after) {
    constexpr std::size_t longestName = 100;  // a longer "name" is no environment's (and bounds the search)
    const std::size_t n = c.size();
    std::size_t k = backslash + 1;
    for (char32_t s : command) {
        if (k >= n || !c.is(k, s)) return std::nullopt;
        ++k;
    }
    if (k < n && c.isLetter(k)) return std::nullopt;  // a longer name ("\endgraf")
    while (k < n && (c.is(k, ' ') || c.is(k, '\t'))) ++k;
    if (k >= n || !c.is(k, '{')) return std::nullopt;
    const std::size_t limit = std::min(n, k + 2 + longestName);
    std::size_t e = k + 1;
    while (e < limit && !c.is(e, '}') && !c.is(e, '\n')) ++e;
    if (e >= limit || !c.is(e, '}')) return std::nullopt;
    after = e + 1;
    return c.utf8(k + 1, e);
}

// Whether a citation command stands at or after `from`.
bool citesFrom(const Characters& c, std::size_t from) {
    for (std::size_t k = from; k < c.size(); ++k) {
        if (!c.is(k, '\\')) continue;
        std::size_t q = k + 1;
        while (q < c.size() && c.isLetter(q)) ++q;
        const std::string name = c.utf8(k + 1, q);
        if (LaTeXCitationCommands::find(name) || LaTeXCitationCommands::looksLikeCitation(name)) return true;
        k = q - 1;
    }
    return false;
}

// Where the environment `name`, whose body begins at `from`, ends: the
// position after the "\end" that closes it (a "\begin" of the same name
// inside it nests), or the end of the text.
std::size_t closingEnd(const Characters& c, const std::string& name, std::size_t from) {
    std::size_t depth = 1;
    for (std::size_t k = from; k < c.size(); ++k) {
        if (!c.is(k, '\\')) continue;
        std::size_t after = 0;
        if (auto begun = environmentAt(c, k, U"begin", after); begun && *begun == name) {
            ++depth;
        } else if (auto ended = environmentAt(c, k, U"end", after); ended && *ended == name) {
            if (--depth == 0) return after;
        } else {
            continue;
        }
        k = after - 1;
    }
    return c.size();
}

}  // namespace

LaTeXReader::Listings LaTeXReader::definedListings(const Stream& stream) {
    static constexpr std::u32string_view defining[] = {U"\\lstnewenvironment", U"\\DefineVerbatimEnvironment"};
    Listings out;
    const Characters& c = stream.chars;
    const std::size_t n = c.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (!c.is(k, '\\')) continue;
        for (std::u32string_view command : defining) {
            std::size_t m = 0;
            while (m < command.size() && k + m < n && c.is(k + m, command[m])) ++m;
            if (m != command.size()) continue;
            std::size_t a = k + m;
            while (a < n && (c.is(a, ' ') || c.is(a, '\n') || c.is(a, '\t'))) ++a;
            if (a >= n || !c.is(a, '{')) continue;
            std::size_t b = a + 1;
            while (b < n && !c.is(b, '}') && !c.is(b, '\n')) ++b;
            if (b < n && c.is(b, '}') && b > a + 1) out.defined.insert(c.utf8(a + 1, b));
        }
    }
    return out;
}

// Where the document's body begins: right after the first
// "\begin{document}" outside "\verb" text and outside the environments read
// as code or dropped whole (a document shown in a verbatim block of a
// chapter, or written out by "filecontents" in the preamble, begins no
// body). The start of the stream when there is none.
std::size_t LaTeXReader::bodyStart(const Stream& stream, const Listings& listings) {
    const Characters& c = stream.chars;
    const std::size_t n = c.size();
    for (std::size_t k = 0; k < n;) {
        if (!c.is(k, '\\')) {
            ++k;
            continue;
        }
        if (auto verb = verbAt(c, k, n)) {
            k = verb->end;
            continue;
        }
        std::size_t after = 0;
        auto begun = environmentAt(c, k, U"begin", after);
        if (!begun) {
            ++k;
        } else if (*begun == "document") {
            return after;
        } else if (skippedEnvironments().count(*begun) || listings.contains(*begun)) {
            k = closingEnd(c, *begun, after);
        } else {
            k = after;
        }
    }
    return 0;
}

// Package manuals show whole documents inside example environments of
// their own ("ltxexample", "texlist"), whose bodies are code. A document
// can begin and end only once, so the innermost environment open at a
// "\begin{document}" of the body shows code when it is closed later, and
// so does one that is closed right after an "\end{document}": each is
// added to the listings. Any other "\end{document}" ends the document
// there, inside an environment never closed too, as it ends LaTeX's run.
std::optional<LaTeXReader::Unclosed> LaTeXReader::showingDocuments(const Stream& stream, std::size_t body,
                                                                   Listings& listings) {
    const Characters& c = stream.chars;
    const std::size_t n = c.size();
    // The last "\end" of each environment name: whether one closes an
    // environment later on.
    std::unordered_map<std::string, std::size_t> lastEnd;
    for (std::size_t k = body; k < n; ++k) {
        std::size_t after = 0;
        if (!c.is(k, '\\')) continue;
        if (auto ended = environmentAt(c, k, U"end", after)) lastEnd[*ended] = k;
    }
    std::vector<std::pair<std::string, std::size_t>> open;  // by name, with where each begins
    for (std::size_t k = body; k < n;) {
        if (!c.is(k, '\\')) {
            ++k;
            continue;
        }
        if (auto verb = verbAt(c, k, n)) {
            k = verb->end;
            continue;
        }
        std::size_t after = 0;
        if (auto begun = environmentAt(c, k, U"begin", after)) {
            const std::string& name = *begun;
            if (skippedEnvironments().count(name) || listings.contains(name)) {
                k = closingEnd(c, name, after);  // literal or dropped whole, as the scanner reads it
            } else if (name != "document") {
                open.emplace_back(name, k);
                k = after;
            } else if (!open.empty() && lastEnd[open.back().first] > k) {
                listings.defined.insert(open.back().first);
                k = closingEnd(c, open.back().first, after);
                open.pop_back();
            } else {
                k = after;
            }
            continue;
        }
        if (auto ended = environmentAt(c, k, U"end", after)) {
            const std::string& name = *ended;
            if (name == "document") {
                // An example that shows the end of a document closes right
                // after it; anywhere else the document ends here.
                std::size_t p = after, closed = 0;
                while (p < n && (c.is(p, ' ') || c.is(p, '\t') || c.is(p, '\n'))) ++p;
                const auto next = p < n && c.is(p, '\\') ? environmentAt(c, p, U"end", closed) : std::nullopt;
                if (!open.empty() && next && *next == open.back().first) {
                    listings.defined.insert(open.back().first);
                    k = closed;
                    open.pop_back();
                    continue;
                }
                // Ended inside an environment left open, with citations
                // after it: they may be more of the manuscript.
                if (open.empty() || !citesFrom(c, p)) return std::nullopt;
                const auto& run = stream.runs[stream.runOf(open.back().second)];
                return Unclosed{"the " + open.back().first + " environment", run.file, run.line};
            }
            auto found = std::find_if(open.rbegin(), open.rend(), [&](const auto& e) { return e.first == name; });
            if (found != open.rend()) open.erase(std::prev(found.base()), open.end());
            k = after;
            continue;
        }
        ++k;
    }
    return std::nullopt;
}

std::string LaTeXReader::mathText(std::string_view math) {
    const auto& replacements = mathReplacements();
    const Characters c(math);
    Characters out;
    out.reserve(c.size() + 8);
    const std::size_t n = c.size();
    std::size_t k = 0;
    while (k < n) {
        char32_t s = c.single(k);
        if (s == '\\') {
            std::size_t q = k + 1;
            while (q < n && c.isLetter(q)) ++q;
            const std::string word = c.utf8(k + 1, q);
            auto r = replacements.find(word);
            if (r != replacements.end()) {
                out.append(r->second);
            } else {
                out.push(U' ');
                out.append(word);
                out.push(U' ');
            }
            k = q;
            continue;
        }
        if (s == '^' || s == '_' || s == '{' || s == '}' || s == '~')
            out.push(U' ');
        else
            out.push(c, k);
        ++k;
    }
    return " " + out.utf8CollapsingWhiteSpace() + " ";
}

}  // namespace CheckCore
