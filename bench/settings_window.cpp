// The settings window, offscreen:
//
//   licence_page/llama.cpp   the llama.cpp licence page made, laid out and
//                            drawn (read from the compiled-in text)
//   licence_page/largest     the same for the largest licence text (MuPDF
//                            and the libraries it uses)
//   language_switch          the interface language switched (English and
//                            Arabic in turn, right to left for Arabic) and
//                            the settings window built, laid out and drawn
//                            again on its general page, as after a change
//                            of language
//
//   build/bin/bench-settings_window [--benchmark_filter=...]

#include <stdlib.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <algorithm>
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/App/RecentStore.h"
#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatCheck/OnDeviceModel/JudgeModelStore.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/SettingsWindow/LicensesView.h"
#include "QuorlatCheck/SettingsWindow/OpenSourceLicenses.h"
#include "QuorlatCheck/SettingsWindow/SettingsWindow.h"
#include "QuorlatCheck/Shell/QtTranslations.h"

namespace fs = std::filesystem;
using namespace QuorlatCheck;

namespace {

// The folder is made once, on the first call, by mkdtemp, which fills in the XXXXXX of the
// writable pattern in place. Every later call returns that same path, so the settings, recents,
// work and models files of the benchmarks all share it until main removes it.
fs::path scratch() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "bench-settings-XXXXXX").string();
        return fs::path(mkdtemp(pattern.data()));
    }();
    return folder;
}

// For llama.cpp the component is found by name. For the largest, the components are compared by
// the size of their licence text, and max_element keeps the first of any that tie.
const OpenSourceLicenses::Component& component(bool largest) {
    const auto& all = OpenSourceLicenses::components();
    if (!largest)
        return *std::find_if(all.begin(), all.end(), [](const auto& each) { return each.name == "llama.cpp"; });
    return *std::max_element(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return OpenSourceLicenses::licenseText(a.resource).size() < OpenSourceLicenses::licenseText(b.resource).size();
    });
}

void licencePage(benchmark::State& state, bool largest) {
    const auto& shown = component(largest);
    std::size_t bytes = 0;
    // Each iteration builds a fresh page, so the timing covers making, laying out and painting the
    // page, not just repainting one that already exists.
    for (auto _ : state) {
        std::unique_ptr<QPlainTextEdit> page(LicensesView::licensePage(shown));
        page->resize(560, 520);
        page->show();
        // Processing events lets the show and resize take effect, so the grab that follows draws
        // the laid-out page.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(page->grab());
        // The bytes counter is the UTF-8 size of the text the page shows, taken from the last
        // iteration.
        bytes = static_cast<std::size_t>(page->toPlainText().toUtf8().size());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_LicencePageLlama(benchmark::State& state) { licencePage(state, false); }
void BM_LicencePageLargest(benchmark::State& state) { licencePage(state, true); }

void BM_LanguageSwitch(benchmark::State& state) {
    // The stores, app model and model store are built once, outside the timed loop, so only the
    // language change and the window are timed.
    SettingsStore settings(scratch() / "settings.json");
    registerDefaultSettings(settings);
    RecentStore recents(RecentStore::Places{scratch() / "recents.json",
                                            [](const UUID& id) { return scratch() / "work" / id.uuidString(); }});
    AppModel::Services services;
    services.settings = &settings;
    services.recents = &recents;
    services.workFolder = [](const UUID& id) { return scratch() / "work" / id.uuidString(); };
    AppModel app(std::move(services));
    JudgeModelStore::Environment environment;
    environment.folder = scratch() / "models";
    JudgeModelStore model(std::move(environment));
    bool arabic = false;
    for (auto _ : state) {
        // The language alternates from one iteration to the next: Arabic on the first, English on
        // the second, and so on.
        arabic = !arabic;
        const AppLanguage language = arabic ? AppLanguage::Case::ar : AppLanguage::Case::en;
        UILanguage::replace(UILanguage::State::make(language, false, {}));
        applyInterfaceLanguage(language);
        SettingsServices window;
        window.app = &app;
        window.model = &model;
        window.settings = &settings;
        window.mainland = [] { return false; };
        window.memory = [] { return std::uint64_t{16'000'000'000}; };
        // The window is built anew and destroyed each iteration, as after a change of language.
        SettingsWindow settingsWindow(window, "general");
        settingsWindow.resize(760, 620);
        settingsWindow.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(settingsWindow.grab());
    }
    // English is restored afterwards, so benchmarks that run later start from the same language.
    UILanguage::replace(UILanguage::State::make(AppLanguage::Case::en, false, {}));
    applyInterfaceLanguage(AppLanguage::Case::en);
}

}  // namespace

BENCHMARK(BM_LicencePageLlama)->Name("licence_page/llama.cpp")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LicencePageLargest)->Name("licence_page/largest")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LanguageSwitch)->Name("language_switch")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // With 0 as the last argument, a QT_QPA_PLATFORM already set in the environment is kept. The
    // QApplication must exist before any widget is made.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If no benchmark ran, this call creates the scratch folder and then removes it.
    fs::remove_all(scratch());
    return 0;
}
