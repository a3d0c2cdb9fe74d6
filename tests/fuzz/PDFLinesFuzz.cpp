// The PDF reader on one file, as `quorlat-probe pdf-lines FILE.pdf --runs`
// runs it (MuPDF through our PDF library, at most the 150 pages read of a
// cited paper), then the paragraph pipeline over the lines read. Nothing
// here throws; what could not be read is an unreadable reason. A page count
// is never negative and no more pages are read than the limit and the count
// allow.
#include "CheckCore/PDFLines/FolderTextProvider.h"
#include "CheckCore/PDFLines/JSONForms.h"
#include "CheckCore/PDFLines/PDFKitText.h"
#include "CheckCore/PDFLines/PDFLineText.h"
#include "CheckCore/Records/JSONForms.h"
#include "FuzzTarget.h"
#include "QuorlatSupport/Json.h"

namespace {

constexpr std::size_t maxInputBytes = 256 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace CheckCore;
    if (size > maxInputBytes) return -1;
    const std::filesystem::path file = Fuzz::inputFile(data, size, "paper.pdf");
    const std::int64_t maxPages = FolderTextProvider::maxPages;
    const PDFLines lines = PDFKitText::lines(file.string(), maxPages, true);
    Fuzz::require(lines.pageCount >= 0, "a page count is never negative");
    Fuzz::require(static_cast<std::int64_t>(lines.pages.size()) <= std::min(maxPages, lines.pageCount),
                  "no more pages are read than the limit and the count allow");
    QuorlatSupport::dumpJson(toJSON(lines));
    const PaperText text = PDFLineText::paperText(lines, PaperText::Source::pdfkit, maxPages, true);
    QuorlatSupport::dumpJson(toJSON(text));
    return 0;
}
