// The update views in the application's own window: the Help menu's command
// and the layers (required screen, notice, the client's card) across a
// change of the interface language, which builds the window's content
// anew; and the card of a check started from the settings' about page,
// shown over the settings and answered there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>

#include "QuorlatCheck/App/AppLanguageStore.h"
#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/App/RecentStore.h"
#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatCheck/Observability/CheckObservability.h"
#include "QuorlatCheck/OnDeviceModel/JudgeModelStore.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Shell/QtTranslations.h"
#include "QuorlatCheck/Shell/RootWindow.h"
#include "QuorlatCheck/Updates/AppUpdateGate.h"
#include "QuorlatCheck/Updates/AppUpdates.h"
#include "QuorlatCheck/Updates/UpdateClient.h"
#include "QuorlatCheck/Updates/UpdateOverlay.h"
#include "tests/QuorlatCheck/Updates/FakeUpdaterPlugin.h"
#include "tests/QuorlatCheck/Updates/UpdateFixtures.h"
#include "tests/Support/TempFolder.h"

using namespace QuorlatCheck;
namespace fs = std::filesystem;

namespace {

void useLanguage(AppLanguage language) {
    UILanguage::replace(UILanguage::State::make(language, false, {}));
    applyInterfaceLanguage(language);
}

// The application's window over the test's own settings, recents, language
// store, reporting and model store, with an update client over a fake
// plug-in and the update state of a stored answer, put together as the
// application does.
struct WindowFixture {
    TestSupport::TempFolder folder{"update-window"};
    SettingsStore settings{folder.path() / "settings.json"};
    RecentStore recents{RecentStore::Places{folder.path() / "recents.json",
                                            [this](const UUID& id) { return folder.path() / id.uuidString(); }}};
    std::unique_ptr<AppModel> app;
    std::unique_ptr<CheckObservability> observability;
    std::unique_ptr<AppLanguageStore> languages;
    std::unique_ptr<JudgeModelStore> models;
    UpdatesTest::FakeUpdaterPlugin plugin;
    std::unique_ptr<UpdateClient> client;
    std::unique_ptr<AppUpdates> updates;
    std::unique_ptr<RootWindow> window;
    AppUpdateGate* gate = nullptr;

    // `answer`: the maker's answer for this platform, as the settings keep it.
    explicit WindowFixture(const std::string& answer) {
        useLanguage(AppLanguage::Case::en);
        registerDefaultSettings(settings);
        settings.set(SettingsKey::welcomeSeen, true);
        AppModel::Services services;
        services.recents = &recents;
        services.settings = &settings;
        services.workFolder = [this](const UUID& id) { return folder.path() / "work" / id.uuidString(); };
        app = std::make_unique<AppModel>(std::move(services));
        CheckObservability::Environment reporting;
        reporting.settings = &settings;
        observability = std::make_unique<CheckObservability>(std::move(reporting));
        AppLanguageStore::Environment language;
        language.settings = &settings;
        language.platform = [] { return UILanguage::Platform{"en_US", {"en-US"}}; };
        language.usageSignal = [](const std::string&, const std::map<std::string, std::string>&) {};
        language.closePause = std::chrono::milliseconds(30);
        language.applyPause = std::chrono::milliseconds(30);
        languages = std::make_unique<AppLanguageStore>(std::move(language));
        JudgeModelStore::Environment modelEnvironment;
        modelEnvironment.folder = folder.path() / "models";
        modelEnvironment.freeSpace = [] { return std::nullopt; };
        models = std::make_unique<JudgeModelStore>(std::move(modelEnvironment));

        client = std::make_unique<UpdateClient>(UpdatesTest::clientEnvironment(folder.path(), plugin));
        updates = UpdatesTest::storedAnswerUpdates(settings, answer, client.get(), [](const std::string&) {});

        RootWindow::Options options;
        options.updateRequired = [this] { return updates->decision().kind == AppUpdatePolicy::Kind::required; };
        options.languages = languages.get();
        options.observability = observability.get();
        options.modelStore = models.get();
        options.updates = client.get();
        options.memory = 16'000'000'000ULL;
        window = std::make_unique<RootWindow>(*app, recents, settings, options);
        gate = new AppUpdateGate(*window, *updates, client.get(), [this] { window->updateOpenActions(); });
        window->resize(760, 640);
        window->show();
        QApplication::processEvents();
    }
    ~WindowFixture() {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        useLanguage(AppLanguage::Case::en);
    }

    // Chooses `language` as the general page does and waits until the
    // window is built anew in it and the settings are open again.
    void changeLanguage(AppLanguage language) {
        languages->choose(language, [this] { app->setShowsSettings(false); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return languages->applied() == language && app->showsSettings(); }));
        QApplication::processEvents();
    }
    QDialog* settingsWindow() const { return window->findChild<QDialog*>("ui.settings"); }
    // The widget a click at the middle of the window's content lands on.
    QWidget* underTheMiddle() const { return window->childAt(window->centralWidget()->geometry().center()); }
};

bool within(const QWidget* widget, const QWidget* ancestor) {
    for (const QWidget* each = widget; each; each = each->parentWidget())
        if (each == ancestor) return true;
    return false;
}

}  // namespace

// The Help menu's "Check for Updates…" is built with the window's menus:
// after a change of language it is there, once, in the new language.
TEST(UpdateViewsInWindow, TheHelpMenuCommandOutlivesALanguageChange) {
    WindowFixture f(R"({})");
    for (AppLanguage language : {AppLanguage(AppLanguage::Case::en), AppLanguage(AppLanguage::Case::de)}) {
        SCOPED_TRACE(std::string(language.code()));
        if (language != AppLanguage::Case::en) f.changeLanguage(language);
        const auto commands = f.window->findChildren<QAction*>("ui.menu.checkForUpdates");
        ASSERT_EQ(commands.size(), 1);
        EXPECT_EQ(commands.front()->text(), updateText("update.mac.check"));
        auto* help = f.window->menuBar()->findChild<QMenu*>("ui.menu.help");
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->title(), updateText("menu.help"));
        const std::size_t calls = f.plugin.calls.size();
        commands.front()->trigger();
        ASSERT_EQ(f.plugin.calls.size(), calls + 1);
        EXPECT_EQ(f.plugin.calls.back(), "start askFirst");
        f.client->updaterWithEvent(5, -1, std::nullopt);
        f.client->dismiss();
        ASSERT_EQ(f.client->phase(), UpdateFlow::Phase::idle());
    }
}

// A required update's screen and a recommended update's notice stay above
// the window's content when a change of language builds it anew: the
// content beneath stays disabled, and the layer speaks the new language.
TEST(UpdateViewsInWindow, UpdateLayersStayAboveTheContentAfterALanguageChange) {
    struct Case {
        const char* answer;
        AppUpdateGate::Shown::Kind kind;
        const char* text;
        const char* key;
    };
    for (const Case& c :
         {Case{R"({"minimumVersion": "3.0"})", AppUpdateGate::Shown::Kind::required, "ui.update.required",
               "update.required.title"},
          Case{R"({"latestVersion": "2.2"})", AppUpdateGate::Shown::Kind::notice, "ui.update.later", "update.later"}}) {
        SCOPED_TRACE(c.answer);
        WindowFixture f(c.answer);
        ASSERT_EQ(f.gate->current().kind, c.kind);
        ASSERT_TRUE(within(f.underTheMiddle(), &f.gate->overlay()));
        f.changeLanguage(AppLanguage::Case::de);
        // The settings opened again after the change; behind them the
        // window stands as before it.
        ASSERT_NE(f.settingsWindow(), nullptr);
        f.settingsWindow()->reject();
        QApplication::processEvents();
        EXPECT_TRUE(f.gate->overlay().isVisible());
        EXPECT_FALSE(f.window->centralWidget()->isEnabled()) << "the content stays blocked";
        EXPECT_TRUE(within(f.underTheMiddle(), &f.gate->overlay())) << "the layer stands above the new content";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* shown = f.gate->overlay().findChild<QWidget*>(c.text);
        ASSERT_NE(shown, nullptr);
        const QString text = qobject_cast<QLabel*>(shown) ? qobject_cast<QLabel*>(shown)->text()
                                                          : qobject_cast<QPushButton*>(shown)->text();
        EXPECT_EQ(text, updateText(c.key));
        EXPECT_EQ(f.window->openFilesAction().isEnabled(), c.kind != AppUpdateGate::Shown::Kind::required);
    }
}

// A check for updates started from the settings' about page shows its card
// over the settings, where it is answered; the settings stay open and
// usable afterwards. Closed while the card shows, the settings leave the
// card over the window; the card also outlives a change of language.
TEST(UpdateViewsInWindow, TheCardOfACheckFromTheAboutPageShowsOverTheSettings) {
    WindowFixture f(R"({})");
    f.app->setSettingsStart("about");
    f.app->setShowsSettings(true);
    QDialog* settings = f.settingsWindow();
    ASSERT_NE(settings, nullptr);
    auto* check = settings->findChild<QPushButton*>("ui.settings.check_updates");
    ASSERT_NE(check, nullptr);
    QTest::mouseClick(check, Qt::LeftButton);
    ASSERT_EQ(f.client->phase(), UpdateFlow::Phase::checking());
    QApplication::processEvents();
    auto* card = f.window->findChild<QWidget*>("ui.mac_update.status");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(within(card, settings)) << "the card is over the settings, not behind them";
    EXPECT_TRUE(card->isVisible());
    // It is answered there: an update is offered and put off.
    f.client->updaterWithEvent(1, -1, std::string("2.2"));
    QApplication::processEvents();
    auto* later = settings->findChild<QPushButton*>("ui.mac_update.later");
    ASSERT_NE(later, nullptr);
    QTest::mouseClick(later, Qt::LeftButton);
    EXPECT_EQ(f.client->phase(), UpdateFlow::Phase::idle());
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.window->findChild<QWidget*>("ui.mac_update.status"), nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_TRUE(check->isEnabled());
    EXPECT_TRUE(check->isEnabledTo(settings)) << "nothing of the settings stays blocked";

    // Checked again and the settings closed meanwhile: the card goes over
    // the window, still answerable.
    QTest::mouseClick(check, Qt::LeftButton);
    QApplication::processEvents();
    settings->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* shown = f.window->findChild<QWidget*>("ui.mac_update.status");
        return shown && shown->isVisible() && !f.settingsWindow();
    }));
    EXPECT_TRUE(within(f.underTheMiddle(), f.window->findChild<QWidget*>("ui.mac_update.status")));

    // A change of language rebuilds the window: the card stays in front,
    // over the settings that open again, and speaks the new language.
    f.changeLanguage(AppLanguage::Case::de);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* shown = f.window->findChild<QWidget*>("ui.mac_update.status");
        return shown && shown->isVisible() && f.settingsWindow() && within(shown, f.settingsWindow());
    }));
    auto* cancel = f.settingsWindow()->findChild<QPushButton*>("ui.mac_update.cancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), updateText("common.cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(f.plugin.calls.back(), "cancel");
}
