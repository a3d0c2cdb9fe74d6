#pragma once
// What the check-rules and check subcommands share: their arguments
// (MANUSCRIPT [--papers DIR]... [--texts DIR] [--bib FILE]...), the
// manuscript, the bibliography and the cited papers' texts. The readers of a
// manuscript and of bibliography files serve the other subcommands too.
//
// Texts come first from the structured paper texts in the --texts folder
// ("<name>.ast.json", name the reference's file stem or its key), then from
// the PDFs of each --papers folder in the order given.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Probe.h"
#include "CheckCore/PaperSources/PaperTextProvider.h"
#include "CheckCore/Readers/BibTeXReader.h"
#include "CheckCore/Records/Claim.h"
#include "CheckCore/Records/Judgment.h"

namespace Probe {

// A LaTeX (.tex, .ltx) or Markdown (.md, .markdown) manuscript, by its
// extension in any letter case; throws UsageError for any other kind.
CheckCore::Manuscript readManuscript(const std::filesystem::path& path);

// The entries of BibTeX files read in order with one macro table (macros
// defined in one file serve the files after it); each file is read as UTF-8,
// else as ISO Latin-1.
std::vector<CheckCore::BibTeXReader::Entry> readBibliography(const std::vector<std::string>& files);

// The entries as references, order kept.
std::vector<CheckCore::Reference> referencesOf(const std::vector<CheckCore::BibTeXReader::Entry>& entries);

// The members a check result prints as: claim, references, candidates,
// judgment and seconds.
Support::Json resultJSON(const CheckCore::CheckResult& result);

struct CheckInputs {
    std::string manuscriptPath;
    std::optional<std::string> textsFolder;
    std::vector<std::string> paperFolders;
    std::vector<std::string> bibFiles;

    // Parses the arguments; throws UsageError.
    static CheckInputs parse(const Args& args);

    CheckCore::Manuscript manuscript() const;
    // The entries of the bibliography files (readBibliography).
    std::vector<CheckCore::BibTeXReader::Entry> entries() const;
    std::shared_ptr<CheckCore::PaperTextProvider> texts() const;
};

}  // namespace Probe
