// The window's rebuild after the interface language changes, without the
// two fixed pauses of a change (0.25 s before the settings close, 0.4 s
// before the language is installed), on the home screen with ten recent
// manuscripts, offscreen:
//
//   rebuild_content  the menus and screens discarded and built anew in the
//                    language in force, laid out (English and Arabic in turn)
//   switch           a whole change through the language store with both
//                    pauses at zero: the settings closed, the language
//                    installed (texts, Qt's translations, direction), the
//                    window rebuilt, laid out and the settings reopened
//
//   build/bin/bench-language_switch [--benchmark_filter=...]

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "QuorlatCheck/App/AppLanguageStore.h"
#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/App/RecentManuscript.h"
#include "QuorlatCheck/App/RecentStore.h"
#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Shell/QtTranslations.h"
#include "QuorlatCheck/Shell/RootWindow.h"

namespace fs = std::filesystem;
using namespace QuorlatCheck;

namespace {

// The application's window over settings and recents in a temporary folder.
struct Window {
    fs::path folder;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<RecentStore> recents;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppLanguageStore> languages;
    std::unique_ptr<RootWindow> window;

    Window() {
        char pattern[] = "/tmp/quorlat-bench-language-XXXXXX";
        folder = ::mkdtemp(pattern);
        settings = std::make_unique<SettingsStore>(folder / "settings.json");
        registerDefaultSettings(*settings);
        settings->set(SettingsKey::welcomeSeen, true);
        const auto workFolder = [this](const UUID& id) { return folder / "work" / id.uuidString(); };
        recents = std::make_unique<RecentStore>(RecentStore::Places{folder / "recents.json", workFolder});
        for (int i = 0; i < 10; ++i) {
            RecentManuscript entry;
            entry.id = UUID::random();
            entry.name = "manuscript-" + std::to_string(i) + ".tex";
            entry.openedAt = std::chrono::system_clock::now() - std::chrono::hours(24 * i);
            recents->remember(entry);
        }
        AppModel::Services services;
        services.recents = recents.get();
        services.settings = settings.get();
        services.workFolder = workFolder;
        model = std::make_unique<AppModel>(std::move(services));

        AppLanguageStore::Environment language;
        language.settings = settings.get();
        language.platform = [] { return UILanguage::Platform{"en_US", {"en-US", "en"}}; };
        language.usageSignal = [](const std::string&, const std::map<std::string, std::string>&) {};
        language.closePause = std::chrono::milliseconds(0);
        language.applyPause = std::chrono::milliseconds(0);
        languages = std::make_unique<AppLanguageStore>(std::move(language));

        RootWindow::Options options;
        options.languages = languages.get();
        window = std::make_unique<RootWindow>(*model, *recents, *settings, options);
        window->show();
        QCoreApplication::processEvents();
    }

    ~Window() {
        window.reset();
        model.reset();
        UILanguage::replace(UILanguage::State::make(AppLanguage::Case::en, false, {}));
        applyInterfaceLanguage(AppLanguage::Case::en);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

void rebuild_content(benchmark::State& state) {
    Window w;
    const AppLanguage languages[] = {AppLanguage::Case::ar, AppLanguage::Case::en};
    std::size_t i = 0;
    for (auto _ : state) {
        const AppLanguage language = languages[i++ % 2];
        UILanguage::replace(UILanguage::State::make(language, false, {}));
        w.window->rebuildContent();
        // Laid out as it will be shown.
        w.window->grab();
    }
}
BENCHMARK(rebuild_content)->Unit(benchmark::kMillisecond);

void switch_(benchmark::State& state) {
    Window w;
    const AppLanguage languages[] = {AppLanguage::Case::ar, AppLanguage::Case::en};
    std::size_t i = 0;
    for (auto _ : state) {
        const AppLanguage language = languages[i++ % 2];
        w.model->setShowsSettings(true);
        QCoreApplication::processEvents();
        w.languages->choose(language, [&] { w.model->setShowsSettings(false); });
        while (w.languages->applied() != language || !w.model->showsSettings()) QCoreApplication::processEvents();
        w.window->grab();
    }
}
BENCHMARK(switch_)->Name("switch")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
