#pragma once
// The PDF files of one papers folder, listed and probed once, and the
// matching of a reference to one of them: by the reference's file field, by
// DOI, by citation key in the file name, or by title. The index opens no PDF
// itself; all reading goes through the probe function it is built with.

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
    // probed. Never fails: an unreadable folder gives an index without files.
    PDFFolderIndex(std::filesystem::path folder, const ProbeFunction& probe);

    // An index over a given file list and ready probes; touches no file.
    PDFFolderIndex(std::filesystem::path folder, std::vector<std::filesystem::path> files,
                   std::map<std::filesystem::path, Probe> probes);

    // The file of a reference and why: by file field, then DOI, then key,
    // then title; nothing when no step finds one. Only the file-field step
    // of an index built from disk touches the file system, and it accepts a
    // named file only when it lies, links resolved, inside the index's
    // folder or the project root. A match by title needs the first author's
    // surname in the file's leading text or metadata title when the
    // reference names authors; a title of three words or fewer needs its
    // words as a run in the first lines of the leading text (the first
    // page's title block).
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

private:
    std::optional<std::filesystem::path> byFileField(const std::string& field,
                                                     const std::optional<std::filesystem::path>& bibFolder,
                                                     const std::optional<std::filesystem::path>& projectRoot) const;
    std::optional<std::filesystem::path> byTitle(const Reference& reference) const;
};

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::PDFFolderIndex::MatchReason> {
    using R = CheckCore::PDFFolderIndex::MatchReason;
    static constexpr std::array<std::pair<R, std::string_view>, 4> table{
        {{R::file, "file"}, {R::doi, "doi"}, {R::key, "key"}, {R::title, "title"}}};
};
