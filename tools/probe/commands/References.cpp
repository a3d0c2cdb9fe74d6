// references FILE.pdf [--max-pages N]: the reference list of a PDF
// manuscript, split into items (heading found, styles, line count, items
// with keys and raw text). Pages default to 150, the limit used for
// manuscripts.
#include <charconv>

#include "../Probe.h"

namespace {

constexpr std::int64_t manuscriptPages = 150;

Probe::Command references("references", "references FILE.pdf [--max-pages N]", [](const Probe::Args& args) {
    std::string path;
    std::int64_t maxPages = manuscriptPages;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--max-pages" && i + 1 < args.size()) {
            const std::string& v = args[++i];
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), maxPages);
            if (ec != std::errc() || end != v.data() + v.size() || maxPages < 0)
                throw Probe::UsageError("--max-pages needs a whole number");
        } else if (!a.empty() && a[0] != '-' && path.empty()) {
            path = a;
        } else {
            throw Probe::UsageError("unexpected argument " + a);
        }
    }
    if (path.empty()) throw Probe::UsageError("expected a PDF file");

    const CheckCore::PDFLines lines = CheckCore::PDFKitText::lines(path, maxPages, false);
    if (lines.unreadable) throw Probe::InputError(path + ": the PDF cannot be read (" + *lines.unreadable + ")");
    const auto [fragments, pages] = CheckCore::PDFLineText::fragments(lines, maxPages);
    Probe::printJson(toJSON(ReferenceHealth::ReferenceSplitter::references(fragments, pages)));
    return 0;
});

}  // namespace
