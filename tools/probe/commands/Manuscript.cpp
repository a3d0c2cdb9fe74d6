// manuscript PATH: the claims and warnings of a LaTeX (.tex), Markdown
// (.md) or Word (.docx) manuscript, as {"claims": [...], "warnings": [...]}.
// A PDF manuscript also gives its reference items, its citation markers and
// its dominant citation style ("style", null when no marker resolved);
// --pages N limits the pages read (150 by default).
#include <charconv>

#include "../CheckInputs.h"
#include "CheckCore/PDFManuscript/PDFManuscript.h"
#include "QuorlatSupport/Unicode.h"

namespace {

QuorlatSupport::Json pdfManuscript(const std::string& path, std::int64_t maxPages) {
    // Failures are reported with their case name (cannotOpen, encrypted,
    // noTextLayer) and exit status 1.
    const CheckCore::PDFManuscript::Result read = CheckCore::PDFManuscriptReader::read(path, maxPages);
    QuorlatSupport::Json style = read.style ? QuorlatSupport::rawValueJSON(*read.style) : QuorlatSupport::Json();
    return QuorlatSupport::Json{{"claims", QuorlatSupport::jsonArray(read.manuscript.claims)},
                                {"references", QuorlatSupport::jsonArray(read.references)},
                                {"markers", QuorlatSupport::jsonArray(read.markers)},
                                {"style", style},
                                {"warnings", read.manuscript.warnings}};
}

Probe::Command manuscript("manuscript", "manuscript PATH (.tex, .md, .docx or .pdf [--pages N])",
                          [](const Probe::Args& args) {
                              if (args.size() == 3 && args[1] == "--pages" &&
                                  QuorlatSupport::lowercased(args[0]).ends_with(".pdf")) {
                                  std::int64_t pages = 0;
                                  auto [end, ec] =
                                      std::from_chars(args[2].data(), args[2].data() + args[2].size(), pages);
                                  if (ec != std::errc{} || end != args[2].data() + args[2].size() || pages < 0)
                                      throw Probe::UsageError("--pages expects a whole number of at least 0");
                                  Probe::printJson(pdfManuscript(args[0], pages));
                                  return 0;
                              }
                              if (args.size() != 1) throw Probe::UsageError("expected one manuscript path");
                              if (QuorlatSupport::lowercased(args[0]).ends_with(".pdf")) {
                                  Probe::printJson(pdfManuscript(args[0], 150));
                                  return 0;
                              }
                              const CheckCore::Manuscript read = Probe::readManuscript(args[0]);
                              QuorlatSupport::Json claims = QuorlatSupport::jsonArray(read.claims);
                              Probe::printJson(QuorlatSupport::Json{{"claims", claims}, {"warnings", read.warnings}});
                              return 0;
                          });

}  // namespace
