#pragma once
// A detected manuscript source read into a loaded manuscript: the claims
// the reader of its kind finds, the references of its bibliography files,
// the input of the online reference-health run, the PDF parse of a PDF
// manuscript, the language of the claims and the reader's warnings.
//
// Loading keeps no state and touches nothing shared: two loads may run at
// once. It blocks while it reads; callers run it off the interface thread.

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "CheckCore/PDFManuscript/PDFManuscript.h"
#include "CheckCore/Records/Claim.h"
#include "CheckCore/Records/Reference.h"
#include "QuorlatCheck/Manuscripts/ManuscriptLanguage.h"
#include "QuorlatCheck/Manuscripts/ManuscriptSource.h"
#include "QuorlatSupport/Error.h"
#include "ReferenceHealth/Model/HealthInput.h"

namespace QuorlatCheck {

struct LoadedManuscript {
    ManuscriptSource source;
    CheckCore::Manuscript manuscript;
    // The references of all bibliography files, file after file.
    std::vector<CheckCore::Reference> bibReferences;
    // Nothing when there is nothing to check.
    std::optional<ReferenceHealth::HealthInput> health;
    // PDF manuscripts only.
    std::optional<CheckCore::PDFManuscript::Result> pdf;
    ManuscriptLanguage language = ManuscriptLanguage::english();
    // The same list as manuscript.warnings.
    std::vector<std::string> warnings;

    // The bibliography's references by key (the first of a key wins), then
    // the references that citations carry for keys not yet present.
    std::unordered_map<std::string, CheckCore::Reference> referencesByKey() const;
};

struct ManuscriptLoader {
    ManuscriptLoader() = delete;

    enum class Failure {
        unreadable,    // the main file cannot be read or its reader failed; the sample is missing
        pdfEncrypted,  // the PDF manuscript is locked
        pdfNoText,     // the PDF manuscript has no text layer
    };

    // The limits a LaTeX project is read within, and the pages of a PDF.
    static constexpr std::int64_t latexMaxDepth = 16;
    static constexpr std::int64_t latexMaxFiles = 500;
    static constexpr std::int64_t latexMaxCharacters = 4'000'000;
    static constexpr std::int64_t pdfMaxPages = 150;

    // Reads the source. A bibliography file that cannot be read (as UTF-8,
    // else as ISO Latin-1) is skipped; the main file and its reader fail
    // hard with QuorlatSupport::Error<Failure>.
    static LoadedManuscript load(const ManuscriptSource& source);

    // The built-in sample: the LaTeX project "samples/manuscript/main.tex"
    // with "references.bib" beside it, bounded by the "samples" folder of
    // the application's resources (or of `resources`). Throws
    // QuorlatSupport::Error<Failure> (unreadable) when the folder is missing.
    static ManuscriptSource sampleSource();
    static ManuscriptSource sampleSource(const std::filesystem::path& resources);

    // The application's resource folder (set when the application is built).
    static std::filesystem::path resourcesFolder();
};

const char* caseName(ManuscriptLoader::Failure failure) noexcept;

}  // namespace QuorlatCheck
