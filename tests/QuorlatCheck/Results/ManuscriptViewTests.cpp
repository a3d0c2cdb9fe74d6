// The manuscript screen over a real session: reading, failure, the tabs
// and the order menu, the reading guide, a real check of TeX Live's acmart
// sample, a pick that cannot be kept, Stop while preparing, the papers
// folder's privacy note, and screenshots in light and dark, English,
// Arabic and Hebrew.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/App/RecentStore.h"
#include "QuorlatCheck/Language/AppLanguage.h"
#include "QuorlatCheck/Language/UILanguage.h"
#include "QuorlatCheck/OwnKey/MainlandKeyConfig.h"
#include "QuorlatCheck/OwnKey/OwnKeyProvider.h"
#include "QuorlatCheck/OwnKey/OwnKeySettings.h"
#include "QuorlatCheck/OwnKey/StoredKeyCache.h"
#include "QuorlatCheck/Results/ManuscriptView.h"
#include "QuorlatCheck/Results/StatusHeader.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Session/StandardSessionFiles.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Shell/AppearancePalettes.h"
#include "QuorlatCheck/Shell/QtTranslations.h"
#include "tests/QuorlatCheck/OwnKey/ForgetStoredKey.h"
#include "tests/QuorlatCheck/Results/ResultsFixtures.h"
#include "tests/Support/TempFolder.h"

namespace QuorlatCheck {
namespace {

namespace fs = std::filesystem;
using namespace ResultsFixtures;

// Tests build a real AppModel and ManuscriptView over a temporary folder, open the built-in sample
// or manuscripts unpacked from TeX Live documentation, wait on the event loop until the run
// settles, and find widgets by object name. The fixture switches off the model and online look-up,
// points XDG_DATA_HOME into its folder and restores it afterwards. Tests that need TeX Live files
// skip when those files are absent, and screenshots are saved under the build folder's
// test-artifacts/manuscript without being compared. acmartSamples is a fixed system path, and
// every test that reads it first checks for the sigconf sample.
const fs::path acmartSamples = "/usr/share/texlive/texmf-dist/doc/latex/acmart/samples";

// Members are built in declaration order, so folder exists before the settings, recents and work
// paths that live under it. dataHome is read here, before the constructor body changes the
// variable.
struct ViewFixture {
    TestSupport::TempFolder folder{"manuscript-view"};
    SettingsStore settings{folder.path() / "settings.json"};
    // Each session id gets its own work folder. The trailing empty element gives the path a final
    // separator; the same rule is repeated for services.workFolder below.
    RecentStore recents{RecentStore::Places{folder.path() / "recents.json", [this](const UUID& id) {
                                                return folder.path() / "work" / id.uuidString() / "";
                                            }}};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ManuscriptView> view;
    std::vector<QUrl> opened;
    std::optional<fs::path> chosen;
    // qgetenv gives a null array when the variable is unset, and the destructor uses that to
    // choose between unsetting and restoring it.
    QByteArray dataHome = qgetenv("XDG_DATA_HOME");

    ViewFixture() {
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((folder.path() / "data").string()));
        registerDefaultSettings(settings);
        settings.set(SettingsKey::useModel, false);
        settings.set(SettingsKey::lookUpOnline, false);
        ManuscriptSession::Services sessionServices =
            standardSessionServices(JudgeEngines{}, {}, folder.path() / "data" / "family", nullptr);
        sessionServices.settings = &settings;
        AppModel::Services services;
        services.makeSession = ManuscriptSession::maker([sessionServices] { return sessionServices; });
        services.recents = &recents;
        services.settings = &settings;
        services.workFolder = [this](const UUID& id) { return folder.path() / "work" / id.uuidString() / ""; };
        model = std::make_unique<AppModel>(std::move(services));
        makeView();
    }
    // Any run is stopped and allowed to settle before anything is destroyed, so no work is left
    // running against freed objects. The view goes before the model because it was built on a
    // reference to the model.
    ~ViewFixture() {
        if (session()) {
            session()->stopRun();
            waitUntil([&] { return failed() || (run() && run()->ended()); });
        }
        view.reset();
        model.reset();
        if (dataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", dataHome);
    }
    // Calling this again replaces the view. The old view is destroyed with its sessionChanged
    // connection, since the connection's context object is that view. choose returns chosen, so a
    // test sets it before clicking a pick; nullopt means nothing was picked.
    void makeView() {
        ManuscriptView::Services services;
        services.settings = &settings;
        services.open = [this](const QUrl& url) { opened.push_back(url); };
        services.choose = [this](const PapersPick&) { return chosen; };
        view = std::make_unique<ManuscriptView>(*model, std::move(services));
        view->resize(900, 1100);
        // On screen (offscreen), so that what is found shown is really drawn.
        view->show();
        QObject::connect(model.get(), &AppModel::sessionChanged, view.get(), [this] { view->showSession(); });
        // Shows the session that already exists; the connection above covers sessions opened
        // later.
        view->showSession();
    }
    ManuscriptSession* session() const { return dynamic_cast<ManuscriptSession*>(model->session().get()); }
    CheckRun* run() const { return session() ? session()->run() : nullptr; }
    bool failed() const { return session() && std::holds_alternative<ManuscriptSession::Failed>(session()->state()); }
    // Settled means that the session failed or that its run ended.
    bool settled() const { return failed() || (run() && run()->ended()); }
    // Opening replaces the session, so the wait is for a session different from the one before,
    // not just any session.
    void open(std::vector<fs::path> paths) {
        const auto* before = session();
        model->open(std::move(paths));
        ASSERT_TRUE(waitUntil([&] { return session() != nullptr && session() != before; }));
    }
    void waitForCheck() {
        ASSERT_TRUE(waitUntil([&] { return settled(); }));
        // Once the run has settled, redrawNow brings the widgets up to date at once, without
        // waiting for a pending redraw.
        view->redrawNow();
    }
    QWidget* shown(const QString& name) const { return ResultsFixtures::shown(*view, name); }
    // The screen's state is read from a property of the state label, such as "loading" or "ready".
    QString state() const { return view->findChild<QLabel*>("ui.manuscript.state")->property("state").toString(); }
    // Index 0 is the sentences tab, 1 the references tab and 2 the papers tab.
    void selectTab(int index) { view->findChild<QTabBar*>("ui.manuscript.tabs")->setCurrentIndex(index); }
    // acmart's sigconf sample and its bibliography, unpacked under `name`.
    fs::path acmart(const std::string& name) {
        const fs::path target = folder.path() / "acmart";
        fs::create_directories(target);
        // gzip -dc writes to standard output, which is sent to the target file. The manuscript
        // takes the given name, and the bibliography keeps the name sample-base.bib.
        for (const auto& [from, to] : {std::pair{"sample-sigconf.tex.gz", name + ".tex"},
                                       std::pair{"sample-base.bib.gz", std::string("sample-base.bib")}}) {
            QProcess gzip;
            gzip.setStandardOutputFile(QString::fromStdString((target / to).string()));
            gzip.start("gzip", {"-dc", QString::fromStdString((acmartSamples / from).string())});
            EXPECT_TRUE(gzip.waitForFinished(30000));
        }
        return target / (name + ".tex");
    }
    // The sample opened as the user opens it: the manuscript with its bibliography.
    void openAcmart(const std::string& name) {
        const fs::path tex = acmart(name);
        open({tex, tex.parent_path() / "sample-base.bib"});
    }
};

void saveShot(QWidget& widget, const std::string& name) {
    // QUORLAT_BINARY_DIR is a build-time macro naming the build folder.
    const fs::path folder = fs::path(QUORLAT_BINARY_DIR) / "test-artifacts" / "manuscript";
    fs::create_directories(folder);
    // Rows added to a shown section appear once the queued show has run.
    QCoreApplication::processEvents();
    widget.grab().save(QString::fromStdString((folder / (name + ".png")).string()));
}

// While loading, the reading state is shown with no guide. After the check, each claim has its own
// ui.claim.i row, and the guide appears with the first result. Done hides the guide and stores
// readingGuideSeen.
TEST(ManuscriptView, TheSampleTabsOrderAndReadingGuide) {
    ViewFixture f;
    f.model->openSample();
    EXPECT_EQ(f.state(), "loading");
    EXPECT_NE(f.shown("ui.manuscript.reading"), nullptr);
    EXPECT_EQ(f.shown("ui.guide"), nullptr) << "no guide without results";
    f.waitForCheck();
    ASSERT_FALSE(f.failed());
    EXPECT_EQ(f.state(), "ready");
    const auto claims = f.run()->loaded().manuscript.claims.size();
    for (std::size_t i = 0; i < claims; ++i) EXPECT_NE(f.shown(QString("ui.claim.%1").arg(i)), nullptr) << i;

    // The guide came with the first result; done hides it for good.
    ASSERT_NE(f.shown("ui.guide"), nullptr);
    static_cast<QPushButton*>(f.shown("ui.guide.done"))->click();
    EXPECT_EQ(f.shown("ui.guide"), nullptr);
    EXPECT_TRUE(f.settings.boolean(SettingsKey::readingGuideSeen));

    // The order menu only on the sentences tab; the order chosen stays.
    EXPECT_NE(f.shown("ui.manuscript.order"), nullptr);
    // Choosing manuscript order switches on manuscriptOrder and shows the manuscript section.
    // Other tabs hide the order menu, and back on tab 0 the chosen order is still set.
    f.view->findChild<QAction*>("ui.manuscript.order.manuscript")->trigger();
    EXPECT_TRUE(f.view->manuscriptOrder());
    EXPECT_NE(f.shown("ui.section.manuscript"), nullptr);
    f.selectTab(1);
    EXPECT_EQ(f.view->tab(), ManuscriptTab::references);
    EXPECT_EQ(f.shown("ui.manuscript.order"), nullptr);
    EXPECT_NE(f.shown("ui.health"), nullptr);
    f.selectTab(2);
    EXPECT_NE(f.shown("ui.papers.add_folder"), nullptr);
    f.selectTab(0);
    EXPECT_TRUE(f.view->manuscriptOrder());
    EXPECT_NE(f.shown("ui.section.manuscript"), nullptr);

    // The trail folder's views and the own key's place are on the screen.
    for (const char* place : {"ui.trail.footer", "ui.trail.offer", "ui.ownkey.run"})
        EXPECT_NE(f.view->findChild<QWidget*>(place), nullptr) << place;

    // A row's click pushes the compare route of its index.
    static_cast<QAbstractButton*>(f.shown("ui.claim.2"))->click();
    ASSERT_FALSE(f.model->path().empty());
    // Clicking row 2 pushes Route::compare(2) as the model's last path entry.
    EXPECT_EQ(f.model->path().back(), Route::compare(2));

    // Another manuscript, and a restart: the guide stays away.
    f.makeView();
    f.model->openSample();
    f.waitForCheck();
    EXPECT_EQ(f.shown("ui.guide"), nullptr);
    SettingsStore restarted(f.settings.file());
    registerDefaultSettings(restarted);
    EXPECT_TRUE(restarted.boolean(SettingsKey::readingGuideSeen));
}

// The papers tab's folder section ends with where the papers' texts go,
// worded as the own key stands, and read again when the settings close.
TEST(ManuscriptView, ThePapersFolderSaysWhereThePapersTextsGo) {
    ViewFixture f;
    // Where the own key is not offered there is no key wording to test, so the test is skipped.
    if (MainlandKeyConfig::isMainland(f.settings)) GTEST_SKIP() << "the own key is not offered in this region";
    const std::string provider = OwnKeyProvider::anthropic().id;
    const TestFakes::ForgetStoredKey forget{provider};
    f.model->openSample();
    f.waitForCheck();
    ASSERT_FALSE(f.failed());
    f.selectTab(2);
    auto* note = qobject_cast<QLabel*>(f.shown("ui.papers.privacy"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text().toStdString(), localized("papers.add_folder.footer"));

    // The own key switched on in the settings: told once they close.
    f.model->setShowsSettings(true);
    f.settings.set(SettingsKey::ownKeyEnabled, true);
    StoredKeyCache::shared().set(provider, std::string("stored-for-the-papers-test"));
    f.model->setShowsSettings(false);
    note = qobject_cast<QLabel*>(f.shown("ui.papers.privacy"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text().toStdString(), localized("ownkey.privacy.papers.key_on"));
}

// The sigconf sample gives exactly 7 claims, with rows 0 to 6 and none at 7. The health report
// comes in after the check settles, so the test waits up to 5000 ms for it before looking for the
// unused keys.
TEST(ManuscriptView, ARealAcmartCheckListsEveryClaimAndTheUnusedKeys) {
    if (!fs::exists(acmartSamples / "sample-sigconf.tex.gz")) GTEST_SKIP() << "TeX Live's acmart samples are missing";
    ViewFixture f;
    f.openAcmart("sample-sigconf");
    f.waitForCheck();
    ASSERT_FALSE(f.failed()) << std::get<ManuscriptSession::Failed>(f.session()->state()).message;
    const auto& claims = f.run()->loaded().manuscript.claims;
    EXPECT_EQ(claims.size(), 7u);
    for (std::size_t i = 0; i < claims.size(); ++i) EXPECT_NE(f.shown(QString("ui.claim.%1").arg(i)), nullptr) << i;
    EXPECT_EQ(f.shown(QString("ui.claim.%1").arg(claims.size())), nullptr);
    const auto& bibliography = f.run()->loaded().bibliography;
    // If the health input is missing, the message prints what was read of the bibliography.
    ASSERT_TRUE(f.run()->loaded().health)
        << "the bibliography was read: " << bibliography.files.size() << " files, " << bibliography.missing.size()
        << " missing, " << f.run()->loaded().bibReferences.size() << " references, source "
        << f.run()->loaded().source.main;
    ASSERT_TRUE(waitUntil([&] { return f.run()->health().has_value(); }, 5000));
    f.view->redrawNow();
    const auto& unused = f.run()->health()->unusedKeys;
    EXPECT_FALSE(unused.empty());
    f.selectTab(1);
    auto* section = f.shown("ui.health.section.unused");
    ASSERT_NE(section, nullptr);
    QString listed;
    // All label texts in the unused section are joined, and each unused key must appear somewhere
    // in them.
    for (auto* label : section->findChildren<QLabel*>()) listed += label->text() + "\n";
    for (const auto& key : unused) EXPECT_TRUE(listed.contains(QString::fromStdString(key))) << key;
    f.selectTab(2);
    // The papers tab then shows its missing section.
    EXPECT_NE(f.shown("ui.papers.section.missing"), nullptr);
}

// biblatex-apa's test document cites its references a few hundred times:
// the screen makes rows for what is near the screen only, counts every
// claim in its section, and scrolls down to the last row.
TEST(ManuscriptView, ALongRealManuscriptReachesItsLastClaim) {
    const fs::path apa = "/usr/share/doc/texlive-doc/latex/biblatex-apa";
    if (!fs::exists(apa / "biblatex-apa-test.tex.gz")) GTEST_SKIP() << "biblatex-apa's test document is missing";
    ViewFixture f;
    const fs::path target = f.folder.path() / "apa";
    fs::create_directories(target);
    for (const char* name : {"biblatex-apa-test.tex", "biblatex-apa-test-references.bib"}) {
        QProcess gzip;
        gzip.setStandardOutputFile(QString::fromStdString((target / name).string()));
        gzip.start("gzip", {"-dc", QString::fromStdString((apa / (std::string(name) + ".gz")).string())});
        ASSERT_TRUE(gzip.waitForFinished(30000));
    }
    f.open({target / "biblatex-apa-test.tex", target / "biblatex-apa-test-references.bib"});
    f.waitForCheck();
    ASSERT_FALSE(f.failed()) << std::get<ManuscriptSession::Failed>(f.session()->state()).message;
    const auto buckets = f.run()->buckets();
    // More than 100 claims are needed, so that rows are made only near the screen and fewer rows
    // than claims exist.
    ASSERT_GT(buckets.size(), 100u);
    std::int64_t counted = 0;
    // Each bucket label carries its count in a property, and the counts must add up to the number
    // of claims.
    for (ClaimBucket bucket : allClaimBuckets())
        counted += f.view->findChild<QLabel*>(QString::fromStdString("ui.bucket." + std::string(rawValue(bucket))))
                       ->property("count")
                       .toLongLong();
    EXPECT_EQ(counted, static_cast<std::int64_t>(buckets.size()));
    // The pattern matches only row names ui.claim.<digits>, not the names of widgets inside the
    // rows.
    const auto made = [&] { return f.view->findChildren<QWidget*>(QRegularExpression("^ui\\.claim\\.\\d+$")).size(); };
    EXPECT_LT(static_cast<std::size_t>(made()), buckets.size());

    // The last row shown: the last bucket's last claim.
    std::size_t last = 0;
    // Buckets are walked in allClaimBuckets order and indices in ascending order, so last ends as
    // the highest index in the last bucket that has any claim. A claim with no bucket counts as
    // review. For example, if the final bucket holds claims 3 and 40, last is 40.
    for (ClaimBucket bucket : allClaimBuckets())
        for (std::size_t i = 0; i < buckets.size(); ++i)
            if (buckets[i].value_or(ClaimBucket::review) == bucket) last = i;
    auto* list = f.view->findChild<QScrollArea*>("ui.manuscript.list");
    QScrollBar* bar = list->verticalScrollBar();
    // Rows are made a few per event-loop turn and measured as they come, so
    // the end of the list can move while it is scrolled to: scroll again
    // until the last row stands in the viewport.
    const auto lastRowInView = [&] {
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        QWidget* row = f.shown(QString("ui.claim.%1").arg(last));
        return row && bar->value() == bar->maximum() &&
               QRect(row->mapTo(list->viewport(), QPoint()), row->size()).intersects(list->viewport()->rect());
    };
    // Up to 20000 ms is allowed for rows to be made and measured until the last one stays in view.
    EXPECT_TRUE(waitUntil(lastRowInView, 20000)) << "claim " << last;
    // Scrolled to the end, the top rows have been removed, and the row count is still below the
    // claim count.
    EXPECT_EQ(f.shown("ui.claim.0"), nullptr) << "the top rows are gone";
    EXPECT_LT(static_cast<std::size_t>(made()), buckets.size());
    saveShot(*f.view, "long-list.end.en");
}

TEST(ManuscriptView, APickThatCannotBeKeptIsTold) {
    ViewFixture f;
    f.model->openSample();
    f.waitForCheck();
    const CheckRun* before = f.run();
    f.selectTab(2);
    // The chosen path does not exist, so keeping the pick must fail.
    f.chosen = f.folder.path() / "gone.pdf";  // no such file
    auto* pick = static_cast<QPushButton*>(f.shown("ui.papers.pick.lee2021"));
    // The lee2021 button is preferred; otherwise the last visible pick button found is used.
    if (!pick) {
        for (auto* button : f.view->findChildren<QPushButton*>())
            if (button->objectName().startsWith("ui.papers.pick.") && button->isVisibleTo(f.view.get())) pick = button;
    }
    ASSERT_NE(pick, nullptr) << "the sample has a paper to pick";
    pick->click();
    // The failure notice's labels must name the file, and the run pointer must stay the same,
    // which shows that no new run was started.
    ASSERT_TRUE(waitUntil([&] { return f.session()->pickFailure().has_value(); }));
    auto* notice = f.shown("ui.papers.pick.failed");
    ASSERT_NE(notice, nullptr);
    QString text;
    for (auto* label : notice->findChildren<QLabel*>()) text += label->text();
    EXPECT_TRUE(text.contains("gone.pdf"));
    EXPECT_EQ(f.run(), before) << "nothing is checked again for a pick that was not kept";
}

// Built from the loaded sample with no view or model, and with the health input removed so there
// is no reference check. Stop is clicked before start, so start ends the run at once.
TEST(ManuscriptView, StopWhilePreparingEndsTheRunWithNothingJudged) {
    CheckRun::Setup setup;
    setup.parts.loaded = ManuscriptLoader::load(ManuscriptLoader::sampleSource());
    setup.parts.library = CheckCore::LibraryIndex(setup.parts.loaded.bibReferences, {});
    setup.parts.loaded.health.reset();
    CheckRun run(std::move(setup));
    StatusHeader header;
    header.setRun(&run);
    ASSERT_NE(shown(header, "ui.run.stop"), nullptr) << "Stop is offered while preparing";
    static_cast<QPushButton*>(shown(header, "ui.run.stop"))->click();
    run.start();
    ASSERT_TRUE(waitUntil([&] { return run.ended(); }));
    // No check was started: the run ends as stopped, nothing judged.
    for (const auto& slot : run.results()) EXPECT_FALSE(slot);
    header.refresh();
    auto* done = static_cast<QLabel*>(shown(header, "ui.run.done"));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text().toStdString(),
              localizedFormat("run.stopped", {static_cast<std::int64_t>(run.loaded().manuscript.claims.size())}));
    EXPECT_EQ(shown(header, "ui.run.stop"), nullptr);
}

// Three languages in two appearances give six fixtures. Language and appearance are set before
// each fixture, so the view is built with them. Each language has its own manuscript title, used
// as the file name of both manuscripts.
TEST(ManuscriptView, ScreenshotsInLightAndDarkEnglishArabicHebrew) {
    if (!fs::exists(acmartSamples / "sample-sigconf.tex.gz")) GTEST_SKIP() << "TeX Live's acmart samples are missing";
    struct Language {
        AppLanguage::Case language;
        const char* code;
        const char* title;  // the manuscript's file name
    };
    for (const Language& l : {Language{AppLanguage::Case::en, "en", "sample-sigconf"},
                              Language{AppLanguage::Case::ar, "ar", "\u062F\u0631\u0627\u0633\u0629"},
                              Language{AppLanguage::Case::he, "he", "\u05DE\u05D7\u05E7\u05E8"}}) {
        for (const char* appearance : {"light", "dark"}) {
            SCOPED_TRACE(std::string(l.code) + " " + appearance);
            UILanguage::replace(UILanguage::State::make(l.language, false, {}));
            applyInterfaceLanguage(l.language);
            applyAppearance(appearance);
            ViewFixture f;
            const std::string suffix = std::string(".") + appearance + "." + l.code;
            // A manuscript that cannot be read.
            const fs::path broken = f.folder.path() / "broken" / (std::string(l.title) + ".md");
            fs::create_directories(broken.parent_path());
            // The content is written so that reading the manuscript fails, and the failure is
            // asserted before the shot is taken.
            std::ofstream(broken) << "Growth \xFF\xFE was high [@a].\n";
            f.open({broken});
            f.waitForCheck();
            ASSERT_TRUE(f.failed());
            saveShot(*f.view, "failed" + suffix);
            // The acmart sample, while it is read and after its check.
            f.openAcmart(l.title);
            // This shot is taken straight after opening, before waiting for the check, so it shows
            // the loading screen.
            saveShot(*f.view, "loading" + suffix);
            f.waitForCheck();
            ASSERT_FALSE(f.failed());
            saveShot(*f.view, "sentences" + suffix);
            f.selectTab(1);
            saveShot(*f.view, "references" + suffix);
            f.selectTab(2);
            saveShot(*f.view, "papers" + suffix);
        }
    }
    // English and the system appearance are set back after the loops, so later tests start from
    // them.
    UILanguage::replace(UILanguage::State::make(AppLanguage::Case::en, false, {}));
    applyInterfaceLanguage(AppLanguage::Case::en);
    applyAppearance("system");
}

}  // namespace
}  // namespace QuorlatCheck
