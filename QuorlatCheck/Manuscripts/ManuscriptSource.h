#pragma once
// What the user opened, as a manuscript: its kind, its main file, its
// bibliography files and, for a folder, the folder that bounds the project.
// Two ways in: a folder (opened by the user, or the folder a zip archive was
// unpacked into) and a list of files. Detection only reads the file system
// and keeps no state; it is safe from any thread.
//
// Files are read whole as UTF-8 text, and only when they are regular files
// of at most TextFile::maxBytes; anything else reads as an empty text.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"

namespace QuorlatCheck {

struct ManuscriptSource {
    // In order of priority when files are given one by one.
    enum class Kind { latex, markdown, word, pdf };

    enum class Failure {
        noManuscript,  // none of the given files is of a manuscript kind
        emptyFolder,   // no manuscript file was found in the folder
    };

    Kind kind = Kind::latex;
    std::filesystem::path main;
    std::vector<std::filesystem::path> bibs;
    std::optional<std::filesystem::path> folder;

    bool operator==(const ManuscriptSource&) const = default;

    // The source of a folder; `folder` is the folder as given. Throws
    // QuorlatSupport::Error<Failure> (emptyFolder).
    static ManuscriptSource fromFolder(const std::filesystem::path& folder);
    // The source of files given in order; `folder` is absent. The .bib
    // files among them are the bibliography; without any, the bibliography
    // is what the main file names (namedBibliographies). Throws
    // QuorlatSupport::Error<Failure> (noManuscript).
    static ManuscriptSource fromFiles(const std::vector<std::filesystem::path>& files);

    // Lower-cased file-name extension to kind: tex, ltx, md, markdown, docx, pdf.
    static const std::unordered_map<std::string, Kind>& kindByExtension();
    // The kind of a manuscript file by its extension in any letter case;
    // nothing for any other file.
    static std::optional<Kind> kindOf(const std::filesystem::path& file);
    // The text after the last dot of the last path component, lower-cased;
    // empty when there is none (a name that only begins with a dot has none).
    static std::string extension(const std::filesystem::path& file);

    // --- The steps of detection ---------------------------------------------

    // The files below `folder` down to `maxDepth` (a file directly inside has
    // depth 1), sorted by path in code-point order. Hidden items (names that
    // begin with ".") and "__MACOSX" are neither listed nor entered; folders
    // are entered below maxDepth only; links to folders are listed, never
    // entered. A folder that cannot be read gives nothing.
    static std::vector<std::filesystem::path> scan(const std::filesystem::path& folder, int maxDepth);
    // The main file among LaTeX candidates in scan order: the highest score
    // (2 for "\documentclass", 1 for "\begin{document}", outside comments),
    // then the first named main.tex in any letter case, then the shallowest.
    static std::optional<std::filesystem::path> latexMain(const std::vector<std::filesystem::path>& candidates);
    // The text with every line cut before its first "%" that does not
    // directly follow a backslash.
    static std::string strippingLaTeXComments(std::string_view text);
    // The bibliography files the main file's \bibliography and
    // \addbibresource commands name that exist inside `root`, once each.
    static std::vector<std::filesystem::path> latexBibliographies(std::string_view text,
                                                                  const std::filesystem::path& mainFolder,
                                                                  const std::filesystem::path& root);
    // The names given by "bibliography:" in Markdown front matter.
    static std::vector<std::string> yamlBibliographies(std::string_view text);
    // The bibliography files a main file opened on its own names: a LaTeX
    // file's \bibliography and \addbibresource commands, a Markdown file's
    // front-matter "bibliography:", each kept when the file exists inside
    // the main file's folder. Nothing for Word and PDF.
    static std::vector<std::filesystem::path> namedBibliographies(Kind kind, const std::filesystem::path& main);
    // Fewer path components first, then code-point order of the path.
    static bool shallowerFirst(const std::filesystem::path& a, const std::filesystem::path& b);
};

using QuorlatSupport::caseName;

}  // namespace QuorlatCheck

template <>
struct QuorlatSupport::RawValues<QuorlatCheck::ManuscriptSource::Kind> {
    using K = QuorlatCheck::ManuscriptSource::Kind;
    static constexpr std::array<std::pair<K, std::string_view>, 4> table{{
        {K::latex, "latex"},
        {K::markdown, "markdown"},
        {K::word, "word"},
        {K::pdf, "pdf"},
    }};
};

template <>
struct QuorlatSupport::RawValues<QuorlatCheck::ManuscriptSource::Failure> {
    using V = QuorlatCheck::ManuscriptSource::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 2> table{{
        {V::noManuscript, "noManuscript"},
        {V::emptyFolder, "emptyFolder"},
    }};
};
