// The update views in a window: the required screen and the notice in
// their layer, the client's card, section and menu command, and pictures of
// each (build/test-artifacts/update/, light and dark, left-to-right and
// right-to-left).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <filesystem>

#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Shell/AppearancePalettes.h"
#include "QuorlatCheck/Updates/AppUpdateGate.h"
#include "QuorlatCheck/Updates/AppUpdateViews.h"
#include "QuorlatCheck/Updates/AppUpdates.h"
#include "QuorlatCheck/Updates/UpdateClient.h"
#include "QuorlatCheck/Updates/UpdateClientViews.h"
#include "QuorlatCheck/Updates/UpdateOverlay.h"
#include "tests/QuorlatCheck/Updates/FakeUpdaterPlugin.h"
#include "tests/QuorlatCheck/Updates/UpdateFixtures.h"
#include "tests/Support/TempFolder.h"

using namespace QuorlatCheck;
namespace fs = std::filesystem;

namespace {

// Runs what is pending, widgets let go of included.
void settle() {
    // processEvents alone does not destroy widgets queued with deleteLater; dispatching the
    // DeferredDelete events as well makes sure a dismissed card or an old view is really gone, so
    // a following findChild no longer finds it.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One appearance for a picture: both fields go into the file name, so each of the four
// combinations below writes its own file.
struct Look {
    const char* theme;
    const char* language;
};
const std::vector<Look> looks = {{"light", "en"}, {"dark", "en"}, {"light", "ar"}, {"dark", "ar"}};

// Fusion draws the same on every platform, so the pictures of one look stay comparable; the dark
// look takes darkPalette, and every other theme takes the style's standard palette.
void applyLook(const Look& look) {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(std::string(look.theme) == "dark" ? darkPalette()
                                                               : QApplication::style()->standardPalette());
    // Arabic switches both the layout direction and the interface language; any other language
    // code gives English and left-to-right. All of this is application-wide state, which is why
    // the fixture restores it.
    const bool arabic = std::string(look.language) == "ar";
    QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    UILanguage::replace(UILanguage::State::make(arabic ? AppLanguage::Case::ar : AppLanguage::Case::en, false, {}));
}

// Writes e.g. "required.dark.ar.png" under the build folder's test-artifacts/update. Pending
// events run first so layout and painting are done before the grab; a failed save is a non-fatal
// expectation, so the test goes on.
void picture(QWidget& window, const std::string& name, const Look& look) {
    const fs::path folder = fs::path(QUORLAT_BINARY_DIR) / "test-artifacts" / "update";
    fs::create_directories(folder);
    const QString file =
        QString::fromStdString((folder / (name + "." + look.theme + "." + look.language + ".png")).string());
    QApplication::processEvents();
    EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
}

// Shared by each view test: `opened` records every address the client or the update state asks to
// open, and `openCommandChanges` counts calls of the gate's callback for the window's open
// commands.
struct ViewsTest : ::testing::Test {
    TestSupport::TempFolder folder;
    SettingsStore store{folder.path() / "settings.json"};
    UpdatesTest::FakeUpdaterPlugin plugin;
    std::vector<std::string> opened;
    int openCommandChanges = 0;

    // Every test may leave a dark palette, right-to-left layout or Arabic behind; going back to
    // light English keeps the next test's starting state the same.
    ~ViewsTest() override { applyLook({"light", "en"}); }

    // A plain main window with a File menu and a label as content, so tests can see whether a
    // layer blocks the content (centralWidget disabled) and what lies under its middle.
    std::unique_ptr<QMainWindow> window() {
        auto made = std::make_unique<QMainWindow>();
        made->menuBar()->addMenu("&File");
        made->setCentralWidget(new QLabel("The manuscript's screen"));
        made->resize(640, 480);
        return made;
    }
    // With `available` false the public key is emptied; AnUnavailableClientShowsNoTrace shows such
    // a client adds no command, section, layer or card.
    std::unique_ptr<UpdateClient> client(bool available = true) {
        UpdateClient::Environment environment = UpdatesTest::clientEnvironment(folder.path(), plugin);
        if (!available) environment.publicKey = "";
        environment.openAddress = [this](const std::string& address) { opened.push_back(address); };
        return std::make_unique<UpdateClient>(environment);
    }
    std::unique_ptr<AppUpdates> updates(const std::string& entry, UpdateClient* updateClient = nullptr) {
        return UpdatesTest::storedAnswerUpdates(
            store, entry, updateClient, [this](const std::string& address) { opened.push_back(address); },
            "maker.example");
    }
    // The gate is made with new and its pointer returned; each call builds a fresh gate on
    // `target`, and its callback only counts.
    AppUpdateGate* gate(QMainWindow& target, AppUpdates& model, UpdateClient* updateClient = nullptr) {
        return new AppUpdateGate(target, model, updateClient, [this] { ++openCommandChanges; });
    }
};

// The maker's message "<b>x</b>" must come back character for character with the plain text
// format, so markup in it is shown, not rendered.
TEST_F(ViewsTest, TheRequiredScreenShowsTheMakersMessageAsPlainText) {
    for (const Look& look : looks) {
        applyLook(look);
        auto target = window();
        auto model = updates(R"({"minimumVersion": "3.0", "message": {"en": "<b>x</b>"}})");
        AppUpdateGate* shownGate = gate(*target, *model);
        target->show();
        ASSERT_EQ(shownGate->current().kind, AppUpdateGate::Shown::Kind::required);
        auto* text = target->findChild<QLabel*>("ui.update.requiredText");
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), "<b>x</b>");
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        EXPECT_FALSE(target->centralWidget()->isEnabled());
        EXPECT_TRUE(shownGate->overlay().isVisible());
        EXPECT_TRUE(target->findChild<QLabel*>("ui.update.required"));
        // Nothing but the update button.
        const auto buttons = shownGate->overlay().findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons.front()->objectName(), "ui.update.button");
        picture(*target, "required", look);
        QTest::mouseClick(buttons.front(), Qt::LeftButton);
        EXPECT_EQ(opened.back(), "https://maker.example/");
    }
    // One callback per look: each of the four gates reported exactly one change of the open
    // commands while showing its required screen.
    EXPECT_EQ(openCommandChanges, static_cast<int>(looks.size()));
}

TEST_F(ViewsTest, WithoutAMessageTheStandardTextShowsAndATallScreenScrolls) {
    auto target = window();
    auto model = updates(R"({"minimumVersion": "3.0"})");
    gate(*target, *model);
    target->show();
    auto* text = target->findChild<QLabel*>("ui.update.requiredText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), updateText("update.required.text"));
    // At 320×160 the required screen cannot fit, so its scroll area must show a vertical scroll
    // bar.
    target->resize(320, 160);
    QApplication::processEvents();
    auto* scroll = target->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
}

TEST_F(ViewsTest, TheNoticeIsPutOffOrOpened) {
    for (const Look& look : looks) {
        applyLook(look);
        auto target = window();
        auto model = updates(R"({"latestVersion": "2.2"})");
        AppUpdateGate* shownGate = gate(*target, *model);
        target->show();
        ASSERT_EQ(shownGate->current().kind, AppUpdateGate::Shown::Kind::notice);
        auto* text = target->findChild<QLabel*>("ui.update.noticeText");
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->text().contains("2.2"));
        picture(*target, "notice", look);
        // "Later" hides the layer, enables the content again and opens nothing.
        QTest::mouseClick(target->findChild<QPushButton*>("ui.update.later"), Qt::LeftButton);
        EXPECT_EQ(shownGate->current().kind, AppUpdateGate::Shown::Kind::none);
        EXPECT_FALSE(shownGate->overlay().isVisible());
        EXPECT_TRUE(target->centralWidget()->isEnabled());
        EXPECT_TRUE(opened.empty());
        // Putting the notice off is stored in the settings; without removing it the next look's
        // fresh model would show no notice at all.
        store.remove(SettingsKey::appUpdateDismissed);
    }
    auto target = window();
    auto model = updates(R"({"latestVersion": "2.2"})");
    AppUpdateGate* shownGate = gate(*target, *model);
    target->show();
    // The update button both opens the maker's page once and stores the same dismissal as "Later",
    // here "2.2+", so the notice does not come back.
    QTest::mouseClick(target->findChild<QPushButton*>("ui.update.button"), Qt::LeftButton);
    EXPECT_EQ(shownGate->current().kind, AppUpdateGate::Shown::Kind::none);
    EXPECT_EQ(store.string(SettingsKey::appUpdateDismissed), "2.2+");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://maker.example/"}));
}

TEST_F(ViewsTest, ANoticeWithoutVersionHasNoMessage) {
    for (const Look& look : looks) {
        applyLook(look);
        auto target = window();
        // The overlay is used directly, without a gate, to present a notice built with no version
        // and two callbacks that do nothing.
        UpdateOverlay overlay(*target, 1);
        overlay.present(new AppUpdateNoticeView(
            std::nullopt, [] {}, [] {}));
        target->show();
        EXPECT_FALSE(target->findChild<QLabel*>("ui.update.noticeText"));
        EXPECT_TRUE(target->findChild<QPushButton*>("ui.update.later"));
        picture(*target, "notice-noversion", look);
    }
}

TEST_F(ViewsTest, ANoticeTurnsIntoTheRequiredScreenInPlace) {
    auto target = window();
    auto model = updates(R"({"latestVersion": "2.2"})");
    AppUpdateGate* shownGate = gate(*target, *model);
    target->show();
    // Kept to prove the change below reuses the same layer object rather than making a new one.
    UpdateOverlay* layer = &shownGate->overlay();
    store.set(SettingsKey::appUpdateAnswer, R"({"platforms":{"check-linux":{"minimumVersion":"3.0"}}})");
    // The stored answer is replaced and decided again from the cache, without any fetch, turning
    // the notice into the required screen.
    model->decideFromCache();
    EXPECT_EQ(shownGate->current().kind, AppUpdateGate::Shown::Kind::required);
    EXPECT_EQ(&shownGate->overlay(), layer);
    // The replaced notice view is deleted only once deferred deletes run; before that its text
    // label could still be found.
    settle();
    EXPECT_FALSE(target->findChild<QLabel*>("ui.update.noticeText"));
    store.set(SettingsKey::appUpdateAnswer, R"({"platforms":{"check-linux":{}}})");
    model->decideFromCache();
    EXPECT_FALSE(layer->isVisible());
    EXPECT_TRUE(target->centralWidget()->isEnabled());
    // Two changes: one entering the required screen, one leaving it when the empty answer leads to
    // no decision.
    EXPECT_EQ(openCommandChanges, 2);
}

TEST_F(ViewsTest, TheStatusCardFollowsThePhase) {
    // Each step feeds its (code, fraction) events to the client in order, all with the step's
    // text; -1 stands for no fraction. `buttons` lists the buttons that step's card must offer.
    struct Step {
        const char* name;
        std::vector<std::pair<std::int64_t, double>> events;
        std::optional<std::string> text;
        std::vector<const char*> buttons;
    };
    const std::vector<Step> steps = {
        {"card-checking", {{0, -1}}, {}, {"ui.mac_update.cancel"}},
        {"card-available", {{1, -1}}, std::string("2.2"), {"ui.mac_update.later", "ui.mac_update.install"}},
        {"card-downloading", {{1, -1}, {2, -1}, {2, 0.4}}, std::string("2.2"), {"ui.mac_update.cancel"}},
        {"card-failed",
         {{5, -1}},
         std::string("The update was refused: the download's SHA-256 differs."),
         {"ui.mac_update.close", "ui.mac_update.open_page"}},
    };
    for (const Look& look : looks) {
        applyLook(look);
        // Every step gets a fresh client, window, model and gate, so no card survives from the
        // step before.
        for (const Step& step : steps) {
            auto updateClient = client();
            auto target = window();
            auto model = updates(R"({})", updateClient.get());
            gate(*target, *model, updateClient.get());
            target->show();
            EXPECT_FALSE(target->findChild<QWidget*>("ui.mac_update.status"));
            // The check starts with a page address; this is what lets the failed card offer
            // open_page.
            updateClient->start(UpdateFlow::Origin::checkForUpdates, std::string("https://maker.example/"));
            for (auto [code, fraction] : step.events) updateClient->updaterWithEvent(code, fraction, step.text);
            QApplication::processEvents();
            ASSERT_TRUE(target->findChild<QWidget*>("ui.mac_update.status")) << step.name;
            for (const char* button : step.buttons) EXPECT_TRUE(target->findChild<QPushButton*>(button)) << button;
            picture(*target, step.name, look);
            // Opening the download page from the failed card also closes the card and gives the
            // content back.
            if (std::string(step.name) == "card-failed") {
                QTest::mouseClick(target->findChild<QPushButton*>("ui.mac_update.open_page"), Qt::LeftButton);
                settle();
                EXPECT_FALSE(target->findChild<QWidget*>("ui.mac_update.status"));
                EXPECT_TRUE(target->centralWidget()->isEnabled());
            }
        }
    }
}

TEST_F(ViewsTest, AFailedCardWithoutADownloadPageOffersOnlyClose) {
    auto updateClient = client();
    auto target = window();
    auto model = updates(R"({})", updateClient.get());
    gate(*target, *model, updateClient.get());
    target->show();
    // Started with an empty page address, the failed card has only Close, and openPage then opens
    // nothing.
    updateClient->start(UpdateFlow::Origin::checkForUpdates, std::string());
    updateClient->updaterWithEvent(5, -1, std::string("refused"));
    QApplication::processEvents();
    ASSERT_TRUE(target->findChild<QWidget*>("ui.mac_update.status"));
    EXPECT_TRUE(target->findChild<QPushButton*>("ui.mac_update.close"));
    EXPECT_FALSE(target->findChild<QPushButton*>("ui.mac_update.open_page"));
    updateClient->openPage();
    EXPECT_TRUE(opened.empty());
}

TEST_F(ViewsTest, KeysOnTheCard) {
    auto updateClient = client();
    auto target = window();
    auto model = updates(R"({})", updateClient.get());
    gate(*target, *model, updateClient.get());
    target->show();
    // Escape on the card while it checks cancels, bringing the client back to idle.
    updateClient->start(UpdateFlow::Origin::checkForUpdates);
    QApplication::processEvents();
    QTest::keyClick(target->findChild<QWidget*>("ui.mac_update.status"), Qt::Key_Escape);
    EXPECT_EQ(updateClient->phase(), UpdateFlow::Phase::idle());
    updateClient->start(UpdateFlow::Origin::checkForUpdates);
    updateClient->updaterWithEvent(1, -1, std::string("2.2"));
    QApplication::processEvents();
    // Return on the card offering 2.2 accepts the default action: the plug-in is asked to install
    // and the phase becomes downloading with no fraction yet.
    QTest::keyClick(target->findChild<QWidget*>("ui.mac_update.status"), Qt::Key_Return);
    EXPECT_EQ(updateClient->phase(), UpdateFlow::Phase::downloading(std::nullopt));
    EXPECT_EQ(plugin.calls.back(), "install");
}

TEST_F(ViewsTest, TheSectionAndTheMenuCommandStartACheck) {
    auto updateClient = client();
    auto target = window();
    addUpdateClientCommands(*target->menuBar(), *updateClient);
    auto* command = target->findChild<QAction*>("ui.menu.checkForUpdates");
    ASSERT_TRUE(command);
    std::unique_ptr<UpdateClientSettingsSection> section(UpdateClientSettingsSection::make(*updateClient));
    ASSERT_TRUE(section);
    EXPECT_TRUE(section->checkButton().isEnabled());
    command->trigger();
    EXPECT_EQ(plugin.calls, (std::vector<std::string>{"start askFirst"}));
    // The section's check button stays disabled for events 0 to 4 and is enabled again at 5, so no
    // second check can start while one runs.
    for (auto [code, enabled] : std::vector<std::pair<std::int64_t, bool>>{
             {0, false}, {1, false}, {2, false}, {3, false}, {4, false}, {5, true}}) {
        updateClient->updaterWithEvent(code, -1, std::string("2.2"));
        EXPECT_EQ(section->checkButton().isEnabled(), enabled) << code;
    }
    QTest::mouseClick(&section->checkButton(), Qt::LeftButton);
    EXPECT_EQ(updateClient->phase(), UpdateFlow::Phase::checking());
    // After the click from the section, event 6 also enables the button again.
    updateClient->updaterWithEvent(6, -1, std::nullopt);
    EXPECT_TRUE(section->checkButton().isEnabled());
    for (const Look& look : looks) {
        applyLook(look);
        section->resize(420, 160);
        picture(*section, "section", look);
    }
}

// A client without a key leaves the window as it was: no menu added, no settings section, no
// update layer, and starting a check never reaches the plug-in.
TEST_F(ViewsTest, AnUnavailableClientShowsNoTrace) {
    auto updateClient = client(false);
    auto target = window();
    const auto menus = target->menuBar()->actions().size();
    addUpdateClientCommands(*target->menuBar(), *updateClient);
    EXPECT_EQ(target->menuBar()->actions().size(), menus);
    EXPECT_FALSE(target->findChild<QAction*>("ui.menu.checkForUpdates"));
    EXPECT_EQ(UpdateClientSettingsSection::make(*updateClient), nullptr);
    auto model = updates(R"({})", updateClient.get());
    gate(*target, *model, updateClient.get());
    target->show();
    EXPECT_FALSE(target->findChild<UpdateOverlay*>("ui.mac_update.layer"));
    updateClient->start(UpdateFlow::Origin::checkForUpdates);
    QApplication::processEvents();
    EXPECT_FALSE(target->findChild<QWidget*>("ui.mac_update.status"));
    EXPECT_TRUE(plugin.calls.empty());
}

}  // namespace
