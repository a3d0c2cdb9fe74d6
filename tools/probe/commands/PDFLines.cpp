// pdf-lines FILE.pdf [--runs] [--max-pages N]: the PDF's lines record.
// paper-text FILE.pdf [--runs] [--max-pages N]: the PDF's paper text.
// paper-text --lines LINES.json [--runs] [--max-pages N]: the paper text of
//   a lines record given as JSON (source "pdfkit").
// Pages default to 150, the limit used for cited papers.
#include <charconv>

#include "../Probe.h"

namespace {

struct Options {
    std::string path;
    bool linesJSON = false;
    bool runs = false;
    std::int64_t maxPages = CheckCore::FolderTextProvider::maxPages;
};

Options parse(const Probe::Args& args, bool allowLines) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--runs") {
            o.runs = true;
        } else if (a == "--max-pages" && i + 1 < args.size()) {
            const std::string& v = args[++i];
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.maxPages);
            if (ec != std::errc() || end != v.data() + v.size() || o.maxPages < 0)
                throw Probe::UsageError("--max-pages needs a whole number");
        } else if (allowLines && a == "--lines" && i + 1 < args.size() && o.path.empty()) {
            o.linesJSON = true;
            o.path = args[++i];
        } else if (!a.empty() && a[0] != '-' && o.path.empty()) {
            o.path = a;
        } else {
            throw Probe::UsageError("unexpected argument " + a);
        }
    }
    if (o.path.empty()) throw Probe::UsageError("expected a PDF file");
    return o;
}

Probe::Command pdfLines("pdf-lines", "pdf-lines FILE.pdf [--runs] [--max-pages N]", [](const Probe::Args& args) {
    Options o = parse(args, false);
    Probe::printJson(toJSON(CheckCore::PDFKitText::lines(o.path, o.maxPages, o.runs)));
    return 0;
});

Probe::Command paperText("paper-text", "paper-text FILE.pdf | --lines LINES.json [--runs] [--max-pages N]",
                         [](const Probe::Args& args) {
                             Options o = parse(args, true);
                             if (o.linesJSON) {
                                 auto lines = CheckCore::PDFLines::fromJSONData(Probe::readFile(o.path));
                                 Probe::printJson(toJSON(CheckCore::PDFLineText::paperText(
                                     lines, CheckCore::PaperText::Source::pdfkit, o.maxPages, o.runs)));
                             } else {
                                 Probe::printJson(toJSON(CheckCore::PDFKitText::paperText(o.path, o.maxPages, o.runs)));
                             }
                             return 0;
                         });

}  // namespace
