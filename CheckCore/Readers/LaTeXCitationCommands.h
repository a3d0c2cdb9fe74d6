#pragma once
// The citation commands of LaTeX and of the citation packages in common use
// (natbib, biblatex, apacite, chicago, harvard, REVTeX, abntex2, cite,
// gbt7714, mciteplus): what each one's sentence reads in its place and how
// its arguments are laid out. The LaTeX scanner makes a claim of the
// sentence around each one; the search for every cited key counts them.

#include <cstddef>
#include <string_view>
#include <vector>

#include "QuorlatSupport/Characters.h"

namespace CheckCore::LaTeXCitationCommands {

// What the printed citation is to its sentence.
enum class Reads {
    nothing,  // a parenthetical, numbered or footnoted citation: the sentence reads on without it
    work,     // the authors, the title or the like, as part of the wording: "the cited work"
    year,     // the year alone, as part of the wording: "the cited year"
};

// How its arguments are laid out. Every group is up to two bracketed notes
// and a braced key list.
enum class Shape {
    single,    // one group
    repeated,  // groups as long as they follow ("\cites", "\apud"), after up to two "(...)" notes
    volume,    // biblatex's "\volcite[prenote]{volume}[pages]{key}"
    volumes,   // "\volcites": such groups as long as they follow, after up to two "(...)" notes
    field,     // one group, then an optional "[format]" and a braced field, name or affix
};

struct Command {
    Reads reads = Reads::nothing;
    Shape shape = Shape::single;
    bool cites = true;  // false for "\nocite": the keys count as cited, no sentence cites them
};

// The known command of that name (without the backslash or a "*" after
// it); nothing for any other name.
const Command* find(std::string_view name);

// A "(...)" note that a multiple citation may open with
// ("\cites(see)()[30]{a}{b}"), at `k` after spaces and tabs and closed on
// its line (nested parentheses count): the position after it, or `k` when
// there is none.
std::size_t parenthesizedNote(const QuorlatSupport::Characters& chars, std::size_t k, std::size_t end);

// One piece of a braced key list, split at the commas that stand outside
// braces and brackets, trimmed of white space: the key [start, end), with
// the "*" that joins a key to an entry set ("\mcite{set,*a}") and the
// notes REVTeX lets a key carry ("\cite{[See][p.~2]key}") taken off. `all`
// is a lone "*" ("\nocite{*}").
struct KeyPiece {
    std::size_t start = 0, end = 0;
    bool all = false;
};
std::vector<KeyPiece> keyPieces(const QuorlatSupport::Characters& chars, std::size_t start, std::size_t end);

// Whether a piece can be a key: not empty, and without white space,
// backslashes, braces or the "#" of a definition's parameter.
bool canBeKey(const QuorlatSupport::Characters& chars, const KeyPiece& piece);

// Whether a braced argument [start, end) holds a command: a key list never
// holds a backslash, so such an argument is text with citations inside
// (amsrefs' "\citelist{\cite{a}\cite{b}}"), read as text.
bool holdsCommand(const QuorlatSupport::Characters& chars, std::size_t start, std::size_t end);

// Whether a command the table does not know is still taken for a citation
// command when a braced key list follows it: its name holds "cite" in any
// case, and it is none of the commands that name no keys (styles,
// settings, punctuation hooks) or that define something.
bool looksLikeCitation(std::string_view name);

}  // namespace CheckCore::LaTeXCitationCommands
