// Tokenizer throughput: index terms per second over several megabytes of
// English text, side by side with Xapian's term generator (English stemmer)
// on the same paragraphs, and the ratio of the two. Also the number scanner
// over the same text, and hostile inputs at two sizes to show that their
// cost grows linearly.
//
// The text is gathered from documentation on this machine (the common
// licences and the plain-text files under /usr/share/doc), or read from the
// file named by QUORLAT_BENCH_TEXT. It is split into paragraphs at blank
// lines, as the passage index splits papers.
//
//   build/bin/bench-tokenizer [--benchmark_filter=...]

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#ifdef QUORLAT_HAVE_XAPIAN
#include <xapian.h>
#endif

#include "CheckCore/Text/Numbers.h"
#include "CheckCore/Text/Tokenizer.h"
#include "QuorlatSupport/Unicode.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCorpusBytes = 8u << 20;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool isPlainDocumentation(const fs::path& path) {
    std::string name = path.filename().string();
    std::string ext = path.extension().string();
    return name == "copyright" || name.rfind("README", 0) == 0 || ext == ".txt" || ext == ".md" || ext == ".rst";
}

std::string gatherCorpus() {
    if (const char* file = std::getenv("QUORLAT_BENCH_TEXT")) return readAll(file);
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/share/common-licenses", ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    for (auto it =
             fs::recursive_directory_iterator("/usr/share/doc", fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec) && isPlainDocumentation(it->path())) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    std::string corpus;
    for (const auto& f : files) {
        std::string text = readAll(f);
        if (!QuorlatSupport::isValidUTF8(text)) continue;
        corpus += text;
        corpus += "\n\n";
        if (corpus.size() >= kCorpusBytes) break;
    }
    // Too little documentation on this machine: repeat what there is.
    while (!corpus.empty() && corpus.size() < kCorpusBytes) corpus += corpus.substr(0, kCorpusBytes - corpus.size());
    return corpus;
}

struct Corpus {
    std::string text;
    std::vector<std::string> paragraphs;
    std::size_t ourTerms = 0;
    std::size_t xapianTerms = 0;
};

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus c;
        c.text = gatherCorpus();
        std::size_t start = 0;
        while (start < c.text.size()) {
            std::size_t end = c.text.find("\n\n", start);
            if (end == std::string::npos) end = c.text.size();
            if (end > start) c.paragraphs.push_back(c.text.substr(start, end - start));
            start = end + 2;
        }
        for (const auto& p : c.paragraphs) c.ourTerms += CheckCore::Tokenizer::terms(p).size();
        return c;
    }();
    return c;
}

void setCounters(benchmark::State& state, std::size_t terms) {
    const Corpus& c = corpus();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.text.size()));
    state.counters["terms/s"] = benchmark::Counter(static_cast<double>(terms) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void BM_Terms(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        for (const auto& p : c.paragraphs) {
            auto terms = CheckCore::Tokenizer::terms(p);
            benchmark::DoNotOptimize(terms.data());
        }
    }
    setCounters(state, c.ourTerms);
}
BENCHMARK(BM_Terms)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Words(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        for (const auto& p : c.paragraphs) {
            auto words = CheckCore::Tokenizer::words(p);
            benchmark::DoNotOptimize(words.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.text.size()));
}
BENCHMARK(BM_Words)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Fold(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        for (const auto& p : c.paragraphs) {
            auto folded = CheckCore::Tokenizer::fold(p);
            benchmark::DoNotOptimize(folded.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.text.size()));
}
BENCHMARK(BM_Fold)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_NumberMentions(benchmark::State& state) {
    const Corpus& c = corpus();
    std::size_t mentions = 0;
    for (auto _ : state) {
        mentions = 0;
        for (const auto& p : c.paragraphs) mentions += CheckCore::Numbers::mentions(p).size();
        benchmark::DoNotOptimize(mentions);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.text.size()));
    state.counters["mentions"] = static_cast<double>(mentions);
}
BENCHMARK(BM_NumberMentions)->Unit(benchmark::kMillisecond)->MinTime(1.0);

#ifdef QUORLAT_HAVE_XAPIAN
// Xapian's term generator with the English stemmer, every term stemmed (one
// term per word, as ours), into a fresh document per paragraph; or, since
// Xapian's stemmer does much more than our light suffix stemmer, without
// any stemming.
std::size_t xapianTermCount(const Xapian::Document& doc) {
    std::size_t n = 0;
    for (auto t = doc.termlist_begin(); t != doc.termlist_end(); ++t) n += t.get_wdf();
    return n;
}

template <bool positions, bool stemming = true>
void BM_XapianTermGenerator(benchmark::State& state) {
    const Corpus& c = corpus();
    Xapian::TermGenerator generator;
    if (stemming) {
        generator.set_stemmer(Xapian::Stem("english"));
        generator.set_stemming_strategy(Xapian::TermGenerator::STEM_ALL);
    } else {
        generator.set_stemming_strategy(Xapian::TermGenerator::STEM_NONE);
    }
    std::size_t terms = 0;
    for (const auto& p : c.paragraphs) {
        Xapian::Document doc;
        generator.set_document(doc);
        generator.index_text_without_positions(p);
        terms += xapianTermCount(doc);
    }
    for (auto _ : state) {
        for (const auto& p : c.paragraphs) {
            Xapian::Document doc;
            generator.set_document(doc);
            if (positions)
                generator.index_text(p);
            else
                generator.index_text_without_positions(p);
            benchmark::DoNotOptimize(doc);
        }
    }
    setCounters(state, terms);
}
BENCHMARK_TEMPLATE(BM_XapianTermGenerator, false)
    ->Name("BM_XapianTermGenerator/without_positions")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_XapianTermGenerator, true)
    ->Name("BM_XapianTermGenerator/with_positions")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_XapianTermGenerator, false, false)
    ->Name("BM_XapianTermGenerator/no_stemming")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
#endif

// Hostile inputs at 1 MB and 2 MB: the time per byte should stay flat.
std::string hostile(int kind, std::size_t bytes) {
    std::string s;
    switch (kind) {
        case 0: s.assign(bytes, '-'); break;
        case 1: s.assign(bytes, '7'); break;
        case 2:  // one letter with alternating combining marks (different classes)
            s = "x";
            while (s.size() < bytes) s += "\u0301\u0316";
            break;
        case 3:  // kana with marks that stay
            s = "\u304b";
            while (s.size() < bytes) s += "\u3099\u0316";
            break;
        case 4:  // digit runs with separators and exponents
            while (s.size() < bytes) s += "1,234,567.5e-3 10\u2212999 ";
            break;
    }
    return s;
}

void BM_HostileWords(benchmark::State& state) {
    std::string text = hostile(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)) << 20);
    for (auto _ : state) benchmark::DoNotOptimize(CheckCore::Tokenizer::words(text).size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HostileWords)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}})->Unit(benchmark::kMillisecond);

void BM_HostileNumbers(benchmark::State& state) {
    std::string text = hostile(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)) << 20);
    for (auto _ : state) benchmark::DoNotOptimize(CheckCore::Numbers::mentions(text).size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HostileNumbers)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}})->Unit(benchmark::kMillisecond);

// Keeps the terms/s of each run for the closing comparison.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            auto it = run.counters.find("terms/s");
            if (it != run.counters.end()) {
                rates[run.benchmark_name()] = it->second.value;
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
    std::map<std::string, double> times;  // per pass over the corpus
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const Corpus& c = corpus();
    std::cout << "corpus: " << c.text.size() << " bytes, " << c.paragraphs.size() << " paragraphs, " << c.ourTerms
              << " terms (ours)\n";
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    auto find = [](const std::map<std::string, double>& m, const std::string& prefix) -> double {
        for (const auto& [name, value] : m)
            if (name.rfind(prefix, 0) == 0) return value;
        return 0;
    };
    const std::string oursName = "BM_Terms", without = "BM_XapianTermGenerator/without_positions",
                      with = "BM_XapianTermGenerator/with_positions", unstemmed = "BM_XapianTermGenerator/no_stemming";
    double ours = find(collector.rates, oursName);
    double xapian = find(collector.rates, without), xapianPositions = find(collector.rates, with);
    if (ours > 0 && xapian > 0 && xapianPositions > 0) {
        std::printf("\nterms/s: ours %.4g; Xapian %.4g without positions, %.4g with positions\n", ours, xapian,
                    xapianPositions);
        std::printf("ratio of terms/s, ours / Xapian: %.2f (without positions), %.2f (with positions)\n", ours / xapian,
                    ours / xapianPositions);
        // Xapian keeps stop words, so it emits more terms from the same
        // text; the time for the same text is the like-for-like measure.
        double t = find(collector.times, oursName);
        std::printf("ratio of speed on the same text, ours / Xapian: %.2f (without positions), %.2f (with positions)\n",
                    find(collector.times, without) / t, find(collector.times, with) / t);
        // Xapian's English stemmer does far more work than our light suffix
        // stemmer; without stemming the two do comparable work per word.
        if (double plain = find(collector.times, unstemmed); plain > 0)
            std::printf("ratio of speed on the same text, ours / Xapian without stemming (no positions): %.2f\n",
                        plain / t);
    }
    benchmark::Shutdown();
    return 0;
}
