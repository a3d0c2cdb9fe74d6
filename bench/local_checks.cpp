// The local checks on a large real bibliography: texlive's tugboat.bib
// (about 4,800 entries). Reports the time per entry for growing prefixes of
// the list (1,000 to all entries); the duplicate check should grow linearly
// (its DOI and title passes group by hash, and the raw-text pass only sees
// untitled items, of which this bibliography has none).
//
//   build/bin/bench-local_checks [--benchmark_filter=Duplicates]

#include <benchmark/benchmark.h>

#include <iostream>
#include <set>

#include "CheckCore/Readers/BibTeXReader.h"
#include "CheckCore/Readers/TextFile.h"
#include "ReferenceHealth/Matching/LocalChecks.h"

using namespace ReferenceHealth;

namespace {

const char* const tugboat = "/usr/share/texlive/texmf-dist/bibtex/bib/beebe/tugboat.bib";

const std::vector<ReferenceItem>& allItems() {
    static const std::vector<ReferenceItem> items = [] {
        // The items as the project's BibTeX reader gives them to the checks.
        std::vector<ReferenceItem> out;
        try {
            for (const auto& e : CheckCore::BibTeXReader::entries(CheckCore::TextFile::utf8OrLatin1(tugboat)))
                out.push_back(ReferenceItem::fromBibTeX(e.key, e.fields, e.type));
        } catch (const std::exception&) {
        }
        if (out.empty()) std::cerr << "cannot read " << tugboat << " (texlive-bibtex-extra)\n";
        return out;
    }();
    return items;
}

std::vector<ReferenceItem> prefix(std::int64_t n) {
    const auto& all = allItems();
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(n), all.size());
    return std::vector<ReferenceItem>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
}

void perEntry(benchmark::State& state, std::size_t entries) {
    state.SetComplexityN(static_cast<std::int64_t>(entries));
    state.counters["entries"] = static_cast<double>(entries);
    // Seconds per entry (shown as us/ns by the reporter).
    state.counters["per_entry"] = benchmark::Counter(
        static_cast<double>(entries), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Duplicates(benchmark::State& state) {
    const std::vector<ReferenceItem> items = prefix(state.range(0));
    std::size_t groups = 0;
    for (auto _ : state) {
        const std::vector<Finding> findings = LocalChecks::duplicates(items);
        groups = findings.size();
        benchmark::DoNotOptimize(findings.data());
    }
    perEntry(state, items.size());
    state.counters["groups"] = static_cast<double>(groups);
}

// The same entries as a PDF manuscript's reference list gives them: raw
// printed text only, no title, so every item takes part in the pairwise
// raw-text pass (quadratic in the number of untitled items, as specified).
const std::vector<ReferenceItem>& untitledItems() {
    static const std::vector<ReferenceItem> items = [] {
        std::vector<ReferenceItem> out;
        for (const ReferenceItem& item : allItems()) {
            ReferenceItem raw;
            raw.key = item.key;
            std::string text;
            for (std::size_t i = 0; i < item.authors.size() && i < 3; ++i) text += (i ? ", " : "") + item.authors[i];
            text += ". " + item.title.value_or("") + ". " + item.journal.value_or("");
            if (item.volume) text += " " + *item.volume;
            if (item.year) text += " (" + std::to_string(*item.year) + ")";
            if (item.pages) text += " " + *item.pages;
            raw.raw = text + ".";
            out.push_back(std::move(raw));
        }
        return out;
    }();
    return items;
}

void DuplicatesUntitled(benchmark::State& state) {
    const auto& all = untitledItems();
    const std::vector<ReferenceItem> items(all.begin(),
                                           all.begin() + std::min<std::size_t>(state.range(0), all.size()));
    std::size_t groups = 0;
    for (auto _ : state) {
        const std::vector<Finding> findings = LocalChecks::duplicates(items);
        groups = findings.size();
        benchmark::DoNotOptimize(findings.data());
    }
    perEntry(state, items.size());
    state.counters["groups"] = static_cast<double>(groups);
}

void UndefinedAndUnused(benchmark::State& state) {
    const std::vector<ReferenceItem> items = prefix(state.range(0));
    std::set<std::string> defined, cited;
    for (std::size_t i = 0; i < items.size(); ++i) {
        defined.insert(items[i].key);
        if (i % 3 == 0) cited.insert(items[i].key);
        if (i % 7 == 0) cited.insert(items[i].key + ":missing");
    }
    for (auto _ : state) {
        const LocalChecks::KeyMismatches r = LocalChecks::undefinedAndUnused(cited, defined);
        benchmark::DoNotOptimize(r.unused.data());
    }
    perEntry(state, items.size());
}

void ranges(benchmark::internal::Benchmark* b) {
    for (std::int64_t n : {1000, 2000, 3000, 4000}) b->Arg(n);
    b->Arg(1 << 20);  // all entries
}

}  // namespace

BENCHMARK(Duplicates)->Apply(ranges)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(DuplicatesUntitled)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(UndefinedAndUnused)->Apply(ranges)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
