#pragma once
// Reading a PDF file's text layer: the positioned lines of its first pages,
// a probe of its first two pages for the folder index, and the paper text
// of typed paragraphs. Reads through the project's PDF library (MuPDF), with
// lines put into reading order page by page. Paper texts made here carry the
// source `pdfkit`, the stored value for a PDF's own text layer.
// Nothing throws: failures are the unreadable reasons "cannot_open" and
// "encrypted" (and "no_text_layer" from the paragraph pipeline).

#include <cstdint>
#include <optional>
#include <string>

#include "CheckCore/PDF/PDFDocument.h"
#include "CheckCore/PDFLines/PDFFolderIndex.h"
#include "CheckCore/PDFLines/PDFLines.h"
#include "CheckCore/Records/PaperText.h"

namespace CheckCore {

struct PDFKitText {
    PDFKitText() = delete;

    static PDFLines lines(const std::string& path, std::int64_t maxPages, bool withRuns);
    // An open document; for a locked one the result has no pages.
    static PDFLines lines(const PDF::Document& document, std::int64_t maxPages, bool withRuns);

    // Nothing when the file cannot be opened or is locked.
    static std::optional<PDFFolderIndex::Probe> probe(const std::string& path);

    static PaperText paperText(const std::string& path, std::int64_t maxPages, bool withRuns);
    static PaperText paperText(const PDF::Document& document, std::int64_t maxPages, bool withRuns);
};

}  // namespace CheckCore
