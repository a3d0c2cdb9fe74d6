#include "QuorlatCheck/Manuscripts/ManuscriptLoader.h"

#include <system_error>

#include "CheckCore/Readers/BibTeXReader.h"
#include "CheckCore/Readers/DocxReader.h"
#include "CheckCore/Readers/LaTeXReader.h"
#include "CheckCore/Readers/MarkdownReader.h"
#include "CheckCore/Readers/TextFile.h"
#include "CheckCore/Session/HealthBridge.h"

namespace fs = std::filesystem;

namespace QuorlatCheck {

namespace {

using Kind = ManuscriptSource::Kind;

struct ReadManuscript {
    CheckCore::Manuscript manuscript;
    std::optional<CheckCore::PDFManuscript::Result> pdf;
};

ReadManuscript readMain(const ManuscriptSource& source) {
    const std::string name = source.main.filename().string();
    switch (source.kind) {
        case Kind::latex: {
            CheckCore::LaTeXReader reader;
            reader.maxDepth = ManuscriptLoader::latexMaxDepth;
            reader.maxFiles = ManuscriptLoader::latexMaxFiles;
            reader.maxCharacters = ManuscriptLoader::latexMaxCharacters;
            return {reader.read(source.main, source.folder.value_or(source.main.parent_path())), std::nullopt};
        }
        case Kind::markdown:
            return {CheckCore::MarkdownReader().read(CheckCore::TextFile::utf8(source.main), name), std::nullopt};
        case Kind::word: {
            const std::string bytes = CheckCore::TextFile::bytes(source.main, CheckCore::DocxReader::maxFileBytes);
            return {CheckCore::DocxReader().read(bytes, name), std::nullopt};
        }
        case Kind::pdf: {
            // The PDF library would wait on a pipe or a device: only regular
            // files are opened.
            std::error_code error;
            if (!fs::is_regular_file(source.main, error))
                throw QuorlatSupport::Error<CheckCore::TextFile::Failure>(CheckCore::TextFile::Failure::notRegularFile,
                                                                          "not a regular file");
            CheckCore::PDFManuscript::Result result =
                CheckCore::PDFManuscriptReader::read(source.main.string(), ManuscriptLoader::pdfMaxPages);
            CheckCore::Manuscript manuscript = result.manuscript;
            return {std::move(manuscript), std::move(result)};
        }
    }
    throw QuorlatSupport::Error<ManuscriptLoader::Failure>(ManuscriptLoader::Failure::unreadable, "unknown kind");
}

[[noreturn]] void fail(ManuscriptLoader::Failure failure, const ManuscriptSource&, const std::string& why) {
    throw QuorlatSupport::Error<ManuscriptLoader::Failure>(failure, why);
}

}  // namespace

LoadedManuscript ManuscriptLoader::load(const ManuscriptSource& source) {
    // Bibliographies are read in order with one macro table, so that a file
    // of journal abbreviations serves the files after it.
    std::vector<CheckCore::BibTeXReader::Entry> entries;
    std::vector<CheckCore::Reference> references;
    CheckCore::BibTeXReader::Macros macros = CheckCore::BibTeXReader::standardMacros();
    for (const fs::path& bib : source.bibs) {
        std::string text;
        try {
            text = CheckCore::TextFile::utf8OrLatin1(bib);
        } catch (const std::exception&) {
            continue;
        }
        for (CheckCore::BibTeXReader::Entry& entry : CheckCore::BibTeXReader::entries(text, macros)) {
            references.push_back(CheckCore::BibTeXReader::reference(entry));
            entries.push_back(std::move(entry));
        }
    }

    ReadManuscript read;
    try {
        read = readMain(source);
    } catch (const QuorlatSupport::Error<CheckCore::PDFManuscriptLines::Failure>& error) {
        switch (error.failure()) {
            case CheckCore::PDFManuscriptLines::Failure::encrypted: fail(Failure::pdfEncrypted, source, error.what());
            case CheckCore::PDFManuscriptLines::Failure::noTextLayer: fail(Failure::pdfNoText, source, error.what());
            case CheckCore::PDFManuscriptLines::Failure::cannotOpen: break;
        }
        fail(Failure::unreadable, source, error.what());
    } catch (const std::exception& error) {
        fail(Failure::unreadable, source, error.what());
    }

    LoadedManuscript loaded;
    loaded.source = source;
    switch (source.kind) {
        case Kind::latex:
        case Kind::markdown:
            if (!entries.empty()) loaded.health = CheckCore::HealthBridge::input(entries, &read.manuscript);
            break;
        case Kind::word: loaded.health = CheckCore::HealthBridge::input(read.manuscript); break;
        case Kind::pdf:
            if (!read.pdf->references.empty())
                loaded.health = ReferenceHealth::HealthInput{read.pdf->references, std::nullopt, std::nullopt};
            break;
    }
    loaded.language = ManuscriptLanguage::detect(read.manuscript.claims);
    loaded.warnings = read.manuscript.warnings;
    loaded.manuscript = std::move(read.manuscript);
    loaded.bibReferences = std::move(references);
    loaded.pdf = std::move(read.pdf);
    return loaded;
}

std::unordered_map<std::string, CheckCore::Reference> LoadedManuscript::referencesByKey() const {
    std::unordered_map<std::string, CheckCore::Reference> byKey;
    for (const CheckCore::Reference& reference : bibReferences) byKey.try_emplace(reference.key, reference);
    for (const CheckCore::Claim& claim : manuscript.claims)
        for (const CheckCore::CitedWork& work : claim.works)
            if (work.embedded) byKey.try_emplace(work.key, *work.embedded);
    return byKey;
}

fs::path ManuscriptLoader::resourcesFolder() { return QUORLAT_CHECK_RESOURCES; }

ManuscriptSource ManuscriptLoader::sampleSource() { return sampleSource(resourcesFolder()); }

ManuscriptSource ManuscriptLoader::sampleSource(const fs::path& resources) {
    const fs::path samples = resources / "samples";
    std::error_code error;
    if (!fs::is_directory(samples, error))
        throw QuorlatSupport::Error<Failure>(Failure::unreadable,
                                             "the sample manuscript is missing: " + samples.string());
    const fs::path manuscript = samples / "manuscript";
    return ManuscriptSource{Kind::latex, manuscript / "main.tex", {manuscript / "references.bib"}, samples};
}

const char* caseName(ManuscriptLoader::Failure failure) noexcept {
    switch (failure) {
        case ManuscriptLoader::Failure::unreadable: return "unreadable";
        case ManuscriptLoader::Failure::pdfEncrypted: return "pdfEncrypted";
        case ManuscriptLoader::Failure::pdfNoText: return "pdfNoText";
    }
    return "unknown";
}

}  // namespace QuorlatCheck
