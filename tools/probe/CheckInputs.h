#pragma once
// What the check-rules and check subcommands share: their arguments
// (MANUSCRIPT [--papers DIR|PDF]... [--texts DIR] [--bib FILE]...), the
// manuscript, the bibliography and the cited papers' texts. The readers of a
// manuscript and of bibliography files serve the other subcommands too.
//
// Texts come first from the structured paper texts in the --texts folder
// ("<name>.ast.json", name the reference's file stem or its key), then from
// the PDFs of each --papers folder (or single PDF) in the order given.
//
// Without --bib the bibliography is what the manuscript names with
// \bibliography and \addbibresource. What the user gave that cannot serve
// (a missing folder, a file that cannot be read, text that is not UTF-8)
// is an InputError told in a plain sentence.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CheckCore/PaperSources/PaperTextProvider.h"
#include "CheckCore/Readers/BibTeXReader.h"
#include "CheckCore/Records/Claim.h"
#include "CheckCore/Records/Judgment.h"
#include "Probe.h"

namespace Probe {

// A LaTeX (.tex, .ltx), Markdown (.md, .markdown) or Word (.docx)
// manuscript, by its extension in any letter case; throws UsageError for any
// other kind.
CheckCore::Manuscript readManuscript(const std::filesystem::path& path);

// The entries of BibTeX files read in order with one macro table (macros
// defined in one file serve the files after it); each file is read as UTF-8,
// else as ISO Latin-1.
// Warnings of the reader ("FILE:LINE: ...") are added to `warnings` when given.
std::vector<CheckCore::BibTeXReader::Entry> readBibliography(const std::vector<std::string>& files,
                                                             std::vector<std::string>* warnings = nullptr);

// The entries as references, order kept.
std::vector<CheckCore::Reference> referencesOf(const std::vector<CheckCore::BibTeXReader::Entry>& entries);

// The members a check result prints as: claim, references, candidates,
// judgment and seconds.
QuorlatSupport::Json resultJSON(const CheckCore::CheckResult& result);

// The bibliography files a LaTeX manuscript names with \bibliography{a,b}
// and \addbibresource[...]{c} in the text of its files (comments removed),
// all names of the first command before those of the second: each name gets
// ".bib" unless it ends so in any letter case and is resolved against the
// main file's folder. A file that exists and lies inside that folder (links
// resolved) is kept once; the other names are `missing`, as written. Nothing
// for other formats.
struct NamedBibliographies {
    std::vector<std::string> files;
    std::vector<std::string> missing;
};
NamedBibliographies namedBibliographies(const CheckCore::Manuscript& manuscript, const std::filesystem::path& mainFile);

struct CheckInputs {
    std::string manuscriptPath;
    std::optional<std::string> textsFolder;
    std::vector<std::string> paperFolders;  // folders or single PDF files
    std::vector<std::string> bibFiles;      // as given with --bib

    // Parses the arguments; throws UsageError. Without `papersRequired`
    // neither --papers nor --texts need be given.
    static CheckInputs parse(const Args& args, bool papersRequired = true);

    // The manuscript; throws InputError (a folder, a file that cannot be
    // read, not UTF-8, too large) or UsageError (not a .tex, .md or .docx
    // file); a damaged Word file throws its zip or DEFLATE failure.
    CheckCore::Manuscript manuscript() const;

    // The bibliography of a run: the --bib files, else those the manuscript
    // names.
    struct Bibliography {
        enum class Source { arguments, manuscript, none };
        Source source = Source::none;
        std::vector<std::string> files;
        std::vector<std::string> missing;  // names the manuscript gives that name no usable file
    };
    Bibliography bibliography(const CheckCore::Manuscript& manuscript) const;

    // The entries of bibliography files (readBibliography); throws
    // InputError.
    static std::vector<CheckCore::BibTeXReader::Entry> entries(const std::vector<std::string>& files,
                                                               std::vector<std::string>* warnings = nullptr);

    // The paper texts, the folder of the bibliography's first file serving
    // as the base of the references' file fields. Throws InputError when a
    // --papers or --texts path does not exist or is neither a folder nor
    // (for --papers) a PDF file.
    std::shared_ptr<CheckCore::PaperTextProvider> texts(const std::vector<std::string>& bibliographyFiles) const;
};

}  // namespace Probe
