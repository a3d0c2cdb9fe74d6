#pragma once
// What the compare screen's tests share: a run fed by the test (with paper
// sources, earlier decisions, a policy and a language of the test's
// choosing), results with passages, the screen over an application
// model whose path the test sets, the screen over a real manuscript the
// application checks, and pictures of the screen.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTextEdit>
#include <QUrl>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "CheckCore/PaperSources/PaperTextProvider.h"
#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/App/RecentStore.h"
#include "QuorlatCheck/Results/CompareView.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Session/StandardSessionFiles.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "tests/QuorlatCheck/Results/ResultsFixtures.h"
#include "tests/Support/TempFolder.h"

namespace QuorlatCheck::CompareFixtures {

using namespace ResultsFixtures;

inline CheckCore::Paragraph paragraph(std::int64_t index, std::string text, std::int64_t page = 1,
                                      CheckCore::Paragraph::Kind kind = CheckCore::Paragraph::Kind::body) {
    CheckCore::Paragraph made;
    made.index = index;
    made.page = page;
    made.kind = kind;
    made.text = std::move(text);
    return made;
}

inline CheckCore::Candidate candidate(std::string key, CheckCore::Paragraph of) {
    CheckCore::Candidate made;
    made.key = std::move(key);
    made.paragraph = std::move(of);
    return made;
}

// Papers by cite key, served as a run's paper sources.
struct FakePapers : CheckCore::PaperTextProvider {
    std::map<std::string, CheckCore::PaperText> texts;
    std::optional<CheckCore::PaperText> text(const CheckCore::Reference& reference) override {
        auto found = texts.find(reference.key);
        if (found == texts.end()) return std::nullopt;
        return found->second;
    }
};

struct RunOptions {
    VerdictPolicy policy{false, true, false};
    std::shared_ptr<CheckCore::PaperTextProvider> sources;
    std::map<std::string, CheckCore::Trail::UserDecision> decisions;
    ManuscriptLanguage language = ManuscriptLanguage::english();
    std::optional<CheckCore::PDFManuscript::Result> pdf;
};

inline std::unique_ptr<CheckRun> makeRun(std::vector<CheckCore::Claim> claims, RunOptions options = {}) {
    CheckRun::Setup setup;
    for (std::size_t i = 0; i < claims.size(); ++i) claims[i].index = static_cast<std::int64_t>(i);
    setup.parts.loaded.manuscript.claims = std::move(claims);
    setup.parts.loaded.language = options.language;
    setup.parts.loaded.pdf = std::move(options.pdf);
    setup.parts.sources = std::move(options.sources);
    setup.policy = options.policy;
    setup.decisions = std::move(options.decisions);
    auto run = std::make_unique<CheckRun>(std::move(setup));
    run->handle(CheckCore::CheckEvent::Started{static_cast<std::int64_t>(run->loaded().manuscript.claims.size())});
    return run;
}

// The compare screen over a run, shown offscreen at the given width.
struct Screen {
    TestSupport::TempFolder folder{"compare-view"};
    SettingsStore settings{folder.path() / "settings.json"};
    RecentStore recents{RecentStore::Places{folder.path() / "recents.json", [this](const UUID& id) {
                                                return folder.path() / "work" / id.uuidString() / "";
                                            }}};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<CheckRun> run;
    std::unique_ptr<CompareView> view;
    std::vector<QUrl> opened;

    explicit Screen(std::unique_ptr<CheckRun> shown, int width = 1000) : run(std::move(shown)) {
        registerDefaultSettings(settings);
        settings.set(SettingsKey::welcomeSeen, true);
        AppModel::Services services;
        services.recents = &recents;
        services.settings = &settings;
        model = std::make_unique<AppModel>(std::move(services));
        CompareView::Services screen;
        screen.open = [this](const QUrl& url) { opened.push_back(url); };
        screen.run = [this] { return run.get(); };
        view = std::make_unique<CompareView>(*model, std::move(screen));
        view->resize(width, 900);
        view->show();
    }
    ~Screen() {
        view.reset();
        run.reset();
    }
    void open(int index) { model->setPath({Route::manuscript(), Route::compare(index)}); }
    template <typename T = QWidget>
    T* find(const char* name) const {
        return ResultsFixtures::shown<T>(*view, name);
    }
    // The text of a shown label, button or text view; empty when not shown.
    QString text(const char* name) const {
        QWidget* widget = find(name);
        if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
        if (auto* edit = qobject_cast<QTextEdit*>(widget)) return edit->toPlainText();
        if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text();
        return {};
    }
};

// The compare screen over the application's own sessions: real
// manuscripts opened and checked by the rules (no model, nothing online),
// with settings, recents and the data folder (XDG_DATA_HOME, given back
// when the screen goes) in a folder of the test's.
struct RealScreen {
    TestSupport::TempFolder folder;
    SettingsStore settings{folder.path() / "settings.json"};
    RecentStore recents{RecentStore::Places{folder.path() / "recents.json", [this](const UUID& id) {
                                                return folder.path() / "work" / id.uuidString() / "";
                                            }}};
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    std::unique_ptr<AppModel> model;
    std::unique_ptr<CompareView> view;

    RealScreen(const std::string& prefix, int width, int height) : folder(prefix) {
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((folder.path() / "data").string()));
        registerDefaultSettings(settings);
        settings.set(SettingsKey::useModel, false);
        settings.set(SettingsKey::lookUpOnline, false);
        settings.set(SettingsKey::welcomeSeen, true);
        ManuscriptSession::Services sessionServices =
            standardSessionServices(JudgeEngines{}, {}, folder.path() / "data" / "family", nullptr);
        sessionServices.settings = &settings;
        AppModel::Services services;
        services.makeSession = ManuscriptSession::maker([sessionServices] { return sessionServices; });
        services.recents = &recents;
        services.settings = &settings;
        services.workFolder = [this](const UUID& id) { return folder.path() / "work" / id.uuidString() / ""; };
        model = std::make_unique<AppModel>(std::move(services));
        view = std::make_unique<CompareView>(*model, CompareView::Services{});
        view->resize(width, height);
        view->show();
        QObject::connect(model.get(), &AppModel::sessionChanged, view.get(), [this] { view->showSession(); });
    }
    ~RealScreen() {
        view.reset();
        model.reset();
        if (dataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", dataHome);
    }
    RealScreen(const RealScreen&) = delete;
    RealScreen& operator=(const RealScreen&) = delete;

    ManuscriptSession* session() const { return dynamic_cast<ManuscriptSession*>(model->session().get()); }
    bool ended() const { return session() && session()->run() && session()->run()->ended(); }

    // Unpacks each gzip file of `source` into `target` under its new name,
    // as a user has them (run under ASSERT_NO_FATAL_FAILURE).
    static void unpack(const std::filesystem::path& source, const std::filesystem::path& target,
                       std::initializer_list<std::pair<const char*, const char*>> files) {
        std::filesystem::create_directories(target);
        for (const auto& [from, to] : files) {
            QProcess gzip;
            gzip.setStandardOutputFile(QString::fromStdString((target / to).string()));
            gzip.start("gzip", {"-dc", QString::fromStdString((source / from).string())});
            ASSERT_TRUE(gzip.waitForFinished(30000));
        }
    }

    // Opens the files; true once their check ended.
    bool open(const std::vector<std::filesystem::path>& files) {
        model->open(files);
        return waitUntil([this] { return ended(); });
    }

    // Picks `pdf` for the paper cited as `key`; true once the check it
    // starts again ended.
    bool pickPDF(const std::filesystem::path& pdf, const std::string& key) {
        CheckRun* before = session()->run();
        session()->pickPDF(pdf, key);
        return waitUntil([&] { return session()->run() != before && ended(); });
    }
};

// Draws `widget` into build/test-artifacts/compare/<name>.png.
inline void saveShot(QWidget& widget, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(QUORLAT_BINARY_DIR) / "test-artifacts" / "compare";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(QString::fromStdString((folder / (name + ".png")).string()))) << name;
}

}  // namespace QuorlatCheck::CompareFixtures
