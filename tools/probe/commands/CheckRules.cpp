// check-rules MANUSCRIPT [--papers DIR]... [--texts DIR] [--bib FILE...]:
// checks every claim of a LaTeX (.tex) or Markdown (.md) manuscript by the
// rules against the cited papers' texts and prints one JSON line per claim:
// {"claim", "references", "candidates", "judgment", "seconds"}.
//
// Texts come first from the structured paper texts in the --texts folder,
// then from the PDFs of each --papers folder in the order given (a
// reference's PDF is found by its file field, DOI, key or title).
//
// A cited paper's text is the file "<name>.ast.json" in DIR, where name is
// the reference's file name without its extension (when the bibliography
// names a file), else its cite key. A file that does not decode gives an
// unreadable text ("no_reader"); names that would lead out of DIR are not
// followed.
#include <filesystem>

#include "../Probe.h"
#include "CheckCore/Checker/Checker.h"
#include "CheckCore/PDFLines/FolderTextProvider.h"
#include "CheckCore/PDFLines/PDFKitText.h"
#include "CheckCore/PaperSources/BoundedFile.h"
#include "CheckCore/PaperSources/QuorlatAST.h"
#include "CheckCore/Readers/BibTeXReader.h"
#include "CheckCore/Readers/LaTeXReader.h"
#include "CheckCore/Readers/MarkdownReader.h"
#include "CheckCore/Retrieval/RuleJudge.h"
#include "CheckCore/Text/FilePaths.h"
#include "ReferenceHealth/Support/Unicode.h"

namespace {

namespace fs = std::filesystem;
using namespace CheckCore;

class StructuredTextFolder : public PaperTextProvider {
public:
    explicit StructuredTextFolder(fs::path folder) : folder_(std::move(folder)) {}

    std::optional<PaperText> text(const Reference& reference) override {
        std::vector<std::string> names;
        if (reference.file) names.push_back(fs::path(*reference.file).stem().string());
        names.push_back(reference.key);
        for (const std::string& name : names) {
            if (!isPlainName(name)) continue;
            const fs::path file = folder_ / (name + std::string(QuorlatAST::fileSuffix));
            if (!FilePaths::isInside(file, folder_)) continue;
            auto bytes = BoundedFile::read(file, QuorlatAST::maxFileBytes);
            if (!bytes) continue;
            try {
                return QuorlatAST::paperText(*bytes);
            } catch (const std::exception&) {
                PaperText unusable;
                unusable.unreadable = "no_reader";
                return unusable;
            }
        }
        return std::nullopt;
    }

private:
    // A single file name: no separator, no parent or current folder.
    static bool isPlainName(const std::string& name) {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
               name.find('\0') == std::string::npos;
    }

    fs::path folder_;
};

// The first source that has a text for the reference answers.
class FirstOfProviders : public PaperTextProvider {
public:
    explicit FirstOfProviders(std::vector<std::shared_ptr<PaperTextProvider>> providers)
        : providers_(std::move(providers)) {}

    std::optional<PaperText> text(const Reference& reference) override {
        for (const auto& provider : providers_)
            if (auto text = provider->text(reference)) return text;
        return std::nullopt;
    }

private:
    std::vector<std::shared_ptr<PaperTextProvider>> providers_;
};

Manuscript readManuscript(const fs::path& path) {
    const std::string extension = Support::lowercased(path.extension().string());
    if (extension == ".tex" || extension == ".ltx") return LaTeXReader{}.read(path);
    if (extension == ".md" || extension == ".markdown") return MarkdownReader{}.read(path);
    throw Probe::UsageError("unsupported manuscript kind: " + path.filename().string());
}

Probe::Command checkRules(
    "check-rules", "check-rules MANUSCRIPT [--papers DIR]... [--texts DIR] [--bib FILE...]",
    [](const Probe::Args& args) {
        std::optional<std::string> manuscriptPath;
        std::optional<std::string> textsFolder;
        std::vector<std::string> paperFolders;
        std::vector<std::string> bibFiles;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--texts" && i + 1 < args.size()) {
                textsFolder = args[++i];
            } else if (args[i] == "--bib") {
                while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) bibFiles.push_back(args[++i]);
            } else if (args[i] == "--papers" && i + 1 < args.size()) {
                paperFolders.push_back(args[++i]);
            } else if (!manuscriptPath && args[i].rfind("--", 0) != 0) {
                manuscriptPath = args[i];
            } else {
                throw Probe::UsageError("unexpected argument " + args[i]);
            }
        }
        if (!manuscriptPath || (!textsFolder && paperFolders.empty()))
            throw Probe::UsageError("expected MANUSCRIPT and --papers DIR or --texts DIR");

        const Manuscript manuscript = readManuscript(*manuscriptPath);
        // One macro table for all bibliography files, read in order.
        BibTeXReader::Macros macros = BibTeXReader::standardMacros();
        std::vector<Reference> bibliography;
        for (const std::string& file : bibFiles) {
            auto refs = BibTeXReader::references(Probe::readFile(file), macros);
            bibliography.insert(bibliography.end(), refs.begin(), refs.end());
        }

        std::vector<std::shared_ptr<PaperTextProvider>> providers;
        if (textsFolder) providers.push_back(std::make_shared<StructuredTextFolder>(*textsFolder));
        const std::optional<fs::path> bibFolder =
            bibFiles.empty() ? std::nullopt : std::optional<fs::path>(fs::absolute(bibFiles.front()).parent_path());
        const fs::path projectRoot = fs::absolute(*manuscriptPath).parent_path();
        for (const std::string& folder : paperFolders) {
            PDFFolderIndex index(fs::absolute(folder),
                                 [](const fs::path& pdf) { return PDFKitText::probe(pdf.string()); });
            providers.push_back(std::make_shared<FolderTextProvider>(std::move(index), bibFolder, projectRoot,
                                                                     std::nullopt, true));
        }
        const Checker checker(LibraryIndex(bibliography, {}), std::make_shared<FirstOfProviders>(std::move(providers)),
                              std::make_shared<RuleJudge>(0.62, 0.4, true, true), 5, std::nullopt, false);
        Checker::IndexCache cache;
        for (const Claim& claim : manuscript.claims) {
            const Checker::Prepared prepared = checker.prepare(claim, cache);
            const CheckResult result = checker.check(prepared, *checker.judge, std::nullopt, CheckResult::Stage::rules);
            Support::Json line = Support::Json::object();
            line["claim"] = result.claim.toJSON();
            line["references"] = Support::Json::array();
            for (const auto& r : result.references) line["references"].push_back(r.toJSON());
            line["candidates"] = Support::Json::array();
            for (const auto& c : result.candidates) line["candidates"].push_back(c.toJSON());
            line["judgment"] = result.judgment.toJSON();
            line["seconds"] = Support::finiteNumber(result.seconds, "seconds");
            Probe::printJson(line);
        }
        return 0;
    });

}  // namespace
