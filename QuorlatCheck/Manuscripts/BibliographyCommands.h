#pragma once
// The bibliography files a LaTeX text names: the arguments of
// \bibliography{a,b} and \addbibresource[options]{c}. Detection reads them
// from the main file; the command line from every file the reader read.

#include <string>
#include <string_view>
#include <vector>

namespace QuorlatCheck {

struct BibliographyCommands {
    BibliographyCommands() = delete;

    // The names the commands give in texts already stripped of comments:
    // every \bibliography argument of every text in order, then every
    // \addbibresource argument; each argument split at commas, its pieces
    // trimmed of spaces and tabs, empty pieces dropped. Names are as
    // written (without ".bib" added).
    static std::vector<std::string> names(const std::vector<std::string_view>& texts);
};

}  // namespace QuorlatCheck
