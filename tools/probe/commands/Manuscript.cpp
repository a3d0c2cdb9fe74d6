// manuscript PATH: the claims and warnings of a LaTeX (.tex), Markdown
// (.md), Word (.docx) or PDF manuscript, as {"claims": [...], "warnings":
// [...]}, read as the application reads it. A PDF manuscript also gives its
// reference items, its citation markers and its dominant citation style
// ("style", null when no marker resolved); --pages N limits the pages read
// (150 by default).
#include <charconv>

#include "../CheckInputs.h"
#include "QuorlatSupport/Unicode.h"

namespace {

QuorlatSupport::Json manuscriptJSON(const QuorlatCheck::LoadedManuscript& loaded) {
    const CheckCore::Manuscript& read = loaded.manuscript;
    if (!loaded.pdf)
        return QuorlatSupport::Json{{"claims", QuorlatSupport::jsonArray(read.claims)}, {"warnings", read.warnings}};
    const CheckCore::PDFManuscript::Result& pdf = *loaded.pdf;
    QuorlatSupport::Json style = pdf.style ? QuorlatSupport::rawValueJSON(*pdf.style) : QuorlatSupport::Json();
    return QuorlatSupport::Json{{"claims", QuorlatSupport::jsonArray(pdf.manuscript.claims)},
                                {"references", QuorlatSupport::jsonArray(pdf.references)},
                                {"markers", QuorlatSupport::jsonArray(pdf.markers)},
                                {"style", style},
                                {"warnings", pdf.manuscript.warnings}};
}

Probe::Command manuscript("manuscript", "manuscript PATH (.tex, .md, .docx or .pdf [--pages N])",
                          [](const Probe::Args& args) {
                              QuorlatCheck::ManuscriptLoader::Options options;
                              if (args.size() == 3 && args[1] == "--pages" &&
                                  QuorlatSupport::lowercased(args[0]).ends_with(".pdf")) {
                                  std::int64_t pages = 0;
                                  auto [end, ec] =
                                      std::from_chars(args[2].data(), args[2].data() + args[2].size(), pages);
                                  if (ec != std::errc{} || end != args[2].data() + args[2].size() || pages < 0)
                                      throw Probe::UsageError("--pages expects a whole number of at least 0");
                                  options.pdfMaxPages = pages;
                              } else if (args.size() != 1) {
                                  throw Probe::UsageError("expected one manuscript path");
                              }
                              // Failures are reported with the reader's case name (for a PDF
                              // cannotOpen, encrypted, noTextLayer) and exit status 1.
                              Probe::printJson(manuscriptJSON(Probe::openManuscript(args[0], {}, options)));
                              return 0;
                          });

}  // namespace
