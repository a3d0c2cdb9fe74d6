#pragma once
// The PDF files of one papers folder, listed and probed once, and the
// matching of a reference to one of them: by the reference's file field, by
// DOI, by citation key in the file name, or by title. The index opens no PDF
// itself; all reading goes through the probe function it is built with.
//
// A file is taken for a reference only as that reference's own paper: a
// title matches where it stands as the file's own title (its metadata
// title, or the title block that opens its first page, before the abstract
// and the body), never where the file mentions it in its abstract, its
// running text or its reference list; a DOI that the first pages print
// only in their reference list is not the file's. The manuscript being
// checked is never a cited paper, and one file is the text of one work
// (settle()).

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CheckCore/PDFLines/ManuscriptFiles.h"
#include "CheckCore/Records/Reference.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

struct PDFFolderIndex {
    // What the index keeps of one PDF file to match it to references: the
    // DOIs of its first pages and metadata, its leading text and its
    // metadata title.
    struct Probe {
        std::vector<std::string> dois;  // normalised, distinct, in no particular order
        std::string leadingText;
        std::optional<std::string> metadataTitle;  // absent when empty

        Probe() = default;
        // DOIs from the leading text, then the subject; arXiv identifiers
        // ("arXiv:2101.01234") of the leading text as 10.48550/arxiv.* DOIs.
        Probe(std::string leadingText, const std::optional<std::string>& subject,
              const std::optional<std::string>& title);

        bool operator==(const Probe& other) const;
    };

    // Why a file was chosen for a reference, in the order the steps run.
    enum class MatchReason { file, doi, key, title };

    struct Match {
        std::filesystem::path file;
        MatchReason reason = MatchReason::file;
        bool operator==(const Match& other) const = default;
    };

    using ProbeFunction = std::function<std::optional<Probe>(const std::filesystem::path&)>;

    std::filesystem::path folder;
    std::vector<std::filesystem::path> files;       // sorted by path text
    std::map<std::filesystem::path, Probe> probes;  // files the probe function refused have none
    // The standardised paths of the given files for an index built from a
    // file list; nothing for an index built from disk.
    std::optional<std::set<std::string>> virtualFiles;

    // Lists every file under the folder (any depth, hidden ones too) whose
    // extension is "pdf" in any letter case, sorts them by path text and
    // probes each once. The probes run in parallel on a bounded pool of
    // threads (processor count less one, at least one), so the probe
    // function must be safe to call from several threads at once; the
    // result is the same as probing the files one after another, and a
    // probe function that throws has its first exception in file order
    // rethrown once every probe has finished. Symbolic
    // links are not descended into, and a listed link whose target lies
    // outside the folder is dropped, so nothing outside the folder is ever
    // probed. The files of `manuscript` (the manuscript being checked and
    // copies of its PDFs) are neither listed nor probed, and a file field
    // never leads to one. Never fails: an unreadable folder gives an index
    // without files.
    PDFFolderIndex(std::filesystem::path folder, const ProbeFunction& probe, ManuscriptFiles manuscript = {});

    // An index over a given file list and ready probes; touches no file.
    PDFFolderIndex(std::filesystem::path folder, std::vector<std::filesystem::path> files,
                   std::map<std::filesystem::path, Probe> probes);

    // The references of the manuscript being checked, which share out the
    // files: when references with different title keys would get the same
    // file, the one the file belongs to most keeps it (a reference whose
    // file field or key names the file, before one whose title is the
    // file's own title, before any other) and locate() passes the file by
    // for the others. References that belong to a file equally all keep
    // it; a reference without a title competes with none. Replaces what an
    // earlier call settled; the bibliography folder and project root are
    // those locate() is then called with.
    void settle(const std::vector<Reference>& works, const std::optional<std::filesystem::path>& bibFolder,
                const std::optional<std::filesystem::path>& projectRoot);

    // The file of a reference and why: by file field, then DOI, then key,
    // then title; nothing when no step finds one. Only the file-field step
    // of an index built from disk touches the file system, and it accepts a
    // named file only when it lies, links resolved, inside the index's
    // folder or the project root, and is not one of the manuscript's files.
    // A DOI counts only when the first pages print it outside their
    // reference list (or the metadata carries it). A match by title needs
    // the title in the file's metadata title or its title block (the first
    // page's lines before the abstract or the body opens, at most twelve),
    // and the first author's surname in the file's leading text or
    // metadata title when the reference names authors; a title of three
    // words or fewer needs its words as a run in the title block. A file
    // that settle() gave to another work is passed by, and the steps go on
    // to the next file.
    std::optional<Match> locate(const Reference& reference, const std::optional<std::filesystem::path>& bibFolder,
                                const std::optional<std::filesystem::path>& projectRoot) const;

    // The file of locate() alone.
    std::optional<std::filesystem::path> url(const Reference& reference,
                                             const std::optional<std::filesystem::path>& bibFolder,
                                             const std::optional<std::filesystem::path>& projectRoot) const;

    // How well a title's words run in order through the start of a leading
    // text: 1 when every word occurs with at most two foreign tokens between
    // neighbours, less for every word missing from that run; between 0 and 1.
    static double titleScore(std::string_view titleKey, std::string_view leadingText);

    // The title key titles are compared by: the tokens of the title joined
    // with single spaces.
    static std::string titleKey(std::string_view title);

    // The title block of a leading text: its first lines up to the line
    // that opens the abstract or the body ("Abstract", "Keywords", "1
    // Introduction", ...), at most twelve lines that hold text.
    static std::string titleBlock(std::string_view leadingText);

    // What the title step compares of a probed file, read once when the
    // index is made: its metadata title's key and the tokens of its title
    // block (all of them, and those a title score reads).
    struct FileTitle {
        std::optional<std::string> metadataKey;
        std::vector<std::string> blockTokens, blockScoredTokens;
    };

private:
    using Passed = std::set<std::filesystem::path>;

    // How much a file belongs to a reference it was matched to: named by
    // the reference's file field or key, titled with its title, or neither.
    enum class Belonging { none = 0, title = 1, named = 2 };

    // A reference that settle() matched to a file.
    struct Claim {
        std::string titleKey;
        Belonging belonging = Belonging::none;
    };

    std::optional<Match> firstMatch(const Reference& reference, const std::optional<std::filesystem::path>& bibFolder,
                                    const std::optional<std::filesystem::path>& projectRoot,
                                    const Passed& passed) const;
    std::optional<std::filesystem::path> byFileField(const std::string& field,
                                                     const std::optional<std::filesystem::path>& bibFolder,
                                                     const std::optional<std::filesystem::path>& projectRoot,
                                                     const Passed& passed) const;
    std::optional<std::filesystem::path> byTitle(const Reference& reference, const Passed& passed) const;
    Belonging belonging(const Reference& reference, const Match& match) const;
    bool belongsToAnother(const Reference& reference, const Match& match) const;

    void readTitles();

    ManuscriptFiles manuscript_;
    std::map<std::filesystem::path, FileTitle> titles_;  // of every probed file
    std::map<std::filesystem::path, std::vector<Claim>> claims_;  // by file, from settle()
};

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::PDFFolderIndex::MatchReason> {
    using R = CheckCore::PDFFolderIndex::MatchReason;
    static constexpr std::array<std::pair<R, std::string_view>, 4> table{
        {{R::file, "file"}, {R::doi, "doi"}, {R::key, "key"}, {R::title, "title"}}};
};
