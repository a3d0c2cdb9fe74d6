// Which keys a LaTeX project cites anywhere, whether or not the citation
// makes a claim: the undefined-key and unused-key checks count every use.

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "CheckCore/Readers/LaTeXCitationCommands.h"
#include "CheckCore/Readers/LaTeXReader.h"

namespace CheckCore {

namespace {

using Set = std::unordered_set<std::string_view>;
using LaTeXCitationCommands::Shape;

// Environments whose body is literal text.
const Set& verbatimEnvironments() {
    static const Set names{"verbatim", "verbatim*",    "Verbatim",      "Verbatim*", "lstlisting", "minted",
                           "comment",  "filecontents", "filecontents*", "BVerbatim", "LVerbatim",  "alltt"};
    return names;
}

class UseScanner {
public:
    UseScanner(const LaTeXReader::Stream& stream, const LaTeXReader::Listings& listings)
        : s_(stream), c_(stream.chars), n_(stream.size()), listings_(listings) {}

    LaTeXReader::CitationUses run() {
        std::size_t i = 0;
        while (i < n_) {
            if (!c_.is(i, '\\')) {
                ++i;
                continue;
            }
            if (i + 1 >= n_) break;
            if (!c_.isLetter(i + 1)) {
                i += 2;  // "\%", "\\", "\{" and the like
                continue;
            }
            if (auto verb = LaTeXReader::verbAt(c_, i, n_)) {
                i = verb->end;
                continue;
            }
            const std::size_t backslash = i;
            std::size_t q = i + 1;
            while (q < n_ && (c_.isLetter(q) || c_.is(q, '@'))) ++q;
            const std::string name = c_.utf8(i + 1, q);
            i = q;
            if (name == "begin" || name == "end") {
                const auto env = group(i, '{', '}');
                if (!env || !env->closed) {
                    if (env) i = env->next;
                    continue;
                }
                const std::string environment = c_.utf8(env->start, env->end);
                i = env->next;
                if (name == "end" && environment == "document") break;
                if (name == "begin" && (verbatimEnvironments().count(environment) || listings_.contains(environment)))
                    i = endOf(environment, i);
                continue;
            }
            const LaTeXCitationCommands::Command* command = LaTeXCitationCommands::find(name);
            if (!command && !LaTeXCitationCommands::looksLikeCitation(name)) continue;
            // "\newcommand{\mycite}" and "\let\mycite": a name being defined.
            if (definedHere(backslash)) continue;
            if (i < n_ && c_.is(i, '*')) ++i;
            const bool known = command != nullptr;
            const Shape shape = command ? command->shape : name.ends_with("cites") ? Shape::repeated : Shape::single;
            std::vector<std::string> keys;
            bool all = false;
            i = keyLists(i, shape, keys, all);
            if (all && name == "nocite") uses_.allKeys = true;
            if (keys.empty()) continue;
            for (std::string& key : keys)
                if (seen_.insert(key).second) uses_.keys.push_back(std::move(key));
            if (!known && reported_.insert(name).second) {
                const auto& run = s_.runs[s_.runOf(backslash)];
                uses_.unknownCommands.push_back({name, run.file, run.line});
            }
        }
        return std::move(uses_);
    }

private:
    struct Group {
        std::size_t start, end, next;  // inner span and the position after the closing character
        bool closed = true;            // false: it runs to the end of the stream (and next is the end)
    };

    void skipSpaces(std::size_t& k) const {
        while (k < n_ && (c_.is(k, ' ') || c_.is(k, '\n') || c_.is(k, '\t'))) ++k;
    }

    // The group opened by `open` at k (after spaces and line ends), up to
    // its matching `close`; nothing when it is missing or never closed.
    std::optional<Group> group(std::size_t k, char32_t open, char32_t close) const {
        skipSpaces(k);
        if (k >= n_ || !c_.is(k, open)) return std::nullopt;
        std::size_t depth = 1, e = k + 1;
        while (e < n_) {
            if (open == '{' && c_.is(e, '\\') && e + 1 < n_) {
                e += 2;
                continue;
            }
            if (c_.is(e, open)) ++depth;
            if (c_.is(e, close) && --depth == 0) return Group{k + 1, e, e + 1};
            ++e;
        }
        // Unclosed, as the scanner of the text reads it: nothing after it is
        // read, so no group is searched for twice.
        return Group{k + 1, n_, n_, false};
    }

    // The key lists of a citation command's arguments, laid out as `shape`
    // says, appended to `keys`; the position after them. Groups of up to
    // two bracketed arguments and a braced key list, one or as many as
    // follow; multiple citations may open with up to two "(...)" notes,
    // volume citations name the volume (and pages) before the key, and
    // field citations end with an optional "[format]" and a braced field.
    std::size_t keyLists(std::size_t k, Shape shape, std::vector<std::string>& keys, bool& all) const {
        const bool repeated = shape == Shape::repeated || shape == Shape::volumes;
        const bool volume = shape == Shape::volume || shape == Shape::volumes;
        bool read = false;  // a key list
        if (repeated) {
            for (int note = 0; note < 2; ++note) {
                const std::size_t after = LaTeXCitationCommands::parenthesizedNote(c_, k, n_);
                if (after == k) break;
                k = after;
            }
        }
        do {
            std::size_t at = k;
            int optionals = 2;
            if (volume) {
                if (const auto prenote = group(at, '[', ']')) {
                    if (!prenote->closed) return n_;
                    at = prenote->next;
                }
                const auto number = group(at, '{', '}');
                if (!number) break;
                if (!number->closed) return n_;
                at = number->next;
                optionals = 1;  // the pages
            }
            for (int optional = 0; optional < optionals; ++optional) {
                const auto bracket = group(at, '[', ']');
                if (!bracket) break;
                if (!bracket->closed) return n_;
                at = bracket->next;
            }
            const auto list = group(at, '{', '}');
            if (!list) break;
            if (!list->closed) return n_;
            // Text with commands is no key list (amsrefs' "\citelist{\cite{a}
            // \cite{b}}"): the citations inside it are read on their own.
            if (LaTeXCitationCommands::holdsCommand(c_, list->start, list->end)) break;
            k = list->next;
            read = true;
            splitKeys(*list, keys, all);
        } while (repeated);
        if (shape == Shape::field && read) {
            std::size_t at = k;
            if (const auto format = group(at, '[', ']')) {
                if (!format->closed) return n_;
                at = format->next;
            }
            if (const auto field = group(at, '{', '}')) k = field->next;
        }
        return k;
    }

    // A key list split into keys (LaTeXCitationCommands::keyPieces); a piece
    // that cannot be a key is dropped.
    void splitKeys(const Group& list, std::vector<std::string>& keys, bool& all) const {
        for (const auto& piece : LaTeXCitationCommands::keyPieces(c_, list.start, list.end)) {
            if (piece.all) all = true;
            if (LaTeXCitationCommands::canBeKey(c_, piece)) keys.push_back(c_.utf8(piece.start, piece.end));
        }
    }

    // The name of the command that ends right before position p (a "*"
    // after it allowed), or nothing.
    std::optional<std::string> commandBefore(std::size_t p) const {
        if (p > 0 && c_.is(p - 1, '*')) --p;
        std::size_t a = p;
        while (a > 0 && c_.isLetter(a - 1)) --a;
        if (a == p || a == 0 || !c_.is(a - 1, '\\')) return std::nullopt;
        return c_.utf8(a, p);
    }

    // Whether the command at `backslash` is the name a definition gives:
    // "\newcommand{\x}", "\newcommand\x", "\let\x", "\def\x".
    bool definedHere(std::size_t backslash) const {
        std::size_t p = backslash;
        while (p > 0 && (c_.is(p - 1, ' ') || c_.is(p - 1, '\t'))) --p;
        if (p > 0 && c_.is(p - 1, '{')) {
            --p;
            while (p > 0 && (c_.is(p - 1, ' ') || c_.is(p - 1, '\t'))) --p;
        }
        const auto before = commandBefore(p);
        if (!before) return false;
        static const Set defining{"def",
                                  "gdef",
                                  "edef",
                                  "xdef",
                                  "let",
                                  "newcommand",
                                  "renewcommand",
                                  "providecommand",
                                  "DeclareRobustCommand",
                                  "newrobustcmd",
                                  "renewrobustcmd",
                                  "DeclareCiteCommand",
                                  "DeclareMultiCiteCommand",
                                  "NewDocumentCommand",
                                  "RenewDocumentCommand"};
        return defining.count(*before) > 0;
    }

    // The position after "\end{environment}", or the end of the stream.
    std::size_t endOf(const std::string& environment, std::size_t k) const {
        while (k < n_) {
            if (c_.is(k, '\\') && c_.utf8(k + 1, std::min(n_, k + 4)) == "end") {
                if (auto env = group(k + 4, '{', '}');
                    env && (!env->closed || c_.utf8(env->start, env->end) == environment))
                    return env->next;
            }
            ++k;
        }
        return n_;
    }

    const LaTeXReader::Stream& s_;
    const Characters& c_;
    const std::size_t n_;
    const LaTeXReader::Listings& listings_;
    LaTeXReader::CitationUses uses_;
    std::unordered_set<std::string> seen_;
    std::unordered_set<std::string> reported_;
};

}  // namespace

LaTeXReader::CitationUses LaTeXReader::citationUses(const Stream& stream, const Listings& listings) {
    return UseScanner(stream, listings).run();
}

}  // namespace CheckCore
