#include "CheckCore/Readers/LaTeXCitationCommands.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>


namespace CheckCore::LaTeXCitationCommands {

namespace {

using Table = std::unordered_map<std::string_view, Command>;

void add(Table& table, std::initializer_list<std::string_view> names, Reads reads, Shape shape = Shape::single) {
    for (std::string_view name : names) table[name] = Command{reads, shape, true};
}

const Table& table() {
    static const Table commands = [] {
        Table t;
        // LaTeX, natbib and the commands biblatex shares with them.
        add(t,
            {"cite", "Cite", "citep", "Citep", "citealp", "Citealp", "citealt", "Citealt", "citenum", "citeyearpar",
             "citepalias"},
            Reads::nothing);
        add(t, {"citet", "Citet", "citeauthor", "Citeauthor", "citefullauthor", "Citefullauthor", "citetalias"},
            Reads::work);
        add(t, {"citeyear"}, Reads::year);
        // biblatex.
        add(t,
            {"parencite", "Parencite", "footcite", "Footcite", "footcitetext", "Footcitetext", "smartcite", "Smartcite",
             "supercite", "autocite", "Autocite", "fullcite", "footfullcite", "notecite", "Notecite", "pnotecite",
             "Pnotecite", "fnotecite", "Fnotecite"},
            Reads::nothing);
        add(t, {"textcite", "Textcite", "citetitle", "Citetitle", "citeurl"}, Reads::work);
        add(t, {"citedate"}, Reads::year);
        add(t, {"citeurldate"}, Reads::nothing);
        add(t, {"citename", "citelist", "citefield"}, Reads::work, Shape::field);
        add(t,
            {"cites", "Cites", "parencites", "Parencites", "footcites", "Footcites", "footcitetexts", "Footcitetexts",
             "smartcites", "Smartcites", "supercites", "autocites", "Autocites"},
            Reads::nothing, Shape::repeated);
        add(t, {"textcites", "Textcites"}, Reads::work, Shape::repeated);
        add(t,
            {"volcite", "Volcite", "pvolcite", "Pvolcite", "fvolcite", "Fvolcite", "ftvolcite", "Ftvolcite", "svolcite",
             "Svolcite", "avolcite", "Avolcite"},
            Reads::nothing, Shape::volume);
        add(t, {"tvolcite", "Tvolcite"}, Reads::work, Shape::volume);
        add(t,
            {"volcites", "Volcites", "pvolcites", "Pvolcites", "fvolcites", "Fvolcites", "ftvolcites", "Ftvolcites",
             "svolcites", "Svolcites", "avolcites", "Avolcites"},
            Reads::nothing, Shape::volumes);
        add(t, {"tvolcites", "Tvolcites"}, Reads::work, Shape::volumes);
        // Entry sets of biblatex and mciteplus.
        add(t,
            {"mcite", "Mcite", "mciteplus", "mparencite", "Mparencite", "mfootcite", "mfootcitetext", "mautocite",
             "Mautocite", "msupercite"},
            Reads::nothing, Shape::repeated);
        add(t, {"mtextcite", "Mtextcite"}, Reads::work, Shape::repeated);
        // apacite and chicago (and the older ACM styles).
        add(t, {"citeNP", "shortcite", "shortciteNP", "fullciteNP", "citeNN"}, Reads::nothing);
        add(t,
            {"citeA", "citeANP", "citeN", "shortciteA", "shortciteANP", "shortciteN", "fullciteA", "citeauthorNP",
             "fullciteauthor", "shortciteauthor"},
            Reads::work);
        add(t, {"citeyearNP"}, Reads::year);
        // harvard.
        add(t, {"citeasnoun", "possessivecite"}, Reads::work);
        add(t, {"citeaffixed"}, Reads::nothing, Shape::field);
        // REVTeX, the cite package and gbt7714: numbers without brackets or
        // as superscripts.
        add(t, {"onlinecite", "citen", "upcite"}, Reads::nothing);
        // abntex2.
        add(t, {"citeonline", "citeauthoronline"}, Reads::work);
        add(t, {"apud"}, Reads::nothing, Shape::repeated);
        add(t, {"apudonline"}, Reads::work, Shape::repeated);
        t["nocite"] = Command{Reads::nothing, Shape::single, false};
        return t;
    }();
    return commands;
}

// Commands whose names hold "cite" but that name no keys: styles, settings,
// free text and the punctuation hooks of the cite package.
const std::unordered_set<std::string_view>& notCitationCommands() {
    static const std::unordered_set<std::string_view> names{
        "citestyle",     "setcitestyle",   "citetext",        "citeindextrue",    "citeindexfalse",
        "citeindextype", "citeleft",       "citeright",       "citepunct",        "citemid",
        "citedash",      "citeform",       "citetrackertrue", "citetrackerfalse", "bibcite",
        "citation",      "citeauthoryear", "citenamefont",    "citestarts",       "citeends"};
    return names;
}

bool isDefinitionName(std::string_view name) {
    for (std::string_view prefix : {"Declare", "declare", "new", "renew", "provide", "def", "set", "if", "Provide"})
        if (name.starts_with(prefix)) return true;
    return false;
}

}  // namespace

const Command* find(std::string_view name) {
    const Table& t = table();
    auto found = t.find(name);
    return found == t.end() ? nullptr : &found->second;
}

std::size_t parenthesizedNote(const QuorlatSupport::Characters& chars, std::size_t k, std::size_t end) {
    std::size_t p = k;
    while (p < end && (chars.is(p, ' ') || chars.is(p, '\t'))) ++p;
    if (p >= end || !chars.is(p, '(')) return k;
    std::size_t depth = 0;
    for (; p < end && !chars.is(p, '\n'); ++p) {
        if (chars.is(p, '(')) ++depth;
        if (chars.is(p, ')') && --depth == 0) return p + 1;
    }
    return k;
}

std::vector<KeyPiece> keyPieces(const QuorlatSupport::Characters& chars, std::size_t start, std::size_t end) {
    std::vector<KeyPiece> out;
    std::size_t k = start;
    while (k <= end) {
        std::size_t e = k;
        for (int depth = 0; e < end; ++e) {
            if (chars.is(e, '{') || chars.is(e, '[')) ++depth;
            if ((chars.is(e, '}') || chars.is(e, ']')) && depth > 0) --depth;
            if (chars.is(e, ',') && depth == 0) break;
        }
        KeyPiece piece{k, e};
        k = e + 1;
        auto trim = [&] {
            while (piece.start < piece.end && chars.isWhiteSpace(piece.start)) ++piece.start;
            while (piece.end > piece.start && chars.isWhiteSpace(piece.end - 1)) --piece.end;
        };
        trim();
        if (piece.end - piece.start == 1 && chars.is(piece.start, '*')) {
            piece.all = true;
            out.push_back(piece);
            continue;
        }
        if (piece.start < piece.end && chars.is(piece.start, '*')) ++piece.start;
        for (int note = 0; note < 2 && piece.start < piece.end && chars.is(piece.start, '['); ++note) {
            std::size_t close = piece.start, depth = 0;
            for (; close < piece.end; ++close) {
                if (chars.is(close, '[') || chars.is(close, '{')) ++depth;
                if ((chars.is(close, ']') || chars.is(close, '}')) && --depth == 0) break;
            }
            if (close >= piece.end || !chars.is(close, ']')) break;
            piece.start = close + 1;
            trim();
        }
        if (piece.start < piece.end) out.push_back(piece);
    }
    return out;
}

bool canBeKey(const QuorlatSupport::Characters& chars, const KeyPiece& piece) {
    if (piece.all || piece.start >= piece.end) return false;
    for (std::size_t p = piece.start; p < piece.end; ++p)
        if (chars.isWhiteSpace(p) || chars.is(p, '\\') || chars.is(p, '#') || chars.is(p, '{') || chars.is(p, '}'))
            return false;
    return true;
}

bool holdsCommand(const QuorlatSupport::Characters& chars, std::size_t start, std::size_t end) {
    for (std::size_t k = start; k < end; ++k)
        if (chars.is(k, '\\')) return true;
    return false;
}

bool looksLikeCitation(std::string_view name) {
    // "cite" in any letter case, looked for without making a lowercase copy
    // (every command the readers do not know comes through here).
    constexpr std::string_view cite = "cite";
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    bool holdsCite = false;
    for (std::size_t k = 0; k + cite.size() <= name.size() && !holdsCite; ++k)
        holdsCite = std::equal(cite.begin(), cite.end(), name.begin() + static_cast<std::ptrdiff_t>(k),
                               [&](char a, char b) { return a == lower(b); });
    return holdsCite && !notCitationCommands().count(name) && !isDefinitionName(name);
}

}  // namespace CheckCore::LaTeXCitationCommands
