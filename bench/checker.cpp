// Rule-stage throughput of the checker: claims per second for a manuscript
// of 500 claims citing 100 papers (synthetic paper texts of 40 paragraphs),
// each paper read and indexed once per run, every claim prepared and judged
// by the rules. A second series keeps the 500 claims and varies the number
// of cited papers, to show how the per-claim cost grows with the library;
// a third shows the share of a run spent building the paper indexes.
//
//   build/bin/bench-checker [--benchmark_filter=...]

#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "CheckCore/Checker/Checker.h"
#include "CheckCore/Retrieval/RuleJudge.h"

using namespace CheckCore;

namespace {

constexpr int kClaims = 500;
constexpr int kParagraphs = 40;
constexpr int kWordsPerParagraph = 90;

// Pronounceable synthetic words, so that the tokenizer and stemmer see
// ordinary letter runs.
std::vector<std::string> vocabulary(std::size_t count) {
    static const char* syllables[] = {"ka", "lo", "mi", "ne", "tu", "ra", "si", "po", "de", "va", "ge", "zu"};
    std::vector<std::string> words;
    for (std::size_t i = 0; words.size() < count; ++i) {
        std::string w;
        for (std::size_t n = i + 12; n > 0; n /= 12) w += syllables[n % 12];
        words.push_back(w);
    }
    return words;
}

struct Corpus {
    std::vector<Reference> bibliography;
    std::unordered_map<std::string, PaperText> texts;
    Manuscript manuscript;
};

Corpus makeCorpus(int papers) {
    std::mt19937 random(42);
    const auto words = vocabulary(4000);
    std::uniform_int_distribution<std::size_t> pickWord(0, words.size() - 1);
    std::uniform_int_distribution<int> pickNumber(1, 99);
    Corpus corpus;
    for (int p = 0; p < papers; ++p) {
        Reference r;
        r.key = "paper" + std::to_string(p);
        corpus.bibliography.push_back(r);
        PaperText text;
        text.source = PaperText::Source::quorlat;
        text.pageCount = kParagraphs / 4;
        for (int i = 0; i < kParagraphs; ++i) {
            Paragraph para;
            para.index = i;
            para.page = 1 + i / 4;
            std::string body;
            for (int w = 0; w < kWordsPerParagraph; ++w) {
                body += words[pickWord(random)];
                body += (w % 15 == 14) ? ". " : " ";
                if (w % 30 == 7) body += std::to_string(pickNumber(random)) + "% ";
            }
            body.back() = '.';
            para.text = body;
            text.paragraphs.push_back(std::move(para));
        }
        corpus.texts.emplace(r.key, std::move(text));
    }
    // Each claim takes a run of words from one paragraph of its first cited
    // paper and cites one to three papers.
    for (int c = 0; c < kClaims; ++c) {
        Claim claim;
        claim.index = c;
        const int first = c % papers;
        const auto& source = corpus.texts.at("paper" + std::to_string(first)).paragraphs[c % kParagraphs].text;
        claim.text = source.substr(0, std::min<std::size_t>(source.size(), 160)) + " in " +
                     std::to_string(pickNumber(random)) + "% of cases";
        claim.sourceText = claim.text;
        const int cited = 1 + c % 3;
        for (int k = 0; k < cited; ++k)
            claim.works.push_back(
                CitedWork{"paper" + std::to_string((first + k * 7) % papers), std::nullopt, std::nullopt});
        corpus.manuscript.claims.push_back(std::move(claim));
    }
    return corpus;
}

// In-memory paper texts; counts the reads to confirm one read per paper.
class MemoryTexts : public PaperTextProvider {
public:
    explicit MemoryTexts(const std::unordered_map<std::string, PaperText>& texts) : texts_(texts) {}
    std::optional<PaperText> text(const Reference& reference) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++reads;
        auto it = texts_.find(reference.key);
        if (it == texts_.end()) return std::nullopt;
        return it->second;
    }
    std::size_t reads = 0;

private:
    const std::unordered_map<std::string, PaperText>& texts_;
    std::mutex mutex_;
};

// One whole run (new index cache) per iteration.
void CheckRun(benchmark::State& state) {
    const int papers = static_cast<int>(state.range(0));
    const Corpus corpus = makeCorpus(papers);
    auto texts = std::make_shared<MemoryTexts>(corpus.texts);
    const Checker checker(LibraryIndex(corpus.bibliography, {}), texts,
                          std::make_shared<RuleJudge>(RuleJudge::standard()), 5, std::nullopt, false);
    for (auto _ : state) {
        texts->reads = 0;
        auto results = checker.check(corpus.manuscript);
        benchmark::DoNotOptimize(results);
        if (texts->reads != static_cast<std::size_t>(papers)) state.SkipWithError("a paper was read more than once");
    }
    state.SetItemsProcessed(state.iterations() * kClaims);
    state.counters["claims_per_second"] =
        benchmark::Counter(static_cast<double>(kClaims), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["papers"] = papers;
}
BENCHMARK(CheckRun)->Arg(10)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

// The claims alone, with every paper already indexed (a warm cache): the
// per-claim ranking and judging cost without index building.
void CheckClaimsWarm(benchmark::State& state) {
    const int papers = static_cast<int>(state.range(0));
    const Corpus corpus = makeCorpus(papers);
    auto texts = std::make_shared<MemoryTexts>(corpus.texts);
    const Checker checker(LibraryIndex(corpus.bibliography, {}), texts,
                          std::make_shared<RuleJudge>(RuleJudge::standard()), 5, std::nullopt, false);
    Checker::IndexCache cache;
    for (const Claim& claim : corpus.manuscript.claims) checker.prepare(claim, cache);
    for (auto _ : state) {
        for (const Claim& claim : corpus.manuscript.claims) {
            auto prepared = checker.prepare(claim, cache);
            auto result = checker.check(prepared, *checker.judge, std::nullopt, CheckResult::Stage::rules);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetItemsProcessed(state.iterations() * kClaims);
}
BENCHMARK(CheckClaimsWarm)->Arg(10)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// Building the index of one synthetic paper.
void IndexOnePaper(benchmark::State& state) {
    const Corpus corpus = makeCorpus(1);
    const PaperText& text = corpus.texts.at("paper0");
    for (auto _ : state) {
        PaperIndex index("paper0", text);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(IndexOnePaper)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
