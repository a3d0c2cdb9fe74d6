#pragma once
// What the check-rules and check subcommands share: their arguments
// (MANUSCRIPT [--papers DIR]... [--texts DIR] [--bib FILE]...), the
// manuscript, the bibliography and the cited papers' texts.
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

namespace Probe {

struct CheckInputs {
    std::string manuscriptPath;
    std::optional<std::string> textsFolder;
    std::vector<std::string> paperFolders;
    std::vector<std::string> bibFiles;

    // Parses the arguments; throws UsageError.
    static CheckInputs parse(const Args& args);

    CheckCore::Manuscript manuscript() const;
    // The entries of the bibliography files read in order with one macro
    // table.
    std::vector<CheckCore::BibTeXReader::Entry> entries() const;
    std::vector<CheckCore::Reference> references(const std::vector<CheckCore::BibTeXReader::Entry>& entries) const;
    std::shared_ptr<CheckCore::PaperTextProvider> texts() const;
};

}  // namespace Probe
