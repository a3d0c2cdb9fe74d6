#pragma once
// What the compare screen's tests share: a run fed by the test (with paper
// sources, earlier decisions, a policy and a language of the test's
// choosing), results with passages, and the screen over an application
// model whose path the test sets.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QUrl>
#include <map>
#include <memory>
#include <vector>

#include "CheckCore/PaperSources/PaperTextProvider.h"
#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/App/RecentStore.h"
#include "QuorlatCheck/Results/CompareView.h"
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

}  // namespace QuorlatCheck::CompareFixtures
