#pragma once
// LaTeX projects to cited claims. The project side (LaTeXReaderProject.cpp) reads
// the main file and the files it includes into one flat stream of
// characters, each with its file and line, stripping comments and guarding
// the depth, file-count and size limits; the scanner (LaTeXReader.cpp)
// turns the stream into marked text: prose, paragraph breaks and citations.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "CheckCore/Readers/MarkedText.h"
#include "CheckCore/Records/Claim.h"
#include "QuorlatSupport/Characters.h"
#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

struct LaTeXReader {
    enum class Failure { tooLarge };

    std::int64_t maxDepth = 16;              // the main file is at depth 0
    std::int64_t maxFiles = 500;             // the main file included
    std::int64_t maxCharacters = 4'000'000;  // over all files together

    // A project on disk. Includes are resolved against the main file's
    // folder and must stay inside `boundary` (default: that folder) after
    // resolving links. Throws Failure::tooLarge, or the TextFile failure of
    // reading the main file.
    Manuscript read(const std::filesystem::path& main,
                    const std::optional<std::filesystem::path>& boundary = std::nullopt) const;
    // A project held in memory: file texts by relative path. Throws
    // Failure::tooLarge, or TextFile::Failure::cannotOpen when `main` is not
    // among the files.
    Manuscript read(const std::map<std::string, std::string>& files, const std::string& main) const;
    // One LaTeX text. Includes are resolved inside `folder`; without a
    // folder no include is read from disk. Never throws.
    Manuscript read(std::string_view text, const std::string& name,
                    const std::optional<std::filesystem::path>& folder) const;

    // Inline mathematics to plain text ("\alpha \times 2" to " alpha × 2 ").
    static std::string mathText(std::string_view math);

    // The flat character stream of a project: each character with the file
    // (an index into the manuscript's files) and line it came from, kept as
    // runs of characters from one line.
    struct Stream {
        // The characters from `start` up to the next run's start.
        struct LineRun {
            std::size_t start = 0;
            std::int32_t file = 0;
            std::int32_t line = 0;
        };

        Characters chars;
        std::vector<LineRun> runs;  // by start, each run holding at least one character

        void push(const Characters& from, std::size_t i, std::int32_t fileIndex, std::int32_t lineNumber) {
            note(fileIndex, lineNumber);
            chars.push(from, i);
        }
        void push(char32_t scalar, std::int32_t fileIndex, std::int32_t lineNumber) {
            note(fileIndex, lineNumber);
            chars.push(scalar);
        }
        std::size_t size() const noexcept { return chars.size(); }
        void reserve(std::size_t characters) { chars.reserve(characters); }
        // The index of the run holding character k (k < size()).
        std::size_t runOf(std::size_t k) const;

    private:
        void note(std::int32_t fileIndex, std::int32_t lineNumber) {
            if (runs.empty() || runs.back().file != fileIndex || runs.back().line != lineNumber)
                runs.push_back({chars.size(), fileIndex, lineNumber});
        }
    };

    // One include command of a line: its character range [start, end) from
    // the backslash to the end of its last argument, the name as written,
    // and whether the command was "include".
    struct Include {
        std::size_t start = 0;
        std::size_t end = 0;
        std::string name;
        bool isInclude = false;
    };

    // A "\verb" command ("\verb|text|", "\verb*+text+", any delimiter):
    // its literal text [text, textEnd) and where reading goes on after it.
    // The text never runs past the line; without its closing delimiter it
    // is the rest of the line.
    struct Verb {
        std::size_t text = 0;
        std::size_t textEnd = 0;
        std::size_t end = 0;
    };
    // The "\verb" command whose backslash is at `backslash`, inside [.., to);
    // nothing when no "\verb" with a delimiter starts there.
    static std::optional<Verb> verbAt(const Characters& chars, std::size_t backslash, std::size_t to);

    // The end of the line [from, to) with its comment removed: the first
    // "%" after an even number of backslashes and outside "\verb" text,
    // else `to`.
    static std::size_t stripComment(const Characters& chars, std::size_t from, std::size_t to);
    // The next include command in the stripped line [from, to), outside
    // "\verb" text.
    static std::optional<Include> nextInclude(const Characters& chars, std::size_t from, std::size_t to);

    // Code listings whose body is literal text, beyond the fixed table of
    // skipped environments: the environments a project defines with
    // "\lstnewenvironment" or "\DefineVerbatimEnvironment", the
    // environments that show a whole document (their body holds a
    // "\begin{document}" or "\end{document}" and they are closed after
    // it), and, as classes and packages name theirs, any environment whose
    // name ends in "Code" ("LaTeXCode", "GenericCode"). Reading them as text
    // would end the document at a "\end{document}" shown in an example.
    struct Listings {
        std::unordered_set<std::string> defined;
        bool contains(std::string_view environment) const;
    };

    // Where a scan stopped reading before the end of its stream because
    // something opened at (file, line) was never closed: `what` names it
    // ("inline mathematics", "the figure environment", ...).
    struct Unclosed {
        std::string what;
        std::int32_t file = 0;
        std::int32_t line = 0;
        bool operator==(const Unclosed&) const = default;
    };

    // Scans a stream from `start` (right after "\begin{document}") to its
    // end or to "\end{document}", appending to `out`. Returns what was
    // left open when the text after it could not be read.
    static std::optional<Unclosed> scan(const Stream& stream, std::size_t start, MarkedText& out,
                                        const Listings& listings = {});
    // Scans [start, end) of a stream, as a group of its own (an argument
    // given in the preamble, such as a journal class's abstract).
    static std::optional<Unclosed> scan(const Stream& stream, std::size_t start, std::size_t end, MarkedText& out,
                                        const Listings& listings = {});

    // Every key a citation command names, wherever it stands between the
    // start of the stream and "\end{document}": in running text, captions,
    // item labels, floats, the preamble's "\nocite" and the like. Comments
    // are already gone from the stream; "\verb" text and verbatim-like
    // environments are passed over. Known commands are the citation commands
    // of LaTeX, natbib, biblatex, apacite and mcite; any other command whose
    // name holds "cite" and that is followed by a braced key list counts
    // too, and is named in `unknownCommands`.
    struct CitationUses {
        struct Command {
            std::string name;  // without the backslash
            std::int32_t file = 0;
            std::int32_t line = 0;
            bool operator==(const Command&) const = default;
        };
        std::vector<std::string> keys;         // in order of first use, once each
        bool allKeys = false;                  // "\nocite{*}": every entry of the bibliography
        std::vector<Command> unknownCommands;  // the first use of each, in order
    };
    static CitationUses citationUses(const Stream& stream, const Listings& listings = {});

    // The folder under which in-memory projects are placed.
    static const std::filesystem::path& virtualRoot();

private:
    struct State;
    static Listings definedListings(const Stream& stream);
    // Adds the environments that show a whole document to `listings`; the
    // environment left open where the document ends, when citations follow
    // its "\end{document}".
    static std::optional<Unclosed> showingDocuments(const Stream& stream, std::size_t body, Listings& listings);
    static std::size_t bodyStart(const Stream& stream, const Listings& listings);
    Manuscript finish(State& state, Stream& stream, const std::string& mainName) const;
};

using QuorlatSupport::caseName;

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::LaTeXReader::Failure> {
    using V = CheckCore::LaTeXReader::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 1> table{{
        {V::tooLarge, "tooLarge"},
    }};
};
