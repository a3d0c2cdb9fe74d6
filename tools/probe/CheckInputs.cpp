#include "CheckInputs.h"

#include <iterator>

#include "CheckCore/PDFLines/FolderTextProvider.h"
#include "CheckCore/PDFLines/PDFKitText.h"
#include "CheckCore/PaperSources/BoundedFile.h"
#include "CheckCore/PaperSources/QuorlatAST.h"
#include "CheckCore/Readers/LaTeXReader.h"
#include "CheckCore/Readers/MarkdownReader.h"
#include "CheckCore/Readers/TextFile.h"
#include "CheckCore/Text/FilePaths.h"
#include "ReferenceHealth/Support/Unicode.h"

namespace Probe {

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

}  // namespace

Manuscript readManuscript(const fs::path& path) {
    const std::string extension = Support::lowercased(path.extension().string());
    if (extension == ".tex" || extension == ".ltx") return LaTeXReader{}.read(path);
    if (extension == ".md" || extension == ".markdown") return MarkdownReader{}.read(path);
    throw UsageError("unsupported manuscript kind: " + path.filename().string());
}

std::vector<BibTeXReader::Entry> readBibliography(const std::vector<std::string>& files) {
    BibTeXReader::Macros macros = BibTeXReader::standardMacros();
    std::vector<BibTeXReader::Entry> all;
    for (const std::string& file : files) {
        auto some = BibTeXReader::entries(TextFile::utf8OrLatin1(file), macros);
        all.insert(all.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
    }
    return all;
}

std::vector<Reference> referencesOf(const std::vector<BibTeXReader::Entry>& entries) {
    std::vector<Reference> out;
    out.reserve(entries.size());
    for (const auto& entry : entries) out.push_back(BibTeXReader::reference(entry));
    return out;
}

Support::Json resultJSON(const CheckResult& result) {
    Support::Json out = Support::Json::object();
    out["claim"] = result.claim.toJSON();
    out["references"] = Support::jsonArray(result.references);
    out["candidates"] = Support::jsonArray(result.candidates);
    out["judgment"] = result.judgment.toJSON();
    out["seconds"] = Support::finiteNumber(result.seconds, "seconds");
    return out;
}

CheckInputs CheckInputs::parse(const Args& args) {
    CheckInputs in;
    bool haveManuscript = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--texts" && i + 1 < args.size()) {
            in.textsFolder = args[++i];
        } else if (args[i] == "--papers" && i + 1 < args.size()) {
            in.paperFolders.push_back(args[++i]);
        } else if (args[i] == "--bib") {
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) in.bibFiles.push_back(args[++i]);
        } else if (!haveManuscript && args[i].rfind("--", 0) != 0) {
            in.manuscriptPath = args[i];
            haveManuscript = true;
        } else {
            throw UsageError("unexpected argument " + args[i]);
        }
    }
    if (!haveManuscript || (!in.textsFolder && in.paperFolders.empty()))
        throw UsageError("expected MANUSCRIPT and --papers DIR or --texts DIR");
    return in;
}

Manuscript CheckInputs::manuscript() const { return readManuscript(manuscriptPath); }

std::vector<BibTeXReader::Entry> CheckInputs::entries() const { return readBibliography(bibFiles); }

std::shared_ptr<PaperTextProvider> CheckInputs::texts() const {
    std::vector<std::shared_ptr<PaperTextProvider>> providers;
    if (textsFolder) providers.push_back(std::make_shared<StructuredTextFolder>(*textsFolder));
    const std::optional<fs::path> bibFolder =
        bibFiles.empty() ? std::nullopt : std::optional<fs::path>(fs::absolute(bibFiles.front()).parent_path());
    const fs::path projectRoot = fs::absolute(manuscriptPath).parent_path();
    for (const std::string& folder : paperFolders) {
        PDFFolderIndex index(fs::absolute(folder), [](const fs::path& pdf) { return PDFKitText::probe(pdf.string()); });
        providers.push_back(
            std::make_shared<FolderTextProvider>(std::move(index), bibFolder, projectRoot, std::nullopt, true));
    }
    return std::make_shared<FirstOfProviders>(std::move(providers));
}

}  // namespace Probe
