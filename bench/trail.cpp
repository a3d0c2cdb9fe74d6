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

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "CheckCore/Trail/ClaimRevision.h"
#include "CheckCore/Trail/TrailFile.h"

namespace {

using namespace CheckCore;

struct Pair {
    Trail previous;
    Trail fresh;
};

std::string word(std::mt19937& random) {
    static const std::vector<std::string> stems{
        "dropout", "network", "layer",  "model",   "training", "accuracy", "error",   "sample",  "cohort", "patient",
        "effect",  "signal",  "noise",  "protein", "binding",  "growth",   "climate", "surface", "energy", "particle",
        "method",  "result",  "trial",  "dose",    "response", "risk",     "factor",  "gene",    "cell",   "tissue"};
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

}  // namespace

BENCHMARK(CarryOverFirstSave)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(CarryOverLaterSave)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(CarryingOverAlone)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Encode)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Save)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
