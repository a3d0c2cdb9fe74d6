// Matching references to a papers folder: biblatex's example bibliography
// (about 100 works) settled and located against the PDFs of TeX Live's
// LaTeX documentation (the first 300 by path, or the PDFs of the folder in
// QUORLAT_BENCH_PDFS), probed once beforehand so that only the matching is
// timed. Most references have no paper there, so every title is tried
// against every file: the worst case of a check's start.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "CheckCore/PDFLines/PDFFolderIndex.h"
#include "CheckCore/PDFLines/PDFKitText.h"
#include "CheckCore/Readers/BibTeXReader.h"

namespace fs = std::filesystem;
using CheckCore::PDFFolderIndex;

namespace {

constexpr std::size_t maxFiles = 300;

const PDFFolderIndex& folder() {
    static const PDFFolderIndex index = [] {
        const char* given = std::getenv("QUORLAT_BENCH_PDFS");
        const fs::path root = given ? given : "/usr/share/doc/texlive-doc/latex";
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
            if (it->path().extension() == ".pdf") files.push_back(it->path());
        std::sort(files.begin(), files.end());
        if (files.size() > maxFiles) files.resize(maxFiles);
        std::map<fs::path, PDFFolderIndex::Probe> probes;
        for (const fs::path& file : files)
            if (auto probe = CheckCore::PDFKitText::probe(file.string())) probes.emplace(file, std::move(*probe));
        return PDFFolderIndex(root, std::move(files), std::move(probes));
    }();
    return index;
}

const std::vector<CheckCore::Reference>& works() {
    static const std::vector<CheckCore::Reference> all = CheckCore::BibTeXReader::referencesOfFile(
        "/usr/share/texlive/texmf-dist/bibtex/bib/biblatex/biblatex/biblatex-examples.bib");
    return all;
}

void BM_SettleAndLocateEveryReference(benchmark::State& state) {
    if (folder().files.empty() || works().empty()) {
        state.SkipWithError("no PDFs or no bibliography (install texlive-latex-extra-doc and texlive-bibtex-extra)");
        return;
    }
    std::size_t found = 0;
    for (auto _ : state) {
        PDFFolderIndex index = folder();
        index.settle(works(), std::nullopt, std::nullopt);
        found = 0;
        for (const CheckCore::Reference& work : works())
            if (index.locate(work, std::nullopt, std::nullopt)) ++found;
        benchmark::DoNotOptimize(found);
    }
    state.counters["files"] = static_cast<double>(folder().files.size());
    state.counters["references"] = static_cast<double>(works().size());
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SettleAndLocateEveryReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
