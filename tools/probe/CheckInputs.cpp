/*
 * Turns a probe's command-line arguments into a loaded manuscript, its bibliographies and the
 * sources of cited papers' texts, and tells each read failure as a sentence that names the file.
 * CheckInputs::parse only collects paths. open loads the manuscript and maps each reader's failure
 * type to an InputError. texts needs that loaded manuscript, so open must come first. texts builds
 * one provider for the --texts folder and then one per --papers entry, chained so that the first
 * with a text answers. It fills sources in the same order, and matchedPDFs walks those sources to
 * say which file each cited key would be read from.
 */
#include "CheckInputs.h"

#include <algorithm>
#include <map>
#include <system_error>

#include <unistd.h>

#include "QuorlatSupport/Unicode.h"

namespace Probe {

namespace {

namespace fs = std::filesystem;
using namespace CheckCore;

// Answers a reference with a structured paper text read from one folder, looked up by the
// reference's file stem and then by its key.
class StructuredTextFolder : public PaperTextProvider {
public:
    explicit StructuredTextFolder(fs::path folder) : folder_(std::move(folder)) {}

    std::optional<PaperText> text(const Reference& reference) override {
        // The first of the reference's files that reads.
        for (const fs::path& file : filesFor(reference)) {
            std::optional<std::string> bytes = BoundedFile::read(file, QuorlatAST::maxFileBytes);
            // A candidate whose bounded read gives no bytes is passed over, and the next name is
            // tried.
            if (!bytes) continue;
            // A file that reads but does not parse stops the search. It gives a text marked
            // "no_reader", so a broken stem file hides a usable key file, and FirstOfProviders
            // takes it as an answer.
            try {
                return QuorlatAST::paperText(*bytes);
            } catch (const std::exception&) {
                PaperText unusable;
                unusable.unreadable = "no_reader";
                return unusable;
            }
        }
        // Nothing readable under either name; FirstOfProviders then asks the next provider.
        return std::nullopt;
    }

    // The structured paper text the reference's text is read from, found
    // without reading it.
    std::optional<fs::path> fileFor(const Reference& reference) const {
        // filesFor already dropped missing, oversized and unreadable files, so this names the file
        // text() tries first without opening it.
        const std::vector<fs::path> files = filesFor(reference);
        return files.empty() ? std::nullopt : std::optional<fs::path>(files.front());
    }

private:
    // Of "<file stem>.ast.json" and "<key>.ast.json", in this order, those
    // in the folder that are regular files (after following links) the
    // reader may open and no larger than a structured text may be.
    std::vector<fs::path> filesFor(const Reference& reference) const {
        std::vector<std::string> names;
        // For example, a file "refs/smith2020.pdf" gives the stem "smith2020". If the stem equals
        // the key, the same file is listed twice, which changes nothing because the first entry
        // wins.
        if (reference.file) names.push_back(fs::path(*reference.file).stem().string());
        names.push_back(reference.key);
        std::vector<fs::path> files;
        for (const std::string& name : names) {
            // A name with a separator, or "." or "..", could leave the folder, so it is skipped
            // before any path is built. isInside then checks the joined path as well.
            if (!isPlainName(name)) continue;
            fs::path file = folder_ / (name + std::string(QuorlatAST::fileSuffix));
            if (!FilePaths::isInside(file, folder_)) continue;
            // The error_code overloads turn a missing or unstatable file into a skip rather than
            // an exception.
            std::error_code ec;
            if (!fs::is_regular_file(file, ec)) continue;
            const std::uintmax_t size = fs::file_size(file, ec);
            // When file_size fails it sets ec, so the error is tested before the size is trusted.
            if (ec || size > QuorlatAST::maxFileBytes) continue;
            if (::access(file.c_str(), R_OK) != 0) continue;
            files.push_back(std::move(file));
        }
        return files;
    }

    // A single file name: no separator, no parent or current folder.
    static bool isPlainName(const std::string& name) {
        // A NUL inside the std::string would cut the name short once the path reaches the C file
        // calls.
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

    // Providers are asked in the order given. Any PaperText ends the search, even one marked
    // unreadable.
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
    // The last ": " is used, so "/a/b: c.tex: Permission denied" gives "Permission denied". A
    // message with no ": " is returned whole.
    const std::size_t colon = message.rfind(": ");
    return colon == std::string::npos ? message : message.substr(colon + 2);
}

// A failure to read a file the user gave, as a sentence that says what is
// wrong and what to do.
InputError plainFailure(const QuorlatSupport::Error<TextFile::Failure>& e, const std::string& path,
                        const std::string& kind) {
    // Every enumerator returns inside the switch. The line after it covers a value outside them.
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
        case TextFile::Failure::notText:
            return InputError(path + ": not a text file (it holds binary data); give the " + kind + " itself");
    }
    return InputError(path + ": " + e.what());
}

// What keeps a PDF, manuscript or paper, from being read, as told after
// the file's name.
constexpr const char* notAPDF = "not a PDF file (it does not open as a PDF document)";
constexpr const char* lockedPDF = "the PDF is locked with a password";

// A manuscript its reader refused, as a sentence naming the file: what
// kind of file it is not, or what keeps it from being read.
InputError plainFailure(const QuorlatSupport::Error<PDFManuscriptLines::Failure>& e, const std::string& path) {
    switch (e.failure()) {
        case PDFManuscriptLines::Failure::cannotOpen: return InputError(path + ": " + notAPDF);
        case PDFManuscriptLines::Failure::encrypted:
            return InputError(path + ": " + lockedPDF + "; remove the password and check it again");
        case PDFManuscriptLines::Failure::noTextLayer:
            return InputError(path +
                              ": the PDF has no text layer (it may be a scan); check a PDF with text, or the "
                              "manuscript's source");
    }
    return InputError(path + ": " + e.what());
}

InputError plainFailure(const QuorlatSupport::Error<ZipArchive::Failure>& e, const std::string& path) {
    switch (e.failure()) {
        case ZipArchive::Failure::notZip:
            return InputError(path + ": not a Word document (a .docx file is a zip archive; this file is not one)");
        case ZipArchive::Failure::entryMissing:
            return InputError(path + ": not a Word document (its archive holds no word/document.xml)");
        case ZipArchive::Failure::corrupt:
            return InputError(path + ": a damaged Word document (its archive cannot be read); save it again from Word");
        case ZipArchive::Failure::unsupportedMethod:
            return InputError(path + ": a Word document packed in a way this check does not read (" +
                              reasonOf(e.what()) + "); save it again from Word");
        case ZipArchive::Failure::tooLarge:
            // Whole megabytes, rounded down: a limit of 52,428,800 bytes is told as "50 MB".
            return InputError(path + ": too large to read (a part of the Word document holds more than " +
                              std::to_string(ZipArchive::maxEntrySize / 1'048'576) + " MB)");
    }
    return InputError(path + ": " + e.what());
}

// A packed part that cannot be unpacked. (A part that unpacks to more than
// it declares is the archive's failure, told above as a damaged document.)
InputError plainFailure(const QuorlatSupport::Error<Inflate::Failure>&, const std::string& path) {
    return InputError(path + ": a damaged Word document (a packed part cannot be unpacked); save it again from Word");
}

// Why a PDF given as a paper gives no text, in words.
std::string whyNotReadable(const fs::path& pdf) {
    // The PDF is read again only to learn why it failed. Any other reason, or none at all, is told
    // as not a PDF.
    const std::optional<std::string> reason = PDFKitText::lines(pdf.string(), 0, false).unreadable;
    if (reason == "encrypted") return lockedPDF;
    if (reason == std::string(PDFKitText::tookTooLong)) return "the PDF takes too long to read";
    return notAPDF;
}

}  // namespace

QuorlatCheck::LoadedManuscript openManuscript(const fs::path& path, const std::vector<fs::path>& bibs,
                                              QuorlatCheck::ManuscriptLoader::Options options) {
    const std::optional<QuorlatCheck::ManuscriptSource::Kind> kind = QuorlatCheck::ManuscriptSource::kindOf(path);
    // A path whose kind kindOf cannot tell is refused before any reader opens it.
    if (!kind)
        throw InputError(path.string() +
                         ": not a manuscript this check reads; give a LaTeX (.tex, .ltx), Markdown (.md, .markdown), "
                         "Word (.docx) or PDF (.pdf) file");
    try {
        return QuorlatCheck::ManuscriptLoader::load({*kind, path, bibs, std::nullopt}, options);
    } catch (const QuorlatSupport::Error<QuorlatCheck::ManuscriptLoader::Failure>& e) {
        // When the loader's failure wraps a reader's exception, that inner exception is thrown, so
        // open's handlers see the reader's own failure type. Otherwise the loader's failure
        // propagates unchanged.
        std::rethrow_if_nested(e);
        throw;
    }
}

QuorlatCheck::BibliographyReader::Result readBibliography(const std::vector<std::string>& files) {
    QuorlatCheck::BibliographyReader::Result read =
        QuorlatCheck::BibliographyReader::read(std::vector<fs::path>(files.begin(), files.end()));
    // Only the first unreadable bibliography is raised, as its original exception.
    if (!read.unreadable.empty()) std::rethrow_exception(read.unreadable.front().error);
    return read;
}

QuorlatSupport::Json resultJSON(const CheckResult& result) {
    QuorlatSupport::Json out = QuorlatSupport::Json::object();
    out["claim"] = toJSON(result.claim);
    out["references"] = QuorlatSupport::jsonArray(result.references);
    out["candidates"] = QuorlatSupport::jsonArray(result.candidates);
    out["judgment"] = toJSON(result.judgment);
    out["seconds"] = QuorlatSupport::finiteNumber(result.seconds, "seconds");
    return out;
}

// For example, {"paper.tex", "--bib", "a.bib", "b.bib", "--papers", "pdfs"} gives manuscript
// paper.tex, bibFiles a.bib and b.bib, and paperFolders pdfs. "--bib" takes arguments up to the
// next "--" one, possibly none. A repeated "--texts" keeps the last value.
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

QuorlatCheck::LoadedManuscript CheckInputs::open() const {
    std::error_code ec;
    // A folder is refused before loading, so the message can ask for the main file instead of a
    // reader's failure.
    if (fs::is_directory(manuscriptPath, ec))
        throw InputError(manuscriptPath + ": a folder: give the main .tex, .md, .docx or .pdf file");
    QuorlatCheck::LoadedManuscript loaded;
    try {
        loaded = openManuscript(manuscriptPath, std::vector<fs::path>(bibFiles.begin(), bibFiles.end()),
                                {.bibliographies = QuorlatCheck::ManuscriptLoader::Bibliographies::stated});
    } catch (const QuorlatSupport::Error<TextFile::Failure>& e) {
        throw plainFailure(e, manuscriptPath, "manuscript file");
    } catch (const QuorlatSupport::Error<LaTeXReader::Failure>& e) {
        // Every LaTeXReader failure is told as a manuscript too large to check.
        throw InputError(manuscriptPath + ": too large to check (" + reasonOf(e.what()) +
                         "); check a part of it on its own");
    } catch (const QuorlatSupport::Error<PDFManuscriptLines::Failure>& e) {
        throw plainFailure(e, manuscriptPath);
    } catch (const QuorlatSupport::Error<ZipArchive::Failure>& e) {
        throw plainFailure(e, manuscriptPath);
    } catch (const QuorlatSupport::Error<Inflate::Failure>& e) {
        throw plainFailure(e, manuscriptPath);
    }
    const QuorlatCheck::LoadedManuscript::Bibliography& bibliography = loaded.bibliography;
    // With no unreadable bibliography, the loaded manuscript is returned as is.
    if (bibliography.unreadable.empty()) return loaded;
    // What cannot serve as a bibliography file: a folder given first, else
    // the first file that could not be read.
    for (const fs::path& file : bibliography.files)
        if (fs::is_directory(file, ec)) throw InputError(file.string() + ": a folder: give the .bib file");
    const QuorlatCheck::BibliographyReader::Unreadable& first = bibliography.unreadable.front();
    try {
        // Only a TextFile failure is turned into a sentence. Any other error type leaves open as
        // the original exception.
        std::rethrow_exception(first.error);
    } catch (const QuorlatSupport::Error<TextFile::Failure>& e) {
        throw plainFailure(e, first.file.string(), "bibliography file");
    }
}

std::map<std::string, std::string> CheckInputs::matchedPDFs(const std::vector<PaperFile>& sources,
                                                            const Manuscript& manuscript, const LibraryIndex& library) {
    std::map<std::string, std::string> out;
    for (const Claim& claim : manuscript.claims)
        for (const CitedWork& work : claim.works) {
            // A key cited by several claims is looked up once, and the first source's file stays.
            if (out.count(work.key)) continue;
            // The reference the check asks the sources for.
            const std::optional<Reference> reference = library.reference(work);
            // A cited work the library gives no reference for gets no entry.
            if (!reference) continue;
            for (const PaperFile& source : sources)
                if (std::optional<fs::path> file = source(*reference)) {
                    out.emplace(work.key, file->string());
                    break;
                }
        }
    return out;
}

std::shared_ptr<PaperTextProvider> CheckInputs::texts(const QuorlatCheck::LoadedManuscript& loaded,
                                                      std::vector<PaperFile>* sources,
                                                      std::vector<std::string>* warnings) const {
    std::vector<std::shared_ptr<PaperTextProvider>> providers;
    std::error_code ec;
    if (textsFolder) {
        // A missing --texts folder is an input error, not an empty source.
        if (!fs::is_directory(*textsFolder, ec))
            throw InputError(*textsFolder + ": no such folder (--texts names a folder of .ast.json paper texts)");
        auto structured = std::make_shared<StructuredTextFolder>(*textsFolder);
        // The lambda holds the shared_ptr, so the source keeps the provider alive after providers
        // is moved away.
        if (sources) sources->push_back([structured](const Reference& r) { return structured->fileFor(r); });
        providers.push_back(std::move(structured));
    }
    const std::vector<fs::path>& bibliographyFiles = loaded.bibliography.files;
    // The folder of the first bibliography file, made absolute; without bibliography files there
    // is none.
    const std::optional<fs::path> bibFolder =
        bibliographyFiles.empty() ? std::nullopt
                                  : std::optional<fs::path>(fs::absolute(bibliographyFiles.front()).parent_path());
    const fs::path projectRoot = fs::absolute(manuscriptPath).parent_path();
    // The manuscript's own files are never a cited paper, and the cited
    // works share out each folder's PDFs.
    const ManuscriptFiles manuscriptFiles(loaded.ownFiles());
    const std::vector<Reference> works = loaded.citableReferences();
    for (const std::string& given : paperFolders) {
        // The probe's laid-out pages serve the later read of a cited file.
        auto laidOut = std::make_shared<LaidOutPages>();
        // laidOut is captured by reference, so the probe may be called only while this iteration's
        // laidOut is alive.
        const auto probe = [&laidOut](const fs::path& pdf) {
            return PDFKitText::probe(pdf.string(), PDF::Document::defaultTimeBudget, laidOut.get());
        };
        const fs::path path = fs::absolute(given);
        std::optional<PDFFolderIndex> index;
        if (fs::is_directory(path, ec)) {
            index.emplace(path, probe, manuscriptFiles);
            // An empty folder is not an error. It only warns, and then only when a warnings list
            // was given.
            if (index->files.empty() && warnings)
                warnings->push_back(given + ": no PDF file in this folder, so no cited paper's text comes from it");
        } else if (fs::is_regular_file(path, ec) && QuorlatSupport::lowercased(path.extension().string()) == ".pdf") {
            // One PDF: the index of a folder that holds just that file, or
            // nothing when it is the manuscript itself.
            std::vector<fs::path> files;
            std::map<fs::path, PDFFolderIndex::Probe> probes;
            // A single PDF that is the manuscript itself leaves files empty, so its index holds
            // nothing.
            if (!manuscriptFiles.holds(path)) {
                files.push_back(path);
                // A PDF whose probe fails stays in files but has no probe. The warning says why,
                // using whyNotReadable.
                if (auto p = probe(path))
                    probes.emplace(path, std::move(*p));
                else if (warnings)
                    warnings->push_back(given + ": " + whyNotReadable(path) +
                                        ", so no cited paper's text comes from it");
            }
            index.emplace(path.parent_path(), std::move(files), std::move(probes));
        } else if (fs::exists(path, ec)) {
            throw InputError(given +
                             ": not a folder or a PDF file (--papers names the folder of the cited "
                             "papers' PDFs, or one PDF)");
        } else {
            throw InputError(given +
                             ": no such folder (--papers names the folder of the cited papers' PDFs, or "
                             "one PDF)");
        }
        // Every index, whether from a folder or a single file, is settled against the citable
        // references before it serves texts.
        index->settle(works, bibFolder, projectRoot);
        auto folder = std::make_shared<FolderTextProvider>(std::move(*index), bibFolder, projectRoot, std::nullopt,
                                                           true, laidOut);
        if (sources) sources->push_back([folder](const Reference& r) { return folder->pdfURL(r); });
        providers.push_back(std::move(folder));
    }
    // With neither --texts nor --papers, the chain is empty and answers no reference.
    return std::make_shared<FirstOfProviders>(std::move(providers));
}

}  // namespace Probe
