/*
 * Splits BibTeX text into Entry values with a single forward scan: parse builds a Parser over a
 * view of the text, and entries() moves one cursor from each '@' to the end of that block. Each
 * block's type selects what happens to it. Entry blocks are read field by field through value().
 * @string blocks store into the macro table, which value() then consults for bare words. Because
 * the cursor only moves forward, a macro applies only to values that come after its @string
 * definition.
 */
#pragma once
// A minimal BibTeX entry splitter for tests that read real
// bibliographies (the project's BibTeX reader lives elsewhere and this
// library may not depend on it). Good enough for well-formed files such as
// biblatex-examples.bib and tugboat.bib: @string macros, braced, quoted and
// bare values, "#" concatenation, @comment/@preamble skipped. Field names
// are lower-cased; the outer delimiters of a value are removed, inner braces
// kept, runs of white space collapsed to one blank.

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace MiniBibTeX {

// The key keeps its case as written. A field name seen twice in one entry keeps the later value,
// since each assignment overwrites.
struct Entry {
    std::string type;  // lower case
    std::string key;
    std::unordered_map<std::string, std::string> fields;
};

namespace detail {

inline std::string lower(std::string_view s) {
    std::string out(s);
    // Each byte is cast to unsigned char because std::tolower on a negative char value is
    // undefined.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Drops leading and trailing whitespace and turns each inner run into one blank, so "  a \n b  "
// becomes "a b". Only space, tab, CR and LF count as whitespace.
inline std::string collapse(std::string_view s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

class Parser {
public:
    explicit Parser(std::string_view text) : t_(text) {}

    // Any text outside an '@' block is ignored. After an entry ends, the search for the next '@'
    // resumes past its closing delimiter.
    std::vector<Entry> entries() {
        std::vector<Entry> out;
        while (true) {
            const std::size_t at = t_.find('@', i_);
            if (at == std::string_view::npos) break;
            i_ = at + 1;
            const std::string type = lower(identifier());
            skipSpace();
            // An '@' with no opening delimiter after its name is treated as stray text, and
            // scanning goes on from there.
            if (i_ >= t_.size() || (t_[i_] != '{' && t_[i_] != '(')) continue;
            // The closing character matches the opener, so both @type{…} and @type(…) forms are
            // read.
            const char close = t_[i_] == '{' ? '}' : ')';
            ++i_;
            if (type == "comment" || type == "preamble") {
                skipBalanced(close);
                continue;
            }
            if (type == "string") {
                skipSpace();
                const std::string name = lower(identifier());
                skipSpace();
                if (i_ < t_.size() && t_[i_] == '=') {
                    ++i_;
                    // A later @string with the same lower-cased name replaces the earlier one.
                    macros_[name] = value();
                }
                skipBalanced(close);
                continue;
            }
            Entry e;
            e.type = type;
            skipSpace();
            const std::size_t keyStart = i_;
            // The key ends at a comma, the closing delimiter or whitespace, and may be empty.
            while (i_ < t_.size() && t_[i_] != ',' && t_[i_] != close &&
                   !std::isspace(static_cast<unsigned char>(t_[i_])))
                ++i_;
            e.key = std::string(t_.substr(keyStart, i_ - keyStart));
            while (true) {
                skipSpace();
                // Commas are optional between fields, so a trailing comma before the close is
                // accepted.
                if (i_ < t_.size() && t_[i_] == ',') ++i_;
                skipSpace();
                // If the text ends before the close, the entry is still kept with the fields read
                // so far.
                if (i_ >= t_.size()) break;
                if (t_[i_] == close) {
                    ++i_;
                    break;
                }
                const std::string name = lower(identifier());
                if (name.empty()) {  // malformed: give up on this entry
                    skipBalanced(close);
                    break;
                }
                skipSpace();
                // A field name without '=' is dropped and the loop goes on from the current
                // position.
                if (i_ >= t_.size() || t_[i_] != '=') continue;
                ++i_;
                e.fields[name] = value();
            }
            out.push_back(std::move(e));
        }
        return out;
    }

private:
    void skipSpace() {
        while (i_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[i_]))) ++i_;
    }
    // Also accepts any byte at or above 0x80, so UTF-8 names pass. Returns an empty view without
    // moving when the current character is not allowed.
    std::string_view identifier() {
        const std::size_t start = i_;
        while (i_ < t_.size()) {
            const unsigned char c = static_cast<unsigned char>(t_[i_]);
            if (std::isalnum(c) || c == '_' || c == '-' || c == ':' || c == '.' || c == '+' || c == '/' || c >= 0x80)
                ++i_;
            else
                break;
        }
        return t_.substr(start, i_ - start);
    }
    // Skips to the end of the current entry, nested braces balanced.
    void skipBalanced(char close) {
        // Expects the opener to be consumed already, so the close is recognised only at brace
        // depth 0. Quote characters are not tracked.
        int depth = 0;
        while (i_ < t_.size()) {
            const char c = t_[i_++];
            if (c == '{')
                ++depth;
            else if (c == '}' && depth > 0)
                --depth;
            else if (c == close && depth == 0)
                return;
        }
    }
    // Expects i_ to be on '{', returns the text between the outer braces and leaves i_ after the
    // closing one. For example {a {b} c} gives "a {b} c".
    std::string braced() {
        int depth = 1;
        const std::size_t start = ++i_;
        while (i_ < t_.size() && depth > 0) {
            if (t_[i_] == '{')
                ++depth;
            else if (t_[i_] == '}')
                --depth;
            ++i_;
        }
        return std::string(t_.substr(start, i_ - start - 1));
    }
    std::string quoted() {
        int depth = 0;
        const std::size_t start = ++i_;
        // A '"' inside braces does not end the value, so "a {"} b" is read whole. The closing
        // quote is consumed if it exists.
        while (i_ < t_.size() && !(t_[i_] == '"' && depth == 0)) {
            if (t_[i_] == '{')
                ++depth;
            else if (t_[i_] == '}')
                --depth;
            ++i_;
        }
        std::string out(t_.substr(start, i_ - start));
        if (i_ < t_.size()) ++i_;
        return out;
    }
    // Reads one or more pieces joined by '#'. A bare word is looked up by its lower-cased form,
    // and unknown words such as 2001 are kept as written. Whitespace is collapsed once, after
    // joining.
    std::string value() {
        std::string out;
        while (true) {
            skipSpace();
            if (i_ >= t_.size()) break;
            if (t_[i_] == '{')
                out += braced();
            else if (t_[i_] == '"')
                out += quoted();
            else {
                const std::string word(identifier());
                auto it = macros_.find(lower(word));
                out += it != macros_.end() ? it->second : word;
            }
            skipSpace();
            if (i_ < t_.size() && t_[i_] == '#') {
                ++i_;
                continue;
            }
            break;
        }
        return collapse(out);
    }

    // Only a view is held, so the text must outlive the parser. Every returned string is an owned
    // copy.
    std::string_view t_;
    std::size_t i_ = 0;
    std::map<std::string, std::string> macros_;
};

}  // namespace detail

// The parser is a temporary whose view stays valid for the whole call, and the returned entries
// own their data.
inline std::vector<Entry> parse(std::string_view text) { return detail::Parser(text).entries(); }

}  // namespace MiniBibTeX
