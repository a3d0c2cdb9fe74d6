#pragma once
// The paper texts of one folder of PDF files: a reference's PDF is found
// with the folder index; its text comes from a structured paper-text file
// named after the PDF in a separate folder when one is set and decodes, else
// from the PDF's own text layer when that is allowed. Every answer is cached
// per PDF for the provider's lifetime.
//
// Shared between threads: the cache and the read times sit behind one
// mutex that is held only to look up and to store, never while a file is
// read. A PDF that one caller is reading is not read again by callers that
// ask for it meanwhile: they wait (without the lock) for that read to finish.
//
// Given the store the folder's probe kept its laid-out pages in, a PDF's
// text layer is read with those pages taken from it, so no page of a file
// is laid out twice in a run.

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "CheckCore/PDFLines/LaidOutPages.h"
#include "CheckCore/PDFLines/PDFFolderIndex.h"
#include "CheckCore/PaperSources/PaperTextProvider.h"
#include "CheckCore/Records/PaperText.h"
#include "CheckCore/Records/Reference.h"

namespace CheckCore {

class FolderTextProvider : public PaperTextProvider {
public:
    // At most this many pages of a PDF's own text layer are read.
    static constexpr std::int64_t maxPages = 150;

    FolderTextProvider(PDFFolderIndex pdfs, std::optional<std::filesystem::path> bibFolder,
                       std::optional<std::filesystem::path> projectRoot,
                       std::optional<std::filesystem::path> quorlatASTFolder, bool fallsBackToPDFKit,
                       std::shared_ptr<LaidOutPages> laidOut = nullptr);
    ~FolderTextProvider() override = default;

    FolderTextProvider(const FolderTextProvider&) = delete;
    FolderTextProvider& operator=(const FolderTextProvider&) = delete;

    // Nothing when no PDF of the folder matches the reference; otherwise the
    // PDF's text, read once and then answered from the cache (a text with
    // `unreadable` set is cached and answered too). Never throws for an
    // unreadable file.
    std::optional<PaperText> text(const Reference& reference) override;

    // The reference's PDF as the folder index locates it.
    std::optional<std::filesystem::path> pdfURL(const Reference& reference) const;

    // Seconds the read of each PDF took (a copy, taken under the lock).
    std::map<std::filesystem::path, double> readSeconds() const;

    const PDFFolderIndex pdfs;
    const std::optional<std::filesystem::path> bibFolder;
    const std::optional<std::filesystem::path> projectRoot;
    const std::optional<std::filesystem::path> quorlatASTFolder;
    const bool fallsBackToPDFKit;
    const std::shared_ptr<LaidOutPages> laidOut;  // may be null

protected:
    // Produces the text of one PDF: the structured paper-text file when one
    // serves, else the PDF's text layer when allowed, else "no_reader".
    // Runs without the lock; virtual so tests can watch reads happen.
    virtual PaperText read(const std::filesystem::path& pdf) const;

private:
    std::optional<PaperText> astText(const std::filesystem::path& pdf) const;

    mutable std::mutex lock_;
    std::condition_variable readFinished_;
    std::map<std::filesystem::path, PaperText> cache_;
    std::map<std::filesystem::path, double> readSeconds_;
    std::set<std::filesystem::path> reading_;  // PDFs being read right now
};

}  // namespace CheckCore
