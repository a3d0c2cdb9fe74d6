// A whole rules-mode check run, and the same run split into its stages:
// a 300-claim LaTeX manuscript citing 60 real PDFs (five claims a paper,
// every tenth claim citing two papers, every thirtieth an unknown key, some
// claims with a changed number), checked offline with the audit trail
// written beside the manuscript.
//
//   read_manuscript  LaTeX manuscript, BibTeX file, library index, health input
//   read_pdfs        folder index over the 60 PDFs and each cited PDF's text
//   index_papers     the passage index of every paper text
//   rank             every claim resolved and its passages ranked (warm indexes)
//   judge            every prepared claim judged by the rules
//   save_first       the trail of the 300 results assembled and written (no earlier trail)
//   save_again       the same with the earlier trail carried over
//   whole_run        a check session from its request to `finished`, PDFs read afresh
//   stop_during_read runs stopped while the cited PDFs are read in parallel: the
//                    time from stop() to the run's end (its thread ended), for
//                    stops at the start and after 1, 10, 40, 100 and 200 ruled
//                    claims, twice each; counters median_ms and worst_ms, and
//                    one line per stop on standard error
//
// The PDFs are the first 60 under QUORLAT_BENCH_PDFS (default /usr/share/doc)
// in path order that open, have 3 to 60 pages and at least 30 searchable
// paragraphs; they are copied into a temporary project, removed when the
// benchmarks end. The claims are sentences of those papers' own paragraphs.
//
//   build/bin/bench-session [--benchmark_filter=...]

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "CheckCore/Checker/Checker.h"
#include "CheckCore/Checker/LibraryIndex.h"
#include "CheckCore/PDFLines/FolderTextProvider.h"
#include "CheckCore/PDFLines/PDFKitText.h"
#include "CheckCore/Readers/BibTeXReader.h"
#include "CheckCore/Readers/LaTeXReader.h"
#include "CheckCore/Readers/TextFile.h"
#include "CheckCore/Retrieval/RuleJudge.h"
#include "CheckCore/Session/CheckSession.h"
#include "CheckCore/Session/HealthBridge.h"
#include "CheckCore/Session/RunTrail.h"
#include "CheckCore/Trail/TrailFile.h"

using namespace CheckCore;
namespace fs = std::filesystem;

namespace {

constexpr int kPapers = 60;
constexpr int kClaimsPerPaper = 5;

// A sentence of a paragraph fit to stand in a LaTeX file: characters LaTeX
// treats specially dropped, 12 to 45 words, ending without a full stop.
std::optional<std::string> usableSentence(const std::string& paragraph) {
    std::size_t start = 0;
    while (start < paragraph.size()) {
        std::size_t end = paragraph.find(". ", start);
        if (end == std::string::npos) end = paragraph.size();
        std::string sentence;
        for (std::size_t i = start; i < end; ++i) {
            const char c = paragraph[i];
            if (std::string_view("\\{}$%&#^_~[]").find(c) != std::string_view::npos) continue;
            if (c == '\n' || c == '\t') {
                sentence += ' ';
            } else {
                sentence += c;
            }
        }
        std::size_t words = 0;
        bool inWord = false;
        for (char c : sentence) {
            const bool letter = c != ' ';
            if (letter && !inWord) ++words;
            inWord = letter;
        }
        while (!sentence.empty() && sentence.front() == ' ') sentence.erase(sentence.begin());
        // A sentence that starts a sentence: capitalised, no inner full stop,
        // question or exclamation mark.
        if (words >= 12 && words <= 45 && std::isalpha(static_cast<unsigned char>(sentence.front())) &&
            sentence.find_first_of(".?!") == std::string::npos) {
            sentence.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence.front())));
            return sentence;
        }
        start = end + 2;
    }
    return std::nullopt;
}

// The first digit run changed (its last digit moved by one), or nothing.
std::optional<std::string> withChangedNumber(std::string sentence) {
    const std::size_t first = sentence.find_first_of("0123456789");
    if (first == std::string::npos) return std::nullopt;
    std::size_t last = first;
    while (last + 1 < sentence.size() && std::isdigit(static_cast<unsigned char>(sentence[last + 1]))) ++last;
    sentence[last] = sentence[last] == '9' ? '8' : static_cast<char>(sentence[last] + 1);
    return sentence;
}

struct Project {
    fs::path root;
    fs::path papers;
    fs::path manuscript;
    fs::path bib;
    fs::path trail;
    std::size_t pages = 0;
    std::uintmax_t pdfBytes = 0;

    ~Project() {
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }
};

// Picks the PDFs and writes the project: papers/paperNN.pdf, refs.bib, main.tex.
std::unique_ptr<Project> makeProject() {
    const char* env = std::getenv("QUORLAT_BENCH_PDFS");
    const fs::path source = env ? env : "/usr/share/doc";
    std::vector<fs::path> candidates;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(source, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        if (it->is_regular_file(error) && it->path().extension() == ".pdf" && it->file_size(error) < 8'000'000)
            candidates.push_back(it->path());
    }
    std::sort(candidates.begin(), candidates.end());

    auto project = std::make_unique<Project>();
    char folderTemplate[] = "/tmp/quorlat-bench-session-XXXXXX";
    if (!::mkdtemp(folderTemplate)) throw std::runtime_error("cannot make a temporary folder");
    project->root = folderTemplate;
    project->papers = project->root / "papers";
    project->manuscript = project->root / "main.tex";
    project->bib = project->root / "refs.bib";
    project->trail = Trail::fileURL(project->manuscript);
    fs::create_directories(project->papers);

    std::ofstream bib(project->bib);
    std::ofstream tex(project->manuscript);
    tex << "\\documentclass{article}\n\\begin{document}\n";
    int chosen = 0;
    int claim = 0;
    for (const fs::path& pdf : candidates) {
        if (chosen == kPapers) break;
        const PaperText text = PDFKitText::paperText(pdf.string(), FolderTextProvider::maxPages, false);
        if (text.unreadable || text.pageCount < 3 || text.pageCount > 60) continue;
        const auto searchable = Paragraph::searchable(text.paragraphs);
        if (searchable.size() < 30) continue;
        std::vector<std::string> sentences;
        for (std::size_t i = 0; i < searchable.size() && sentences.size() < kClaimsPerPaper;
             i += searchable.size() / 12) {
            for (std::size_t j = i; j < searchable.size() && j < i + searchable.size() / 12; ++j) {
                if (searchable[j].kind != Paragraph::Kind::body) continue;
                if (auto sentence = usableSentence(searchable[j].text)) {
                    sentences.push_back(*sentence);
                    break;
                }
            }
        }
        if (sentences.size() < kClaimsPerPaper) continue;

        char key[24];
        std::snprintf(key, sizeof key, "paper%02d", chosen);
        fs::copy_file(pdf, project->papers / (std::string(key) + ".pdf"));
        project->pages += static_cast<std::size_t>(text.pageCount);
        project->pdfBytes += fs::file_size(pdf);
        bib << "@article{" << key << ",\n  author = {Author" << chosen << ", A. and Writer, B.},\n"
            << "  title = {Paper number " << chosen << "},\n  journal = {Journal of Examples},\n"
            << "  year = {" << 2000 + chosen % 25 << "},\n  file = {papers/" << key << ".pdf}\n}\n\n";

        tex << "\\section{Part " << chosen << "}\n";
        for (std::string& sentence : sentences) {
            std::string cite = key;
            if (claim % 10 == 9 && chosen > 0) {
                char other[32];
                std::snprintf(other, sizeof other, ",paper%02d", chosen - 1);
                cite += other;
            }
            if (claim % 30 == 29) cite = "missing" + std::to_string(claim);
            if (claim % 7 == 3)
                if (auto changed = withChangedNumber(sentence)) sentence = *changed;
            tex << sentence << " \\cite{" << cite << "}.\n";
            ++claim;
        }
        tex << "\n";
        ++chosen;
    }
    tex << "\\bibliographystyle{plain}\n\\bibliography{refs}\n\\end{document}\n";
    if (chosen < kPapers)
        throw std::runtime_error("found only " + std::to_string(chosen) + " usable PDFs under " + source.string());
    return project;
}

struct Inputs {
    Manuscript manuscript;
    std::vector<BibTeXReader::Entry> entries;
    std::vector<Reference> bibliography;
    LibraryIndex library;
    ReferenceHealth::HealthInput health;
};

Inputs readInputs(const Project& project) {
    Inputs in;
    in.manuscript = LaTeXReader{}.read(project.manuscript);
    BibTeXReader::Macros macros = BibTeXReader::standardMacros();
    in.entries = BibTeXReader::entries(TextFile::utf8OrLatin1(project.bib), macros);
    for (const auto& entry : in.entries) in.bibliography.push_back(BibTeXReader::reference(entry));
    in.library = LibraryIndex(in.bibliography, {});
    in.health = HealthBridge::input(in.entries, &in.manuscript);
    return in;
}

std::shared_ptr<FolderTextProvider> folderTexts(const Project& project) {
    auto laidOut = std::make_shared<LaidOutPages>();
    PDFFolderIndex index(project.papers, [&](const fs::path& pdf) {
        return PDFKitText::probe(pdf.string(), PDF::Document::defaultTimeBudget, laidOut.get());
    });
    return std::make_shared<FolderTextProvider>(std::move(index), project.root, project.root, std::nullopt, true,
                                                laidOut);
}

CheckRequest request(const Project& project, const Inputs& in, std::shared_ptr<PaperTextProvider> texts,
                     std::optional<Trail> previous) {
    return CheckRequest{.manuscript = in.manuscript,
                        .library = in.library,
                        .texts = std::move(texts),
                        .previous = std::move(previous),
                        .health = in.health,
                        .trailURL = project.trail,
                        .runID = "bench-run",
                        .toolVersion = "bench",
                        .libraryType = "bibtex",
                        .engine = "rule"};
}

// Everything the stage benchmarks start from, made once.
struct Fixture {
    std::unique_ptr<Project> project;
    Inputs inputs;
    std::vector<PaperText> texts;  // one per reference, in order
    std::shared_ptr<FolderTextProvider> provider;
    std::unique_ptr<Checker> checker;
    Checker::IndexCache cache;  // warm: every paper indexed
    std::vector<Checker::Prepared> prepared;
    std::vector<CheckResult> results;
    std::optional<ReferenceHealth::HealthReport> report;

    // The fixture lives until main() has run the benchmarks; then only its
    // generated project is removed (the rest is left to the process's end).
    static Fixture*& made() {
        static Fixture* fixture = nullptr;
        return fixture;
    }
    static void removeProject() {
        if (made()) made()->project.reset();
    }

    static Fixture& shared() {
        static Fixture* fixture = [] {
            auto* f = new Fixture;
            made() = f;
            f->project = makeProject();
            f->inputs = readInputs(*f->project);
            f->provider = folderTexts(*f->project);
            for (const Reference& r : f->inputs.bibliography)
                if (auto text = f->provider->text(r)) f->texts.push_back(*text);
            f->checker =
                std::make_unique<Checker>(f->inputs.library, f->provider,
                                          std::make_shared<RuleJudge>(RuleJudge::standard()), 5, std::nullopt, false);
            RuleJudge judge = RuleJudge::standard();
            for (const Claim& claim : f->inputs.manuscript.claims) {
                f->prepared.push_back(f->checker->prepare(claim, f->cache));
                f->results.push_back(
                    f->checker->check(f->prepared.back(), judge, std::nullopt, CheckResult::Stage::final));
            }
            std::size_t words = 0;
            for (const auto& t : f->texts)
                for (const auto& p : t.paragraphs)
                    words += static_cast<std::size_t>(std::count(p.text.begin(), p.text.end(), ' ')) + 1;
            std::map<std::string, int> verdicts;
            for (const auto& r : f->results) ++verdicts[std::string(QuorlatSupport::rawValue(r.judgment.verdict))];
            std::cerr << "rule verdicts:";
            for (const auto& [verdict, n] : verdicts) std::cerr << ' ' << verdict << ' ' << n;
            std::cerr << '\n';
            std::cerr << "project " << f->project->root << ": " << f->inputs.manuscript.claims.size() << " claims, "
                      << f->texts.size() << " PDFs, " << f->project->pages << " pages, "
                      << f->project->pdfBytes / 1'000'000.0 << " MB, about " << words << " words of paper text\n";
            return f;
        }();
        return *fixture;
    }
};

void setClaimRate(benchmark::State& state, std::size_t claims) {
    state.counters["claims/s"] = benchmark::Counter(
        static_cast<double>(claims) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_read_manuscript(benchmark::State& state) {
    Fixture& f = Fixture::shared();
    for (auto _ : state) benchmark::DoNotOptimize(readInputs(*f.project));
    setClaimRate(state, f.inputs.manuscript.claims.size());
}

void BM_read_pdfs(benchmark::State& state) {
    Fixture& f = Fixture::shared();
    for (auto _ : state) {
        auto provider = folderTexts(*f.project);
        for (const Reference& r : f.inputs.bibliography) benchmark::DoNotOptimize(provider->text(r));
    }
    state.counters["PDFs/s"] =
        benchmark::Counter(static_cast<double>(f.texts.size() * state.iterations()), benchmark::Counter::kIsRate);
}

void BM_index_papers(benchmark::State& state) {
    Fixture& f = Fixture::shared();
    for (auto _ : state)
        for (std::size_t i = 0; i < f.texts.size(); ++i)
            benchmark::DoNotOptimize(PaperIndex(f.inputs.bibliography[i].key, f.texts[i]));
    state.counters["papers/s"] =
        benchmark::Counter(static_cast<double>(f.texts.size() * state.iterations()), benchmark::Counter::kIsRate);
}

void BM_rank(benchmark::State& state) {
    Fixture& f = Fixture::shared();
    for (auto _ : state)
        for (const Claim& claim : f.inputs.manuscript.claims)
            benchmark::DoNotOptimize(f.checker->prepare(claim, f.cache));
    setClaimRate(state, f.inputs.manuscript.claims.size());
}

void BM_judge(benchmark::State& state) {
    Fixture& f = Fixture::shared();
    RuleJudge judge = RuleJudge::standard();
    for (auto _ : state)
        for (const auto& p : f.prepared)
            benchmark::DoNotOptimize(f.checker->check(p, judge, std::nullopt, CheckResult::Stage::final));
    setClaimRate(state, f.prepared.size());
}

void saveTrail(benchmark::State& state, bool withPrevious) {
    Fixture& f = Fixture::shared();
    std::optional<Trail> previous;
    if (withPrevious) {
        const CheckRequest first = request(*f.project, f.inputs, f.provider, std::nullopt);
        RunTrail(first, "bench-manuscript", CheckMode::rules, first.rules.method()).save(f.results, f.report, true);
        previous = TrailFile(f.project->trail).load().trail;
    }
    const CheckRequest req = request(*f.project, f.inputs, f.provider, previous);
    for (auto _ : state) {
        RunTrail trail(req, "bench-manuscript", CheckMode::rules, req.rules.method());
        const auto save = trail.save(f.results, f.report, true);
        if (!save.event || !save.event->is<CheckEvent::Saved>()) state.SkipWithError("the trail was not written");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(f.project->trail));
    setClaimRate(state, f.results.size());
}

void BM_save_first(benchmark::State& state) { saveTrail(state, false); }
void BM_save_again(benchmark::State& state) { saveTrail(state, true); }

void BM_whole_run(benchmark::State& state) {
    Fixture& f = Fixture::shared();
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        fs::remove(f.project->trail, ignored);
        state.ResumeTiming();
        const Inputs in = readInputs(*f.project);
        CheckSession session(request(*f.project, in, folderTexts(*f.project), std::nullopt));
        const auto outcome = session.outcome();
        if (!outcome || !outcome->complete || outcome->saveError) state.SkipWithError("the run did not complete");
    }
    setClaimRate(state, f.inputs.manuscript.claims.size());
}

void BM_stop_during_read(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Fixture& f = Fixture::shared();
    // Ruled claims before the stop; 0 stops the run as it starts.
    const std::vector<std::size_t> points{0, 1, 10, 40, 100, 200};
    std::vector<double> latencies;
    for (auto _ : state) {
        const std::size_t after = points[latencies.size() % points.size()];
        std::optional<Clock::time_point> stopped;
        std::size_t ruled = 0;
        bool finished = false;
        {
            CheckSession session(request(*f.project, f.inputs, folderTexts(*f.project), std::nullopt));
            while (auto event = session.nextEvent()) {
                if (event->is<CheckEvent::Ruled>()) ++ruled;
                if (!stopped && (event->is<CheckEvent::Started>() ? after == 0 : ruled >= after && after > 0)) {
                    stopped = Clock::now();
                    session.stop();
                }
                if (event->is<CheckEvent::Finished>()) finished = true;
            }
        }  // the session's end waits for its run thread
        const Clock::time_point ended = Clock::now();
        if (!stopped || !finished) {
            state.SkipWithError("the run ended before the stop or without finishing");
            break;
        }
        const double ms = std::chrono::duration<double, std::milli>(ended - *stopped).count();
        latencies.push_back(ms);
        std::cerr << "stop after " << after << " ruled claims: run ended " << ms << " ms later (" << ruled
                  << " claims ruled)\n";
    }
    if (latencies.empty()) return;
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["worst_ms"] = latencies.back();
    state.counters["stops"] = static_cast<double>(latencies.size());
}

}  // namespace

BENCHMARK(BM_read_manuscript)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_pdfs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_index_papers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_rank)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_judge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_save_first)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_save_again)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_whole_run)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_stop_during_read)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The generated project (copies of every PDF) goes when the benchmarks
    // end, failed or not.
    struct RemoveProject {
        ~RemoveProject() { Fixture::removeProject(); }
    } removeProject;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
