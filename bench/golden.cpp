// Cost of a golden run: the project's own folder (tests/golden) end to end,
// and a folder of many cases over one large paper, where the paper-index
// cache means the paper is indexed once and each case costs its searches,
// its embedding store of pseudo-vectors, the rule judgment and the prompt.
//
//   build/bin/bench-golden [--benchmark_filter=...]

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "CheckCore/Golden/Golden.h"

using CheckCore::Golden;
namespace fs = std::filesystem;

namespace {

const fs::path projectFolder = fs::path(QUORLAT_SOURCE_DIR) / "tests/golden";

void BM_ProjectFolder(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Golden::run(projectFolder));
}
BENCHMARK(BM_ProjectFolder)->Unit(benchmark::kMillisecond);

// A paper of 400 paragraphs and `cases` claims about it.
fs::path largeFolder(int cases) {
    const fs::path root = fs::temp_directory_path() / ("quorlat-bench-golden-" + std::to_string(cases));
    fs::create_directories(root / "papers");
    nlohmann::json paragraphs = nlohmann::json::array();
    for (int i = 0; i < 400; ++i) {
        paragraphs.push_back(
            {{"index", i},
             {"page", 1 + i / 10},
             {"kind", "body"},
             {"text", "In plot " + std::to_string(i) + " the split nitrogen regime raised maize yield by " +
                          std::to_string(i % 30) + "% while nitrate leaching fell by " + std::to_string(i % 17) +
                          "% over three seasons of the field trial."}});
    }
    std::ofstream(root / "papers/trial.json")
        << nlohmann::json{{"source", "bench"},
                          {"license", "CC0-1.0"},
                          {"text", {{"source", "given"}, {"pageCount", 40}, {"paragraphs", paragraphs}}}}
               .dump();
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < cases; ++i)
        list.push_back({{"id", "c" + std::to_string(i)},
                        {"claim", "Split nitrogen raised maize yield by " + std::to_string(i % 30) + "% in plot " +
                                      std::to_string(i) + "."},
                        {"keys", {"trial"}},
                        {"papers", {"trial"}}});
    std::ofstream(root / "cases.json") << nlohmann::json{
        {"version", 1},
        {"description", "bench"},
        {"cases", list}}.dump();
    return root;
}

void BM_ManyCasesOneLargePaper(benchmark::State& state) {
    const fs::path folder = largeFolder(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Golden::run(folder));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove_all(folder);
}
BENCHMARK(BM_ManyCasesOneLargePaper)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
