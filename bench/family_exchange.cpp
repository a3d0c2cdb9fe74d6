// One exchange pass of the family text center with the sibling
// applications, as an open manuscript runs it: 500 wanted papers, one open
// request for them and a sibling's answer reporting all 500 ready, each
// with its paper-text file, collected onto an empty shelf. The pass runs on
// the center's worker while the interface thread keeps a 2 ms timer going;
// the counter longest_gap_ms is that timer's longest pause (the target is
// under 50 ms), pass_ms the pass's own time.
//
// pass_over_open_requests: one pass for a manuscript of ten papers while
// the folder holds 5,000 open request files (one paper each, no answers
// yet), as a folder that siblings have not served for days does; its
// process CPU time is what the pass costs.
//
//   build/bin/bench-family_exchange [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "QuorlatCheck/Session/FamilyTextCenter.h"
#include "tests/QuorlatCheck/FamilyTexts/FakeSibling.h"

namespace fs = std::filesystem;
using namespace QuorlatCheck;
using CheckCore::FamilyExchange;
using CheckCore::FamilyRef;
using CheckCore::FamilyTextAnswer;
using CheckCore::FamilyTextRequest;

namespace {

constexpr int paperCount = 500;

fs::path scratch() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "bench-family-exchange-XXXXXX").string();
        return fs::path(mkdtemp(pattern.data()));
    }();
    return folder;
}

std::vector<FamilyWantedPaper> wantedPapers() {
    std::vector<FamilyWantedPaper> papers;
    for (int i = 0; i < paperCount; ++i)
        papers.push_back(*FamilyWantedPaper::make("key" + std::to_string(i),
                                                  FamilyRef{"ferrowin", "lib", std::to_string(i)},
                                                  "10.5555/bench." + std::to_string(i)));
    return papers;
}

// A family folder holding one request for the papers and ferrowin's answer
// reporting each of them ready.
void prepare(const fs::path& family, const std::vector<FamilyWantedPaper>& papers, CheckCore::FamilyDate::Date now) {
    fs::remove_all(family);
    const FamilyTextFolder folder = FamilyTextFolder::inFamilyFolder(family);
    std::vector<FamilyTextRequest::Item> items;
    for (const auto& paper : papers) items.push_back(paper.requestItem());
    folder.write(FamilyTextRequest("bench-request", now, items));
    const FamilyTesting::FakeSibling sibling(folder, "ferrowin");
    std::vector<FamilyTextAnswer::Item> answers;
    for (int i = 0; i < paperCount; ++i) {
        char sha[41];
        std::snprintf(sha, sizeof sha, "%040x", i + 1);
        answers.push_back(sibling.ready(i, *papers[i].ref, sha, "texts/" + std::to_string(i) + ".json"));
    }
    sibling.answer("bench-request", true, answers, now);
}

// The platform of a session whose family folder is `family` and that can
// open ferrowin, the sibling that answers.
FamilyTextCenter::Platform platformWith(const fs::path& family) {
    FamilyTextCenter::Platform platform;
    platform.familyFolder = [family] { return std::optional<fs::path>(family); };
    platform.canOpen = [](const std::string& scheme) { return scheme == "quorlat-ferrowin"; };
    return platform;
}

void pass_with_heartbeat(benchmark::State& state) {
    const fs::path family = scratch() / "family";
    const auto papers = wantedPapers();
    double longestMs = 0, passMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto now = CheckCore::FamilyDate::now();
        prepare(family, papers, now);
        fs::remove_all(scratch() / "shelf");
        FamilyTextCenter center(std::make_shared<FamilyTextShelf>(scratch() / "shelf"), platformWith(family));
        state.ResumeTiming();

        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        Clock::duration longest{};
        QTimer beat;
        beat.setInterval(2);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const auto at = Clock::now();
            longest = std::max(longest, at - last);
            last = at;
        });
        beat.start();
        last = Clock::now();
        // As the session does: the pass waited for on a thread of its own,
        // its result handed back to the interface thread.
        std::atomic<bool> done = false;
        std::optional<FamilyTextExchange::Pass> result;
        const auto started = Clock::now();
        std::thread caller([&] {
            result = center.exchange(papers);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&] { done = true; }, Qt::QueuedConnection);
        });
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        const auto ended = Clock::now();
        caller.join();
        beat.stop();
        if (!result || result->received.size() != paperCount)
            state.SkipWithError("the pass did not receive every text");
        longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(longest).count());
        passMs = std::max(passMs, std::chrono::duration<double, std::milli>(ended - started).count());
    }
    state.counters["longest_gap_ms"] = longestMs;
    state.counters["pass_ms"] = passMs;
}
BENCHMARK(pass_with_heartbeat)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int openRequests = 5000;

void pass_over_open_requests(benchmark::State& state) {
    const fs::path family = scratch() / "open-requests";
    const auto now = CheckCore::FamilyDate::now();
    fs::remove_all(family);
    const FamilyTextFolder folder = FamilyTextFolder::inFamilyFolder(family);
    std::vector<FamilyWantedPaper> papers;
    for (int i = 0; i < openRequests; ++i) {
        papers.push_back(
            *FamilyWantedPaper::make("key" + std::to_string(i), std::nullopt, "10.5555/open." + std::to_string(i)));
        char id[32];
        std::snprintf(id, sizeof id, "open-%05d", i);
        folder.write(FamilyTextRequest(id, now, {papers.back().requestItem()}));
    }
    FamilyTextCenter center(std::make_shared<FamilyTextShelf>(scratch() / "open-requests-shelf"), platformWith(family));
    papers.resize(10);
    for (auto _ : state) {
        const auto result = center.exchange(papers);
        if (!result || result->states.size() != papers.size()) state.SkipWithError("the pass lost its papers");
    }
}
BENCHMARK(pass_over_open_requests)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(scratch(), ignored);
    return 0;
}
