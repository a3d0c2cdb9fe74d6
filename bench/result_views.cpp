// The manuscript screen's result list, offscreen:
//
//   apply_results/5000   5,000 synthetic results (a mix of verdicts and
//                        issues) drawn into the grouped claim list at once,
//                        then regrouped after every result changes bucket
//   burst/5000           the same results arriving in bursts of 100, the
//                        list drawn after each burst (as the screen does at
//                        most every 40 ms)
//   scroll/5000          the grouped list of the 5,000 results in a
//                        900x800 scrolling window, scrolled from top to
//                        bottom a viewport at a time and drawn after each
//                        step; the counter longest_step_ms is the longest
//                        step (rows made or reused, drawn and painted)
//   heartbeat            a check of the built-in sample with the screen
//                        open; the counter longest_gap_ms is the longest
//                        pause of a 2 ms timer on the interface thread (the
//                        target is at most 16 ms); longest_busy_ms is the
//                        most processor time the thread spent between two
//                        beats, which leaves out the time another process
//                        held the processor (on a loaded machine the gap
//                        includes waits for a processor)
//
//   QUORLAT_BENCH_MANUSCRIPT=main.tex:refs.bib  the heartbeat checks this
//                        manuscript (with these files) instead of the
//                        sample, and then scrolls its claim list from top
//                        to bottom: claims counts its claims, rows_made the
//                        claim rows that exist at the end, longest_step_ms
//                        the longest step of the scroll
//
//   build/bin/bench-result_views [--benchmark_filter=...]

#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "CheckCore/Session/CheckEvent.h"
#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/App/RecentStore.h"
#include "QuorlatCheck/Results/ClaimSections.h"
#include "QuorlatCheck/Results/ManuscriptView.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Session/StandardSessionFiles.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"

namespace fs = std::filesystem;
using namespace QuorlatCheck;
using CheckCore::CheckEvent;
using CheckCore::Verdict;

namespace {

fs::path scratch() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "bench-result-views-XXXXXX").string();
        return fs::path(mkdtemp(pattern.data()));
    }();
    return folder;
}

// The processor time the calling thread has used, in seconds.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::unique_ptr<CheckRun> syntheticRun(std::int64_t count) {
    CheckRun::Setup setup;
    for (std::int64_t i = 0; i < count; ++i) {
        CheckCore::Claim claim;
        claim.index = i;
        claim.text = "Sentence " + std::to_string(i) + " says that growth was 4.2% in the cited study.";
        claim.works.push_back(CheckCore::CitedWork{"key" + std::to_string(i % 97), {}, {}});
        claim.location.file = "paper.tex";
        claim.location.line = i + 1;
        setup.parts.loaded.manuscript.claims.push_back(std::move(claim));
    }
    setup.policy = VerdictPolicy::make(JudgeEngine::onDevice(), false, ManuscriptLanguage::english());
    auto run = std::make_unique<CheckRun>(std::move(setup));
    run->handle(CheckEvent::Started{count});
    return run;
}

CheckEvent resultFor(const CheckRun& run, std::int64_t i, bool flip) {
    CheckCore::CheckResult result;
    result.claim = run.loaded().manuscript.claims[static_cast<std::size_t>(i)];
    result.stage = CheckCore::CheckResult::Stage::final;
    const bool unverifiable = ((i % 3) == 0) != flip;
    result.judgment.verdict = unverifiable ? Verdict::unverifiable : Verdict::needsReview;
    if (i % 5 == 0) result.judgment.issues.push_back(CheckCore::Issue::numberMismatch);
    if (i % 11 == 0) result.judgment.issues.push_back(CheckCore::Issue::retracted);
    return CheckEvent::Ruled{i, std::move(result)};
}

void apply_results(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto run = syntheticRun(count);
        for (std::int64_t i = 0; i < count; ++i) run->handle(resultFor(*run, i, false));
        ClaimSections list;
        list.resize(900, 800);
        state.ResumeTiming();
        list.refresh(run.get(), false);
        state.PauseTiming();
        for (std::int64_t i = 0; i < count; ++i) run->handle(resultFor(*run, i, true));
        state.ResumeTiming();
        list.refresh(run.get(), false);
    }
    state.SetItemsProcessed(state.iterations() * count * 2);
}
BENCHMARK(apply_results)->Arg(5000)->Unit(benchmark::kMillisecond);

void burst(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto run = syntheticRun(count);
        ClaimSections list;
        list.resize(900, 800);
        state.ResumeTiming();
        for (std::int64_t i = 0; i < count; ++i) {
            run->handle(resultFor(*run, i, false));
            if (i % 100 == 99) list.refresh(run.get(), false);
        }
        list.refresh(run.get(), false);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(burst)->Arg(5000)->Unit(benchmark::kMillisecond);

void scroll(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    auto run = syntheticRun(count);
    for (std::int64_t i = 0; i < count; ++i) run->handle(resultFor(*run, i, false));
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* list = new ClaimSections;
    area.setWidget(list);
    area.resize(900, 800);
    area.show();
    list->refresh(run.get(), false);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    QScrollBar* bar = area.verticalScrollBar();
    double longestMs = 0;
    std::int64_t steps = 0;
    for (auto _ : state) {
        for (int value = 0; value <= bar->maximum(); value += area.viewport()->height()) {
            QElapsedTimer step;
            step.start();
            bar->setValue(value);
            QCoreApplication::processEvents();
            longestMs = std::max(longestMs, static_cast<double>(step.nsecsElapsed()) / 1e6);
            ++steps;
        }
        state.PauseTiming();
        bar->setValue(0);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_step_ms"] = longestMs;
    state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(scroll)->Arg(5000)->Unit(benchmark::kMillisecond);

void heartbeat(benchmark::State& state) {
    const fs::path folder = scratch() / "heartbeat";
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((folder / "data").string()));
    SettingsStore settings(folder / "settings.json");
    registerDefaultSettings(settings);
    settings.set(SettingsKey::useModel, false);
    settings.set(SettingsKey::lookUpOnline, false);
    RecentStore recents(RecentStore::Places{folder / "recents.json",
                                            [folder](const UUID& id) { return folder / "work" / id.uuidString(); }});
    ManuscriptSession::Services sessionServices =
        standardSessionServices(JudgeEngines{}, {}, folder / "data" / "family", nullptr);
    sessionServices.settings = &settings;
    AppModel::Services services;
    services.makeSession = ManuscriptSession::maker([sessionServices] { return sessionServices; });
    services.recents = &recents;
    services.settings = &settings;
    services.workFolder = [folder](const UUID& id) { return folder / "work" / id.uuidString() / ""; };
    AppModel model(std::move(services));
    ManuscriptView::Services viewServices;
    viewServices.settings = &settings;
    ManuscriptView view(model, std::move(viewServices));
    view.resize(900, 1100);
    view.show();
    QObject::connect(&model, &AppModel::sessionChanged, &view, [&] { view.showSession(); });
    // A manuscript of this machine instead of the sample.
    std::vector<fs::path> manuscript;
    if (const char* given = getenv("QUORLAT_BENCH_MANUSCRIPT"))
        for (const QString& part : QString::fromLocal8Bit(given).split(':', Qt::SkipEmptyParts))
            manuscript.emplace_back(part.toStdString());
    double longestMs = 0;
    double longestBusyMs = 0;
    double longestStepMs = 0;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        Clock::duration longest{};
        double lastBusy = threadSeconds();
        double longestBusy = 0;
        QTimer beat;
        beat.setInterval(2);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            if (threadSeconds() - lastBusy > 0.008)
                fprintf(stderr, "busy %.2f ms\n", (threadSeconds() - lastBusy) * 1000);
            const auto now = Clock::now();
            longest = std::max(longest, now - last);
            last = now;
            const double busy = threadSeconds();
            longestBusy = std::max(longestBusy, busy - lastBusy);
            lastBusy = busy;
        });
        beat.start();
        last = Clock::now();
        lastBusy = threadSeconds();
        if (manuscript.empty())
            model.openSample();
        else
            model.open(manuscript);
        auto ended = [&] {
            auto* session = dynamic_cast<ManuscriptSession*>(model.session().get());
            return session && (std::holds_alternative<ManuscriptSession::Failed>(session->state()) ||
                               (session->run() && session->run()->ended()));
        };
        while (!ended()) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        // The last burst is drawn too.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        beat.stop();
        if (!manuscript.empty()) {
            // Down the whole claim list, a screen at a time.
            auto* list = view.findChild<QScrollArea*>("ui.manuscript.list");
            QScrollBar* bar = list->verticalScrollBar();
            for (int value = 0; value <= bar->maximum(); value += list->viewport()->height()) {
                QElapsedTimer step;
                step.start();
                bar->setValue(value);
                QCoreApplication::processEvents();
                longestStepMs = std::max(longestStepMs, static_cast<double>(step.nsecsElapsed()) / 1e6);
            }
            auto* session = dynamic_cast<ManuscriptSession*>(model.session().get());
            state.counters["claims"] =
                session && session->run() ? static_cast<double>(session->run()->loaded().manuscript.claims.size()) : 0;
            state.counters["rows_made"] =
                static_cast<double>(view.findChildren<QWidget*>(QRegularExpression("^ui\\.claim\\.\\d+$")).size());
            state.counters["longest_step_ms"] = longestStepMs;
            bar->setValue(0);
        }
        longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(longest).count());
        longestBusyMs = std::max(longestBusyMs, longestBusy * 1000);
    }
    state.counters["longest_gap_ms"] = longestMs;
    state.counters["longest_busy_ms"] = longestBusyMs;
}
BENCHMARK(heartbeat)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(scratch(), ignored);
    return 0;
}
