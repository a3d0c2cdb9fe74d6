#include "CheckCore/PDFLines/FolderTextProvider.h"

#include <chrono>
#include <exception>

#include "CheckCore/PDFLines/PDFKitText.h"
#include "CheckCore/PaperSources/BoundedFile.h"
#include "CheckCore/PaperSources/QuorlatAST.h"
#include "CheckCore/Text/FilePaths.h"

namespace CheckCore {

namespace fs = std::filesystem;

FolderTextProvider::FolderTextProvider(PDFFolderIndex index, std::optional<fs::path> bib, std::optional<fs::path> root,
                                       std::optional<fs::path> astFolder, bool fallback,
                                       std::shared_ptr<LaidOutPages> pages)
    : pdfs(std::move(index)),
      bibFolder(std::move(bib)),
      projectRoot(std::move(root)),
      quorlatASTFolder(std::move(astFolder)),
      fallsBackToPDFKit(fallback),
      laidOut(std::move(pages)) {}

std::optional<fs::path> FolderTextProvider::pdfURL(const Reference& reference) const {
    return pdfs.url(reference, bibFolder, projectRoot);
}

std::map<fs::path, double> FolderTextProvider::readSeconds() const {
    std::lock_guard guard(lock_);
    return readSeconds_;
}

std::optional<PaperText> FolderTextProvider::astText(const fs::path& pdf) const {
    if (!quorlatASTFolder) return std::nullopt;
    // Only the last extension goes: "a.b.pdf" pairs with "a.b.ast.json".
    const fs::path file = *quorlatASTFolder / (pdf.stem().string() + std::string(QuorlatAST::fileSuffix));
    // A link in the folder must not lead the read elsewhere.
    if (!FilePaths::isInside(file, *quorlatASTFolder)) return std::nullopt;
    std::optional<std::string> bytes = BoundedFile::read(file, QuorlatAST::maxFileBytes);
    if (!bytes) return std::nullopt;
    try {
        return QuorlatAST::paperText(*bytes);
    } catch (const std::exception&) {
        // A file that does not decode (malformed, newer schema) is passed
        // over in favour of the PDF itself.
        return std::nullopt;
    }
}

PaperText FolderTextProvider::read(const fs::path& pdf) const {
    // The probe's pages are taken whichever source serves, so they are not
    // kept longer than needed.
    const LaidOutPages::Pages pages = laidOut ? laidOut->take(pdf) : LaidOutPages::Pages{};
    if (std::optional<PaperText> text = astText(pdf)) return std::move(*text);
    if (fallsBackToPDFKit) return PDFKitText::paperText(pdf.string(), maxPages, pages);
    PaperText none;
    none.source = PaperText::Source::given;
    none.pageCount = 0;
    none.unreadable = "no_reader";
    return none;
}

std::optional<PaperText> FolderTextProvider::text(const Reference& reference) {
    const std::optional<fs::path> pdf = pdfURL(reference);
    if (!pdf) return std::nullopt;

    {
        std::unique_lock guard(lock_);
        for (;;) {
            if (auto cached = cache_.find(*pdf); cached != cache_.end()) return cached->second;
            if (!reading_.count(*pdf)) break;
            // Another caller is reading this PDF; wait (the wait releases the
            // lock) and take its text from the cache.
            readFinished_.wait(guard);
        }
        reading_.insert(*pdf);
    }

    // Whatever happens during the read, waiting callers are woken; if no
    // text was stored, one of them reads the PDF itself.
    struct Release {
        FolderTextProvider& self;
        const fs::path& pdf;
        ~Release() {
            {
                std::lock_guard guard(self.lock_);
                self.reading_.erase(pdf);
            }
            self.readFinished_.notify_all();
        }
    } release{*this, *pdf};

    const auto start = std::chrono::steady_clock::now();
    PaperText text = read(*pdf);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::lock_guard guard(lock_);
    cache_.insert_or_assign(*pdf, text);
    readSeconds_.insert_or_assign(*pdf, seconds);
    return text;
}

}  // namespace CheckCore
