#include "CheckInputs.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

#include "CheckCore/PDFLines/FolderTextProvider.h"
#include "CheckCore/PDFLines/PDFKitText.h"
#include "CheckCore/PaperSources/BoundedFile.h"
#include "CheckCore/PaperSources/QuorlatAST.h"
#include "CheckCore/Readers/DocxReader.h"
#include "CheckCore/Readers/LaTeXReader.h"
#include "CheckCore/Readers/MarkdownReader.h"
#include "CheckCore/Readers/TextFile.h"
#include "CheckCore/Text/FilePaths.h"
#include "QuorlatSupport/Regex.h"
#include "QuorlatSupport/Unicode.h"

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

// The reason a read failed, from a failure's message "<path>: <reason>"
// (the path as the reader saw it, which may be absolute).
std::string reasonOf(const std::string& message) {
    const std::size_t colon = message.rfind(": ");
    return colon == std::string::npos ? message : message.substr(colon + 2);
}

// A failure to read a file the user gave, as a sentence that says what is
// wrong and what to do.
InputError plainFailure(const QuorlatSupport::Error<TextFile::Failure>& e, const std::string& path,
                        const std::string& kind) {
    switch (e.failure()) {
        case TextFile::Failure::cannotOpen:
            return InputError(path + ": cannot be read (" + reasonOf(e.what()) +
                              "); check the name and that you may read the file");
        case TextFile::Failure::notRegularFile:
            return InputError(path + ": not a regular file; give the " + kind + " itself");
        case TextFile::Failure::tooLarge:
            return InputError(path + ": too large to read (" + reasonOf(e.what()) + "); check that it is the " + kind);
        case TextFile::Failure::notUTF8:
            return InputError(path + ": not UTF-8 text (save it as UTF-8; Latin-1 files are not read)");
    }
    return InputError(path + ": " + e.what());
}

// A LaTeX text with every line's comment removed, as the LaTeX reader
// removes them ("%" after an even number of backslashes, outside "\verb");
// lines end at LF or CR LF.
std::string withoutComments(std::string_view text) {
    const Characters chars(text);
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (start <= chars.size()) {
        std::size_t end = start;
        while (end < chars.size() && !chars.is(end, U'\n') && chars[end] != U"\r\n") ++end;
        out += chars.utf8(start, LaTeXReader::stripComment(chars, start, end));
        out.push_back('\n');
        start = end + 1;
    }
    return out;
}

// The names of every match's first group, split at commas and trimmed of
// spaces and tabs, empty pieces dropped.
void appendNames(const QuorlatSupport::Regex& pattern, const icu::UnicodeString& text,
                 std::vector<std::string>& names) {
    auto matcher = pattern.matcher(text);
    if (!matcher) return;
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const std::string group = QuorlatSupport::toUTF8(matcher->group(1, status));
        if (U_FAILURE(status)) return;
        std::size_t start = 0;
        while (start <= group.size()) {
            std::size_t end = group.find(',', start);
            if (end == std::string::npos) end = group.size();
            std::string name(QuorlatSupport::trimmingSpacesAndTabs(std::string_view(group).substr(start, end - start)));
            if (!name.empty()) names.push_back(std::move(name));
            start = end + 1;
        }
    }
}

}  // namespace

NamedBibliographies namedBibliographies(const Manuscript& manuscript, const fs::path& mainFile) {
    static const QuorlatSupport::Regex bibliographyCommand("\\\\bibliography\\s*\\{([^}]*)\\}");
    static const QuorlatSupport::Regex resourceCommand("\\\\addbibresource(?:\\[[^\\]]*\\])?\\s*\\{([^}]*)\\}");
    NamedBibliographies out;
    if (manuscript.format != Manuscript::Format::latex) return out;
    // Paths stay as relative as the main file's, for showing them.
    const fs::path folder = mainFile.has_parent_path() ? mainFile.parent_path() : fs::path(".");

    // The texts of the files the reader read, main file first; a file that
    // cannot be read again names nothing.
    std::vector<icu::UnicodeString> texts;
    for (const std::string& name : manuscript.files) {
        const fs::path file = folder / name;
        if (!FilePaths::isInside(file, folder)) continue;
        try {
            texts.push_back(QuorlatSupport::toUnicode(withoutComments(TextFile::utf8(file))));
        } catch (const QuorlatSupport::FailureBase&) {
        }
    }
    std::vector<std::string> names;
    for (const QuorlatSupport::Regex* pattern : {&bibliographyCommand, &resourceCommand})
        for (const icu::UnicodeString& text : texts) appendNames(*pattern, text, names);

    std::set<std::string> kept;
    for (std::string name : names) {
        const std::string written = name;
        if (!QuorlatSupport::lowercased(name).ends_with(".bib")) name += ".bib";
        while (!name.empty() && name.front() == '/') name.erase(0, 1);  // relative to the folder, always
        const fs::path file = (folder / name).lexically_normal();
        std::error_code ec;
        if (name.empty() || !fs::is_regular_file(file, ec) || !FilePaths::isInside(file, folder)) {
            if (std::find(out.missing.begin(), out.missing.end(), written) == out.missing.end())
                out.missing.push_back(written);
            continue;
        }
        if (kept.insert(file.string()).second) out.files.push_back(file.string());
    }
    return out;
}

Manuscript readManuscript(const fs::path& path) {
    const std::string extension = QuorlatSupport::lowercased(path.extension().string());
    if (extension == ".tex" || extension == ".ltx") return LaTeXReader{}.read(path);
    if (extension == ".md" || extension == ".markdown") return MarkdownReader{}.read(path);
    if (extension == ".docx") return DocxReader{}.read(path);
    throw UsageError("unsupported manuscript kind: " + path.filename().string());
}

std::vector<BibTeXReader::Entry> readBibliography(const std::vector<std::string>& files,
                                                  std::vector<std::string>* warnings) {
    BibTeXReader::Macros macros = BibTeXReader::standardMacros();
    std::vector<BibTeXReader::Entry> all;
    std::vector<std::string> ignored;
    for (const std::string& file : files) {
        auto some = BibTeXReader::entries(TextFile::utf8OrLatin1(file), macros, fs::path(file).filename().string(),
                                          warnings ? *warnings : ignored);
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

QuorlatSupport::Json resultJSON(const CheckResult& result) {
    QuorlatSupport::Json out = QuorlatSupport::Json::object();
    out["claim"] = result.claim.toJSON();
    out["references"] = QuorlatSupport::jsonArray(result.references);
    out["candidates"] = QuorlatSupport::jsonArray(result.candidates);
    out["judgment"] = result.judgment.toJSON();
    out["seconds"] = QuorlatSupport::finiteNumber(result.seconds, "seconds");
    return out;
}

CheckInputs CheckInputs::parse(const Args& args, bool papersRequired) {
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
    if (!haveManuscript) throw UsageError("expected MANUSCRIPT");
    if (papersRequired && !in.textsFolder && in.paperFolders.empty())
        throw UsageError("expected MANUSCRIPT and --papers DIR or --texts DIR");
    return in;
}

Manuscript CheckInputs::manuscript() const {
    std::error_code ec;
    if (fs::is_directory(manuscriptPath, ec))
        throw InputError(manuscriptPath + ": a folder: give the main .tex, .md or .docx file");
    try {
        return readManuscript(manuscriptPath);
    } catch (const QuorlatSupport::Error<TextFile::Failure>& e) {
        throw plainFailure(e, manuscriptPath, "manuscript file");
    } catch (const QuorlatSupport::Error<LaTeXReader::Failure>& e) {
        throw InputError(manuscriptPath + ": too large to check (" + reasonOf(e.what()) +
                         "); check a part of it on its own");
    }
}

CheckInputs::Bibliography CheckInputs::bibliography(const Manuscript& manuscript) const {
    Bibliography out;
    if (!bibFiles.empty()) {
        out.source = Bibliography::Source::arguments;
        out.files = bibFiles;
        return out;
    }
    NamedBibliographies named = namedBibliographies(manuscript, manuscriptPath);
    out.files = std::move(named.files);
    out.missing = std::move(named.missing);
    out.source = out.files.empty() ? Bibliography::Source::none : Bibliography::Source::manuscript;
    return out;
}

std::vector<BibTeXReader::Entry> CheckInputs::entries(const std::vector<std::string>& files,
                                                      std::vector<std::string>* warnings) {
    for (const std::string& file : files) {
        std::error_code ec;
        if (fs::is_directory(file, ec)) throw InputError(file + ": a folder: give the .bib file");
    }
    try {
        return readBibliography(files, warnings);
    } catch (const QuorlatSupport::Error<TextFile::Failure>& e) {
        // The message begins with the file that failed.
        for (const std::string& file : files)
            if (std::string(e.what()).rfind(file + ": ", 0) == 0) throw plainFailure(e, file, "bibliography file");
        throw InputError(std::string(e.what()));
    }
}

std::shared_ptr<PaperTextProvider> CheckInputs::texts(const std::vector<std::string>& bibliographyFiles) const {
    std::vector<std::shared_ptr<PaperTextProvider>> providers;
    std::error_code ec;
    if (textsFolder) {
        if (!fs::is_directory(*textsFolder, ec))
            throw InputError(*textsFolder + ": no such folder (--texts names a folder of .ast.json paper texts)");
        providers.push_back(std::make_shared<StructuredTextFolder>(*textsFolder));
    }
    const std::optional<fs::path> bibFolder =
        bibliographyFiles.empty() ? std::nullopt
                                  : std::optional<fs::path>(fs::absolute(bibliographyFiles.front()).parent_path());
    const fs::path projectRoot = fs::absolute(manuscriptPath).parent_path();
    for (const std::string& given : paperFolders) {
        // The probe's laid-out pages serve the later read of a cited file.
        auto laidOut = std::make_shared<LaidOutPages>();
        const auto probe = [&laidOut](const fs::path& pdf) {
            return PDFKitText::probe(pdf.string(), PDF::Document::defaultTimeBudget, laidOut.get());
        };
        const fs::path path = fs::absolute(given);
        std::optional<PDFFolderIndex> index;
        if (fs::is_directory(path, ec)) {
            index.emplace(path, probe);
        } else if (fs::is_regular_file(path, ec) && QuorlatSupport::lowercased(path.extension().string()) == ".pdf") {
            // One PDF: the index of a folder that holds just that file.
            std::map<fs::path, PDFFolderIndex::Probe> probes;
            if (auto p = probe(path)) probes.emplace(path, std::move(*p));
            index.emplace(path.parent_path(), std::vector<fs::path>{path}, std::move(probes));
        } else if (fs::exists(path, ec)) {
            throw InputError(given +
                             ": not a folder or a PDF file (--papers names the folder of the cited "
                             "papers' PDFs, or one PDF)");
        } else {
            throw InputError(given +
                             ": no such folder (--papers names the folder of the cited papers' PDFs, or "
                             "one PDF)");
        }
        providers.push_back(std::make_shared<FolderTextProvider>(std::move(*index), bibFolder, projectRoot,
                                                                 std::nullopt, true, laidOut));
    }
    return std::make_shared<FirstOfProviders>(std::move(providers));
}

}  // namespace Probe
