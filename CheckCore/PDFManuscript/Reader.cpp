// Opening a PDF manuscript: its body paragraphs from the paper-text
// pipeline, its reference list from the splitter, then the parse.
#include <filesystem>

#include "CheckCore/PDFLines/PDFKitText.h"
#include "CheckCore/PDFLines/PDFLineText.h"
#include "CheckCore/PDFManuscript/PDFManuscript.h"
#include "ReferenceHealth/ReferenceSplitter/ReferenceSplitter.h"

namespace CheckCore {

namespace {

using Failure = PDFManuscriptLines::Failure;

std::string failureText(Failure failure) {
    switch (failure) {
        case Failure::cannotOpen: return "the file does not open as a PDF document";
        case Failure::encrypted: return "the PDF is password protected";
        case Failure::noTextLayer: return "the PDF has no usable text layer";
    }
    return "unreadable PDF";
}

[[noreturn]] void fail(Failure failure) { throw QuorlatSupport::Error<Failure>(failure, failureText(failure)); }

}  // namespace

PDFManuscript::Result PDFManuscriptLines::read(const PDFLines& lines, const std::string& name, std::int64_t maxPages,
                                               PaperText::Source source) {
    if (lines.unreadable) {
        if (*lines.unreadable == "encrypted") fail(Failure::encrypted);
        if (*lines.unreadable == "no_text_layer") fail(Failure::noTextLayer);
        fail(Failure::cannotOpen);
    }
    const PaperText text = PDFLineText::paperText(lines, source, maxPages, true);
    if (text.unreadable) fail(Failure::noTextLayer);
    auto [fragments, pages] = PDFLineText::fragments(lines, maxPages);
    ReferenceHealth::ReferenceSplitter::Result split = ReferenceHealth::ReferenceSplitter::references(fragments, pages);
    return PDFManuscript::parse(name, text.paragraphs, split.items);
}

PDFManuscript::Result PDFManuscriptReader::read(const std::string& path, std::int64_t maxPages) {
    // One walk over the text layer gives both the paragraphs and the
    // fragments of the reference list.
    const PDFLines lines = PDFKitText::lines(path, maxPages, true);
    return PDFManuscriptLines::read(lines, std::filesystem::path(path).filename().string(), maxPages,
                                    PaperText::Source::pdfkit);
}

}  // namespace CheckCore
