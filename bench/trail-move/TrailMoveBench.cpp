// The interface thread while a large trail moves beside its manuscript: a
// heartbeat timer on the interface thread (every 2 ms) measures its largest
// gap from the moment the user's folder is accepted until the finished run
// shows the moved trail. The trail in the application's storage holds 2,000
// checks, the one already beside the manuscript 2,000 more (1,000 of them
// the same claims), so the move reads, merges, writes and verifies 3,000
// checks and the run then reads them back. The target: no gap over 16 ms.
//
//   build/bin/bench-trail-move [--benchmark_repetitions=N]
//
// Counters: max_gap_ms (the largest heartbeat gap), idle_gap_ms (the largest
// gap of the same heartbeat over 500 ms with nothing to do, the machine's
// own share), move_ms (folder chosen to moved trail shown) and checks (in
// the merged trail).

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "CheckCore/Trail/TrailFile.h"
#include "QuorlatCheck/App/Bookmarks.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Session/StandardSessionFiles.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Support/AppFolders.h"

namespace {

namespace fs = std::filesystem;
using namespace QuorlatCheck;
using CheckCore::Trail;

// The real files, with the trail of a manuscript opened as files kept in
// the application's storage until a trail folder is stored, as a sandboxed
// desktop grants it.
class InAppFiles : public SessionFiles {
public:
    explicit InAppFiles(std::shared_ptr<SessionFiles> real) : real_(std::move(real)) {}
    TrailPlacement::Placement placeTrail(const RecentManuscript& recent, const LoadedManuscript& loaded) override {
        auto placement = real_->placeTrail(recent, loaded);
        if (recent.trailFolder) return placement;
        const auto inApp =
            manuscriptFolder(recent.id) / (placement.anchor.filename().string() + std::string(Trail::fileSuffix));
        fs::create_directories(inApp.parent_path());
        placement.location = {inApp, true, std::nullopt};
        placement.otherPlace.reset();
        placement.trailInApp = true;
        return placement;
    }
    std::shared_ptr<CheckCore::PaperTextProvider> paperSources(const PaperSourceFolders& f) override {
        return real_->paperSources(f);
    }
    FamilyLibrary::Loaded familyCatalogs() override { return real_->familyCatalogs(); }
    TrailPlacement::Previous previousTrail(const TrailPlacement::Placement& p) override {
        return real_->previousTrail(p);
    }
    std::optional<Trail> readTrail(const fs::path& url) override { return real_->readTrail(url); }
    TrailPlacement::DecisionWrite recordDecision(CheckCore::UserDecisions& source, const std::string& hash,
                                                 const Trail::UserDecision& decision,
                                                 const std::optional<fs::path>& url) override {
        return real_->recordDecision(source, hash, decision, url);
    }
    TrailPlacement::DecisionWrite writeDecisions(const TrailPlacement::DecisionMap& decisions, const fs::path& url,
                                                 bool onlyNewer) override {
        return real_->writeDecisions(decisions, url, onlyNewer);
    }
    std::shared_ptr<ReferenceHealth::HealthCache> healthCache() override { return nullptr; }
    void flushHealthCache() override {}

private:
    std::shared_ptr<SessionFiles> real_;
};

bool processUntil(const std::function<bool()>& done, int ceilingMs = 120000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ceilingMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// `count` checks made from the run's own, numbered from `first`, every
// seventh with a decision of the user.
Trail bigTrail(const Trail& base, int first, int count) {
    Trail trail = base;
    trail.checks.clear();
    for (int i = first; i < first + count; ++i) {
        Trail::Check check = base.checks[static_cast<std::size_t>(i) % base.checks.size()];
        char id[32];
        std::snprintf(id, sizeof id, "c%05d", i);
        check.id = id;
        check.claimHash = "sha256:" + std::string(64 - std::to_string(i).size(), '0') + std::to_string(i);
        if (i % 7 == 0) {
            check.userDecision.status = Trail::UserDecision::Status::accepted;
            check.userDecision.note = "checked by hand";
            check.userDecision.date = first == 0 ? "2026-11-01T09:00:00Z" : "2026-11-02T09:00:00Z";
        }
        trail.checks.push_back(std::move(check));
    }
    return trail;
}

void BM_MoveAndMergeKeepsTheInterfaceThreadBeating(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("quorlat-bench-trail-move-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    SettingsStore settings(root / "settings.json");
    registerDefaultSettings(settings);
    settings.set(SettingsKey::lookUpOnline, false);
    settings.set(SettingsKey::useModel, false);
    double worstGap = 0, idleGap = 0, moveMs = 0;
    std::size_t checks = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path project = root / ("project-" + std::to_string(round++));
        fs::copy(ManuscriptLoader::sampleSource().folder.value(), project, fs::copy_options::recursive);
        ManuscriptSource source{ManuscriptSource::Kind::latex,
                                project / "manuscript" / "main.tex",
                                {project / "manuscript" / "references.bib"},
                                project};
        auto services = standardSessionServices({}, {}, std::nullopt, nullptr);
        services.files = std::make_shared<InAppFiles>(services.files);
        services.settings = &settings;
        RecentManuscript recent;
        recent.openedAs = RecentManuscript::OpenedAs::files;
        ManuscriptSession session(recent, source, services);
        session.load();
        if (!processUntil([&] { return session.run() && session.run()->ended() && session.run()->trail(); })) {
            state.SkipWithError("the sample's check did not end");
            break;
        }
        const Trail base = *session.run()->trail();
        CheckCore::TrailFile(session.run()->trailURL()).save(bigTrail(base, 0, 2000));
        CheckCore::TrailFile(Trail::fileURL(source.main)).save(bigTrail(base, 1000, 2000));
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        double gap = 0;
        QTimer heartbeat;
        heartbeat.setInterval(2);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gap = std::max(gap, (now - last) / 1e6);
            last = now;
        });
        heartbeat.start();
        // The same heartbeat with nothing to do: what the machine's load
        // alone costs.
        processUntil([&] { return clock.elapsed() >= 500; });
        idleGap = std::max(idleGap, gap);
        gap = 0;
        clock.restart();
        last = 0;
        session.useTrailFolder(source.main.parent_path());
        const bool shown = processUntil([&] {
            return session.trailMoved() && session.run()->trail() && session.run()->trail()->checks.size() == 3000;
        });
        heartbeat.stop();
        if (!shown) {
            state.SkipWithError("the moved trail was not shown");
            break;
        }
        gap = std::max(gap, (clock.nsecsElapsed() - last) / 1e6);
        worstGap = std::max(worstGap, gap);
        moveMs = clock.nsecsElapsed() / 1e6;
        checks = session.run()->trail()->checks.size();
    }
    state.counters["max_gap_ms"] = worstGap;
    state.counters["idle_gap_ms"] = idleGap;
    state.counters["move_ms"] = moveMs;
    state.counters["checks"] = static_cast<double>(checks);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
BENCHMARK(BM_MoveAndMergeKeepsTheInterfaceThreadBeating)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
