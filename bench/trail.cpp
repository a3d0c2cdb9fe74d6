// Audit trail: carry-over from the previous trail and saving, for trails
// of 200, 2,000 and 10,000 claims of which a fifth are reworded, a few are
// new and a few are gone.
//
//   CarryOverFirstSave : the run's first save: pairing computed.
//   CarryOverLaterSave : a later save of the same run (verdicts changed,
//                        claims not): the pairing is reused.
//   CarryingOverAlone  : the one-shot form, pairing from scratch each time.
//   Encode / Decode    : the trail's JSON bytes and back.
//   Save               : encode and atomic write (fsync, rename) of the file.
//
// A run's saves of 2,000 and 10,000 claims (CPU time is the figure to read;
// the counters user_ms and system_ms split the median save's CPU time into
// the time in the program and in the kernel, which writes the file):
//
//   RunFirstSave       : the first save of a model-mode run after its rule
//                        stage: the pairing with the previous trail (which
//                        lies at the trail's place) computed, encoded and
//                        written. As in a run, each check was built when its
//                        result arrived, and the file at the place examined
//                        and the pairing computed from the claims before the
//                        rule stage (all untimed).
//   RunFirstSaveCold   : the same first save with none of that done before:
//                        every check built, the file at the place read, the
//                        pairing computed.
//   RunLaterSave       : a later save of the same run, after ten more model
//                        judgments.
//   BuildChecks        : the checks of every result alone (Trail::fromResults).

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "CheckCore/Retrieval/RuleJudge.h"
#include "CheckCore/Session/RunTrail.h"
#include "CheckCore/Trail/ClaimRevision.h"
#include "CheckCore/Trail/TrailFile.h"
#include "QuorlatSupport/AtomicFile.h"

namespace {

using namespace CheckCore;

struct Pair {
    Trail previous;
    Trail fresh;
};

std::string word(std::mt19937& random) {
    static const std::vector<std::string> stems{
        "dropout", "network", "layer", "model",   "training", "accuracy", "error",   "sample",  "cohort", "patient",
        "effect",  "signal",  "noise", "protein", "binding",  "growth",   "climate", "surface", "energy", "particle",
        "method",  "result",  "trial", "dose",    "response", "risk",     "factor",  "gene",    "cell",   "tissue"};
    std::uniform_int_distribution<std::size_t> pick(0, stems.size() - 1);
    std::uniform_int_distribution<int> suffix(0, 60);
    return stems[pick(random)] + std::to_string(suffix(random));
}

std::string sentence(std::mt19937& random, int words) {
    std::string s;
    for (int i = 0; i < words; ++i) {
        if (i) s += ' ';
        s += word(random);
    }
    return s;
}

Trail::Check makeCheck(std::int64_t number, const std::string& text, std::vector<std::string> keys) {
    Trail::Check c;
    c.id = Trail::checkID(number);
    c.location.file = "paper.tex";
    c.location.line = number;
    c.claimText = text;
    c.claimHash = Trail::inputHash(text, keys);
    c.citeKey = keys.front();
    if (keys.size() >= 2) c.citeKeys = keys;
    c.paper.doi = "10.1000/" + keys.front();
    c.verdict = Verdict::needsReview;
    c.evidence = Trail::Evidence{3, "A quoted passage of the paper that supports the claim.", 7, "sha256:0"};
    c.judgedBy = JudgeMethod{3, std::nullopt, std::nullopt};
    c.judgedIn = "run-1";
    c.candidatesHash = "sha256:1";
    return c;
}

Pair makePair(std::size_t claims) {
    std::mt19937 random(static_cast<unsigned>(claims));
    std::uniform_int_distribution<int> length(12, 28);
    std::uniform_int_distribution<int> percent(0, 99);
    const std::size_t keyCount = std::max<std::size_t>(20, claims / 10);
    std::uniform_int_distribution<std::size_t> key(0, keyCount - 1);

    Pair pair;
    pair.previous.manuscript.file = "paper.tex";
    pair.fresh.manuscript.file = "paper.tex";
    std::int64_t freshNumber = 0;
    for (std::size_t i = 0; i < claims; ++i) {
        std::vector<std::string> keys{"ref" + std::to_string(key(random))};
        if (percent(random) < 30) keys.push_back("ref" + std::to_string(key(random)));
        const std::string text = sentence(random, length(random));
        Trail::Check p = makeCheck(static_cast<std::int64_t>(i) + 1, text, keys);
        if (percent(random) < 40) {
            p.userDecision.status = Trail::UserDecision::Status::accepted;
            p.userDecision.note = "checked";
            p.userDecision.date = "2024-05-01T09:30:00Z";
        }
        pair.previous.checks.push_back(p);

        const int fate = percent(random);
        if (fate < 5) continue;  // the claim is gone
        std::string now = text;
        if (fate < 25) now += " " + word(random);  // reworded: one word added
        pair.fresh.checks.push_back(makeCheck(++freshNumber, now, keys));
        if (fate >= 95)  // a new claim after this one
            pair.fresh.checks.push_back(makeCheck(++freshNumber, sentence(random, length(random)), {"ref0"}));
    }
    return pair;
}

// CPU time of the calling thread, in the program and in the kernel.
struct CPUTime {
    double user = 0;    // milliseconds
    double system = 0;  // milliseconds

    static CPUTime now() {
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
        return {ms(usage.ru_utime), ms(usage.ru_stime)};
    }
    CPUTime operator-(const CPUTime& o) const { return {user - o.user, system - o.system}; }
};

// The user and system time of the save with the median total, as counters.
void reportCPU(benchmark::State& state, std::vector<CPUTime> saves) {
    if (saves.empty()) return;
    std::sort(saves.begin(), saves.end(),
              [](const CPUTime& a, const CPUTime& b) { return a.user + a.system < b.user + b.system; });
    const CPUTime& median = saves[saves.size() / 2];
    state.counters["user_ms"] = median.user;
    state.counters["system_ms"] = median.system;
}

const Pair& pairOf(std::size_t claims) {
    static std::map<std::size_t, Pair> pairs;
    auto it = pairs.find(claims);
    if (it == pairs.end()) it = pairs.emplace(claims, makePair(claims)).first;
    return it->second;
}

void CarryOverFirstSave(benchmark::State& state) {
    const Pair& pair = pairOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        TrailCarryOver carryOver(pair.previous);
        benchmark::DoNotOptimize(carryOver.apply(pair.fresh));
    }
    state.counters["claims"] = static_cast<double>(pair.fresh.checks.size());
}

void CarryOverLaterSave(benchmark::State& state) {
    const Pair& pair = pairOf(static_cast<std::size_t>(state.range(0)));
    TrailCarryOver carryOver(pair.previous);
    carryOver.apply(pair.fresh);
    Trail later = pair.fresh;
    for (auto& c : later.checks) c.verdict = Verdict::supported;
    for (auto _ : state) benchmark::DoNotOptimize(carryOver.apply(later));
    if (carryOver.pairingsComputed() != 1) state.SkipWithError("the pairing was computed again");
}

void CarryingOverAlone(benchmark::State& state) {
    const Pair& pair = pairOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(pair.fresh.carryingOver(&pair.previous));
}

void Encode(benchmark::State& state) {
    const Trail trail = TrailCarryOver(pairOf(static_cast<std::size_t>(state.range(0))).previous)
                            .apply(pairOf(static_cast<std::size_t>(state.range(0))).fresh);
    std::size_t bytes = 0;
    for (auto _ : state) bytes = trail.encoded().size();
    state.counters["bytes"] = static_cast<double>(bytes);
}

void Decode(benchmark::State& state) {
    const std::string bytes = pairOf(static_cast<std::size_t>(state.range(0))).previous.encoded();
    for (auto _ : state) benchmark::DoNotOptimize(Trail::decode(bytes));
}

void Save(benchmark::State& state) {
    const Pair& pair = pairOf(static_cast<std::size_t>(state.range(0)));
    const Trail trail = TrailCarryOver(pair.previous).apply(pair.fresh);
    const auto dir = std::filesystem::temp_directory_path() / ("quorlat-bench-trail-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    TrailFile file = TrailFile::forManuscript(dir / "paper.tex");
    for (auto _ : state) file.save(trail);
    std::filesystem::remove_all(dir);
}

// A run over a manuscript of `claims` claims, re-checked after an edit: its
// results after the rule stage (five ranked passages of five sentences each
// per claim, the best one as evidence for nine claims in ten), the model
// judgments that later replace them, and the previous run's trail (a fifth
// of the claims worded differently then, a few since added or removed, 40%
// decided by the user).
struct RunData {
    std::vector<CheckResult> ruled;
    std::vector<CheckResult> judged;
    Trail previous;
    Manuscript manuscript;
};

std::string paragraphText(std::mt19937& random) {
    std::uniform_int_distribution<int> length(10, 22);
    std::uniform_int_distribution<int> number(1, 99);
    std::string text;
    for (int s = 0; s < 5; ++s) {
        if (s) text += ' ';
        std::string sentence = ::sentence(random, length(random));
        sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
        text += sentence + " in " + std::to_string(number(random)) + "% of cases.";
    }
    return text;
}

CheckResult runResult(std::mt19937& random, std::int64_t index, const std::string& text,
                      const std::vector<std::string>& keys) {
    std::uniform_int_distribution<int> percent(0, 99);
    CheckResult r;
    r.claim.index = index;
    r.claim.text = text;
    r.claim.sourceText = text;
    for (const auto& key : keys) {
        CitedWork work;
        work.key = key;
        r.claim.works.push_back(work);
    }
    r.claim.location.file = "paper.tex";
    r.claim.location.line = index * 3;
    for (const auto& key : keys) {
        Reference ref;
        ref.key = key;
        ref.doi = "10.1000/" + key;
        r.references.push_back(ref);
    }
    for (std::int64_t c = 0; c < 5; ++c) {
        Candidate candidate;
        candidate.key = keys.front();
        candidate.paragraph.index = index * 7 + c;
        candidate.paragraph.page = 1 + c;
        candidate.paragraph.text = paragraphText(random);
        r.candidates.push_back(std::move(candidate));
    }
    const bool found = percent(random) < 90;
    r.judgment.verdict = found ? Verdict::needsReview : Verdict::notFound;
    if (found) r.judgment.evidence = r.candidates.front();
    if (percent(random) < 20) r.judgment.issues = {Issue::lowOverlap};
    r.judgment.engine = "rule";
    r.judgment.method = JudgeMethod{3, std::nullopt, std::nullopt};
    r.judgment.signals = JudgmentSignals{{"12%"}, {}, std::nullopt};
    r.stage = CheckResult::Stage::rules;
    return r;
}

CheckResult modelResult(CheckResult r, std::int64_t index) {
    r.judgment.verdict = Verdict::supported;
    r.judgment.engine = "model";
    r.judgment.method = JudgeMethod{3, "qwen3-4b", "judge-v2"};
    ModelAnswer answer;
    answer.verdict = "supported";
    answer.passage = 1;
    answer.reason = "The passage states the figure.";
    r.judgment.modelAnswer = answer;
    r.judgment.inputHash = "sha256:" + std::to_string(index);
    r.stage = CheckResult::Stage::final;
    return r;
}

RunData makeRun(std::size_t claims) {
    std::mt19937 random(static_cast<unsigned>(claims) + 1);
    std::uniform_int_distribution<int> length(12, 28);
    std::uniform_int_distribution<int> percent(0, 99);
    const std::size_t keyCount = std::max<std::size_t>(20, claims / 10);
    std::uniform_int_distribution<std::size_t> key(0, keyCount - 1);

    RunData run;
    std::vector<CheckResult> earlier;
    for (std::size_t i = 0; i < claims; ++i) {
        std::vector<std::string> keys{"ref" + std::to_string(key(random))};
        if (percent(random) < 30) keys.push_back("ref" + std::to_string(key(random)));
        const std::string text = sentence(random, length(random));
        earlier.push_back(runResult(random, static_cast<std::int64_t>(earlier.size()), text, keys));

        const int fate = percent(random);
        if (fate < 5) continue;  // the claim is gone
        std::string now = text;
        if (fate < 25) now += " " + word(random);  // reworded: one word added
        const auto index = static_cast<std::int64_t>(run.ruled.size());
        run.ruled.push_back(runResult(random, index, now, keys));
        if (fate >= 95)  // a new claim after this one
            run.ruled.push_back(runResult(random, index + 1, sentence(random, length(random)), {"ref0"}));
    }
    for (std::size_t i = 0; i < run.ruled.size(); ++i)
        run.judged.push_back(modelResult(run.ruled[i], static_cast<std::int64_t>(i)));

    run.manuscript.mainFile = "paper.tex";
    run.manuscript.files = {"paper.tex"};
    for (const auto& r : run.ruled) run.manuscript.claims.push_back(r.claim);

    std::vector<CheckResult> earlierFinal;
    for (std::size_t i = 0; i < earlier.size(); ++i)
        earlierFinal.push_back(modelResult(earlier[i], static_cast<std::int64_t>(i)));
    run.previous = Trail::fromResults(earlierFinal, run.manuscript, "bibtex", "run-1", "1.0.0", "local");
    for (auto& c : run.previous.checks)
        if (percent(random) < 40) {
            c.userDecision.status = Trail::UserDecision::Status::accepted;
            c.userDecision.note = "checked";
            c.userDecision.date = "2024-05-01T09:30:00Z";
        }
    return run;
}

const RunData& runOf(std::size_t claims) {
    static std::map<std::size_t, RunData> runs;
    auto it = runs.find(claims);
    if (it == runs.end()) it = runs.emplace(claims, makeRun(claims)).first;
    return it->second;
}

CheckRequest runRequest(const RunData& run, const std::filesystem::path& url) {
    return CheckRequest{.manuscript = run.manuscript,
                        .previous = run.previous,
                        .trailURL = url,
                        .runID = "run-2",
                        .toolVersion = "1.0.0",
                        .libraryType = "bibtex",
                        .engine = "local"};
}

std::filesystem::path benchFolder() {
    const auto dir = std::filesystem::temp_directory_path() / ("quorlat-bench-trail-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

void firstSave(benchmark::State& state, bool prepared) {
    const RunData& run = runOf(static_cast<std::size_t>(state.range(0)));
    const auto dir = benchFolder();
    const auto url = dir / "paper.tex.quorlat-check.json";
    const std::string previousBytes = run.previous.encoded();
    const CheckRequest request = runRequest(run, url);
    // Kept across iterations so that the run's end (freeing every result
    // and check it kept) is not counted as part of the save.
    std::optional<RunTrail> trail;
    std::vector<CPUTime> cpu;
    for (auto _ : state) {
        state.PauseTiming();
        trail.reset();
        QuorlatSupport::AtomicFile::write(url, previousBytes);
        if (prepared) {
            trail.emplace(request, "MS-1", CheckMode::model, JudgeMethod{3, "qwen3-4b", "judge-v2"});
            for (std::size_t i = 0; i < run.ruled.size(); ++i) trail->prepare(i, run.ruled[i]);
            state.ResumeTiming();
        } else {
            state.ResumeTiming();
            trail.emplace(request, "MS-1", CheckMode::model, JudgeMethod{3, "qwen3-4b", "judge-v2"});
        }
        const CPUTime before = CPUTime::now();
        auto saved = trail->save(run.ruled, std::nullopt, false);
        if (prepared) cpu.push_back(CPUTime::now() - before);
        if (!saved.event || !saved.event->is<CheckEvent::Saved>()) state.SkipWithError("the trail was not saved");
        benchmark::DoNotOptimize(saved);
    }
    state.counters["claims"] = static_cast<double>(run.ruled.size());
    reportCPU(state, std::move(cpu));
    std::filesystem::remove_all(dir);
}

void RunFirstSave(benchmark::State& state) { firstSave(state, true); }
void RunFirstSaveCold(benchmark::State& state) { firstSave(state, false); }

void RunLaterSave(benchmark::State& state) {
    const RunData& run = runOf(static_cast<std::size_t>(state.range(0)));
    const auto dir = benchFolder();
    const auto url = dir / "paper.tex.quorlat-check.json";
    QuorlatSupport::AtomicFile::write(url, run.previous.encoded());
    const CheckRequest request = runRequest(run, url);
    RunTrail trail(request, "MS-1", CheckMode::model, JudgeMethod{3, "qwen3-4b", "judge-v2"});
    std::vector<CheckResult> results = run.ruled;
    for (std::size_t i = 0; i < results.size(); ++i) trail.prepare(i, results[i]);
    trail.save(results, std::nullopt, false);
    std::size_t next = 0;
    std::vector<CPUTime> cpu;
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < 10; ++k, ++next) {  // ten more model judgments, starting over at the end
            const std::size_t i = next % results.size();
            results[i] = next < results.size() ? run.judged[i] : run.ruled[i];
            trail.prepare(i, results[i]);
        }
        state.ResumeTiming();
        const CPUTime before = CPUTime::now();
        auto saved = trail.save(results, std::nullopt, false);
        cpu.push_back(CPUTime::now() - before);
        if (!saved.event || !saved.event->is<CheckEvent::Saved>()) state.SkipWithError("the trail was not saved");
        benchmark::DoNotOptimize(saved);
    }
    state.counters["claims"] = static_cast<double>(results.size());
    reportCPU(state, std::move(cpu));
    std::filesystem::remove_all(dir);
}

void BuildChecks(benchmark::State& state) {
    const RunData& run = runOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Trail::fromResults(run.ruled, run.manuscript, "bibtex", "run-2", "1.0.0", "local"));
}

}  // namespace

BENCHMARK(RunFirstSave)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(RunFirstSaveCold)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(RunLaterSave)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildChecks)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(CarryOverFirstSave)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(CarryOverLaterSave)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(CarryingOverAlone)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Encode)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Save)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
