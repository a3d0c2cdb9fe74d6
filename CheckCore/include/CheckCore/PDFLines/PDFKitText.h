#pragma once
// Reading a PDF file's text layer: the positioned lines of its first pages,
// a probe of its first two pages for the folder index, and the paper text
// of typed paragraphs. Reads through the project's PDF library (MuPDF), with
// lines put into reading order page by page. Paper texts made here carry the
// source `pdfkit`, the stored value for a PDF's own text layer.
// Nothing throws: failures are the unreadable reasons "cannot_open",
// "encrypted" and "took_too_long" (and "no_text_layer" from the paragraph
// pipeline).
//
// Reading one file has a time budget (the library's default unless the
// caller gives one). A document that uses it up is unreadable with
// "took_too_long", whatever pages it gave before: no pages, its page count
// kept, as for a locked one.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "CheckCore/PDF/PDFDocument.h"
#include "CheckCore/PDFLines/LaidOutPages.h"
#include "CheckCore/PDFLines/PDFFolderIndex.h"
#include "CheckCore/PDFLines/PDFLines.h"
#include "CheckCore/Records/PaperText.h"

namespace CheckCore {

struct PDFKitText {
    PDFKitText() = delete;

    // The reason given to a document that took longer than its time budget.
    static constexpr const char* tookTooLong = "took_too_long";

    static PDFLines lines(const std::string& path, std::int64_t maxPages, bool withRuns,
                          std::chrono::milliseconds timeBudget = PDF::Document::defaultTimeBudget);
    // An open document (the budget is the one it was opened with); for a
    // locked one the result has no pages.
    static PDFLines lines(const PDF::Document& document, std::int64_t maxPages, bool withRuns);

    // Nothing when the file cannot be opened, is locked or took too long.
    // With a store, the pages laid out for a probe that succeeds are kept
    // there under the path for a later paperText().
    static std::optional<PDFFolderIndex::Probe> probe(
        const std::string& path, std::chrono::milliseconds timeBudget = PDF::Document::defaultTimeBudget,
        LaidOutPages* keep = nullptr);

    static PaperText paperText(const std::string& path, std::int64_t maxPages, bool withRuns,
                               std::chrono::milliseconds timeBudget = PDF::Document::defaultTimeBudget);
    static PaperText paperText(const PDF::Document& document, std::int64_t maxPages, bool withRuns);
    static PaperText paperText(const std::string& path, std::int64_t maxPages, const LaidOutPages::Pages& laidOut,
                               std::chrono::milliseconds timeBudget = PDF::Document::defaultTimeBudget);
    // The paper text from lines without runs, taking the first pages from
    // `laidOut` (pages the probe laid out for this document) and laying out
    // only the others; the same text as paperText(document, maxPages, false).
    static PaperText paperText(const PDF::Document& document, std::int64_t maxPages,
                               const LaidOutPages::Pages& laidOut);
};

}  // namespace CheckCore
