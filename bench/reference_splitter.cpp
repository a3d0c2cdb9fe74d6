// The reference-list splitter: reference lists split per second over real
// PDFs (the biblatex examples of texlive-bibtex-extra, or the PDFs of the
// folder in QUORLAT_BENCH_PDFS), the PDFs read once beforehand so that only
// the splitting is timed; and the geometry steps on one page of 5,000
// fragments (target: well under a second).

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "CheckCore/PDFLines/PDFKitText.h"
#include "CheckCore/PDFLines/PDFLineText.h"
#include "ReferenceHealth/ReferenceSplitter/ReferenceSplitter.h"

using ReferenceHealth::PageSize;
using ReferenceHealth::ReferenceSplitter;
using ReferenceHealth::TextFragment;

namespace {

// One PDF's fragments and page sizes, the two inputs that ReferenceSplitter takes.
struct Document {
    std::vector<TextFragment> fragments;
    std::vector<PageSize> pages;
};

// Built on the first call and kept, so reading and fragmenting the PDFs stays out of every timed
// loop; if the folder cannot be listed or no PDF can be read, the list is empty and the benchmark
// skips.
const std::vector<Document>& documents() {
    static const std::vector<Document> all = [] {
        const char* folder = std::getenv("QUORLAT_BENCH_PDFS");
        const std::filesystem::path root = folder ? folder : "/usr/share/doc/texlive-doc/latex/biblatex/examples";
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(root, error))
            if (entry.path().extension() == ".pdf") files.push_back(entry.path());
        // Directory order is unspecified, so sorting keeps the set and order of documents the same
        // from run to run.
        std::sort(files.begin(), files.end());
        std::vector<Document> out;
        for (const auto& file : files) {
            const CheckCore::PDFLines lines = CheckCore::PDFKitText::lines(file.string(), 150, false);
            // Unreadable PDFs are dropped, not kept as empty documents, so they do not lower
            // refs/list.
            if (lines.unreadable) continue;
            auto [fragments, pages] = CheckCore::PDFLineText::fragments(lines, 150);
            out.push_back(Document{std::move(fragments), std::move(pages)});
        }
        return out;
    }();
    return all;
}

void BM_ReferenceListsOfRealPDFs(benchmark::State& state) {
    const std::vector<Document>& docs = documents();
    if (docs.empty()) {
        state.SkipWithError("no PDFs (install texlive-bibtex-extra or set QUORLAT_BENCH_PDFS)");
        return;
    }
    std::size_t items = 0, fragments = 0;
    // Fragments are counted once before timing, only for the label.
    for (const Document& d : docs) fragments += d.fragments.size();
    for (auto _ : state) {
        for (const Document& d : docs) {
            ReferenceSplitter::Result r = ReferenceSplitter::references(d.fragments, d.pages);
            // Items add up over every iteration, which is why refs/list divides by iterations
            // times documents: for example, 2 iterations over 10 PDFs that yield 400 items give 20
            // per list.
            items += r.items.size();
            benchmark::DoNotOptimize(r);
        }
    }
    // One processed item per reference list split, so the items/s figure reads as lists per
    // second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * docs.size()));
    state.SetLabel(std::to_string(docs.size()) + " PDFs, " + std::to_string(fragments) +
                   " fragments; items/s = lists/s");
    state.counters["refs/list"] = static_cast<double>(items) / static_cast<double>(state.iterations() * docs.size());
}
BENCHMARK(BM_ReferenceListsOfRealPDFs)->Unit(benchmark::kMillisecond);

// One page of 2,500 reference lines, each a label fragment beside its text
// (5,000 fragments), and a page of 5,000 fragments of which none is a label.
std::vector<TextFragment> densePage(bool labels) {
    std::vector<TextFragment> page;
    for (int i = 0; i < 2500; ++i) {
        const double y = 5000 - 2.0 * i;
        if (labels) {
            page.push_back(TextFragment{1, "[" + std::to_string(i + 1) + "]", 50, 62, y, y + 1.5});
        } else {
            // Same count and place of fragments as the labelled page, but the first fragment of
            // each line is plain text, not a label.
            page.push_back(TextFragment{1, "Author", 50, 62, y, y + 1.5});
        }
        page.push_back(TextFragment{1, "Author, A. (2019). A title. Journal 3, 1–10.", 66, 400, y, y + 1.5});
    }
    return page;
}

void BM_LinesOfDensePage(benchmark::State& state) {
    // Arg 1 builds the labelled page and Arg 0 the unlabelled one.
    const std::vector<TextFragment> page = densePage(state.range(0) != 0);
    const std::vector<PageSize> sizes{PageSize{1, 600, 5100}};
    for (auto _ : state) benchmark::DoNotOptimize(ReferenceSplitter::lines(page, sizes));
    state.SetLabel(state.range(0) ? "2,500 labels" : "no labels");
}
BENCHMARK(BM_LinesOfDensePage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ReferencesOfDensePage(benchmark::State& state) {
    std::vector<TextFragment> page = densePage(true);
    // A heading placed above the first line at y 5000, so the page has a reference-list heading
    // before its 2,500 entries.
    page.insert(page.begin(), TextFragment{1, "References", 50, 120, 5010, 5012});
    const std::vector<PageSize> sizes{PageSize{1, 600, 5100}};
    for (auto _ : state) benchmark::DoNotOptimize(ReferenceSplitter::references(page, sizes));
}
BENCHMARK(BM_ReferencesOfDensePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
