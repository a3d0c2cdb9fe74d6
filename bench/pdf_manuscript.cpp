// PDF manuscripts: pages per second from extracted lines to claims, markers
// and style, for manuscripts of 10 to 150 pages. The pages are the body
// pages of the biblatex author-year example (texlive-bibtex-extra) repeated,
// followed by its reference list, read once beforehand so that only the
// paragraph pipeline, the splitter and the parse are timed. The cost per
// page should stay flat as the page count grows.

#include <cstdint>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "CheckCore/PDFLines/PDFKitText.h"
#include "CheckCore/PDFManuscript/PDFManuscript.h"

namespace {

const std::filesystem::path example =
    "/usr/share/doc/texlive-doc/latex/biblatex/examples/50-style-authoryear-bibtex.pdf";

// The example's pages up to its reference list, and the list's pages.
const CheckCore::PDFLines& source() {
    static const CheckCore::PDFLines lines = CheckCore::PDFKitText::lines(example.string(), 150, true);
    return lines;
}

CheckCore::PDFLines manuscript(std::int64_t bodyPages) {
    const CheckCore::PDFLines& read = source();
    CheckCore::PDFLines out;
    // Pages 1-3 are running text; page 4 on is the reference list.
    std::int64_t page = 0;
    for (std::int64_t i = 0; i < bodyPages; ++i) {
        CheckCore::PDFLines::Page copy = read.pages[static_cast<std::size_t>(i % 3)];
        copy.page = ++page;
        out.pages.push_back(std::move(copy));
    }
    for (std::size_t i = 3; i < read.pages.size(); ++i) {
        CheckCore::PDFLines::Page copy = read.pages[i];
        copy.page = ++page;
        out.pages.push_back(std::move(copy));
    }
    out.pageCount = page;
    return out;
}

void BM_PDFManuscriptPages(benchmark::State& state) {
    if (source().unreadable || source().pages.size() < 4) {
        state.SkipWithError("the biblatex examples are not installed (texlive-bibtex-extra)");
        return;
    }
    const CheckCore::PDFLines lines = manuscript(state.range(0));
    std::size_t claims = 0;
    for (auto _ : state) {
        auto result =
            CheckCore::PDFManuscriptLines::read(lines, "bench.pdf", 1000, CheckCore::PaperText::Source::pdfkit);
        claims = result.manuscript.claims.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["pages"] = static_cast<double>(lines.pages.size());
    state.counters["claims"] = static_cast<double>(claims);
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(lines.pages.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PDFManuscriptPages)->Arg(10)->Arg(40)->Arg(80)->Arg(150)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
