#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>
#include <QUrl>
#include <QWheelEvent>
#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include "tests/Support/ApplicationEnvironment.h"
#include "tests/Support/Files.h"
#include "tests/Support/Gunzip.h"

#include <unistd.h>

#include "QuorlatCheck/App/AppLanguageStore.h"
#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/App/RecentStore.h"
#include "QuorlatCheck/Observability/CheckObservability.h"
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
#include "QuorlatCheck/SettingsWindow/SettingsWindow.h"
#include "QuorlatCheck/Shell/AppearancePalettes.h"
#include "QuorlatCheck/Shell/HomeView.h"
#include "QuorlatCheck/Shell/QtTranslations.h"
#include "QuorlatCheck/Shell/RootWindow.h"
#include "QuorlatCheck/Shell/SingleInstance.h"
#include "QuorlatCheck/Shell/WelcomeView.h"
#include "tests/QuorlatCheck/Observability/ObservabilityFakes.h"
#include "tests/QuorlatCheck/OwnKey/ForgetStoredKey.h"
#include "tests/QuorlatCheck/Session/GatedSessionFiles.h"
#include "tests/Support/QtTestApplication.h"
#include "tests/Support/TempFolder.h"
#include "tests/Support/ZipFixture.h"

#include <gtest/gtest.h>

QUORLAT_QT_TEST_APPLICATION;

using namespace QuorlatCheck;
namespace fs = std::filesystem;
using TestFakes::GatedSessionFiles;
using TestSupport::applicationEnvironment;
using TestSupport::writeFile;

namespace {

// The started application is in test launch: it asks no update endpoint
// (the flag's value is its own; later arguments stay arguments).
const QStringList testLaunch{"-QuorlatCheckUITests", "YES"};

template <typename Predicate>
bool waitUntil(Predicate done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::yield();
    }
    return true;
}

// The arguments of a started application: the test launch first.
QStringList launchArguments(const QStringList& arguments) { return testLaunch + arguments; }

// Starts the application in `workingFolder` with every folder in `home`;
// true once it listens for the arguments of later processes.
bool startFirstInstance(QProcess& first, const fs::path& home, const fs::path& workingFolder,
                        const TestSupport::OutsideHostGuard& guard) {
    first.setProcessEnvironment(applicationEnvironment(home, guard));
    first.setWorkingDirectory(QString::fromStdString(workingFolder.string()));
    first.start(QUORLAT_CHECK_EXECUTABLE, launchArguments({}));
    if (!first.waitForStarted()) return false;
    const fs::path socket = home / ("quorlat-check-" + std::to_string(::getuid()) + ".socket");
    return waitUntil([&] { return fs::exists(socket) || first.state() == QProcess::NotRunning; }) &&
           first.state() == QProcess::Running;
}

// A later application process in `workingFolder` given `arguments`: its
// exit code once it ended (-1 when it did not).
int runSecondInstance(const fs::path& home, const fs::path& workingFolder, const QStringList& arguments,
                      const TestSupport::OutsideHostGuard& guard) {
    QProcess second;
    second.setProcessEnvironment(applicationEnvironment(home, guard));
    second.setWorkingDirectory(QString::fromStdString(workingFolder.string()));
    second.start(QUORLAT_CHECK_EXECUTABLE, launchArguments(arguments));
    if (!waitUntil([&] { return second.state() == QProcess::NotRunning; })) return -1;
    return second.exitCode();
}

// Saves a picture of the window under build/test-artifacts/.
void saveScreenshot(QWidget& window, const std::string& name) {
    const fs::path folder = fs::path(QUORLAT_BINARY_DIR) / "test-artifacts";
    fs::create_directories(folder);
    const QString file = QString::fromStdString((folder / (name + ".png")).string());
    EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
}

// The real window over the real manuscript side and the real session, with
// the application's folders, settings and recents in a temporary folder.
// Checks run by rules alone and offline.
struct ShellFixture {
    TestSupport::TempFolder folder{"quorlat-shell"};
    fs::path app = folder / "app";
    QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    bool updateRequired = false;
    SettingsStore settings{folder / "settings.json"};
    RecentStore recents{RecentStore::Places{app / "recents.json", [this](const UUID& id) { return workFolder(id); }}};
    std::shared_ptr<GatedSessionFiles> gated;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<RootWindow> window;
    int sessionsMade = 0;
    // Usage and crash reporting over fakes, as a build with both configured.
    std::shared_ptr<TestSupport::FakeAnalyticsClient> analytics = std::make_shared<TestSupport::FakeAnalyticsClient>();
    std::shared_ptr<TestSupport::FakeCrashReporter> crashReporter = std::make_shared<TestSupport::FakeCrashReporter>();
    std::unique_ptr<CheckObservability> observability;
    std::unique_ptr<AppLanguageStore> languages;

    struct Options {
        bool welcomeSeen = true;
        // Paper reads wait until gated->open().
        bool gatedPapers = false;
        // The settings as a new user has them: only the registered defaults
        // and the welcome flag (no model, as everywhere here). Otherwise the
        // user has allowed usage reports and kept the check offline.
        bool freshProfile = false;
        // Carries the online reference checks' requests.
        std::shared_ptr<ReferenceHealth::HealthTransport> healthTransport = nullptr;
        // The interface language's pauses before closing the settings and
        // before applying.
        std::chrono::milliseconds closePause{250};
        std::chrono::milliseconds applyPause{400};
    };

    ShellFixture() : ShellFixture(Options{}) {}
    explicit ShellFixture(Options options) {
        // The session's own files (trails of the sample, work folders) go
        // below the temporary folder.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((folder / "data").string()));
        registerDefaultSettings(settings);
        settings.set(SettingsKey::welcomeSeen, options.welcomeSeen);
        settings.set(SettingsKey::useModel, false);
        if (!options.freshProfile) {
            settings.set(SettingsKey::lookUpOnline, false);
            settings.set(SettingsKey::shareUsage, true);
        }
        ManuscriptSession::Services sessionServices =
            standardSessionServices(JudgeEngines{}, {}, folder / "data" / "family", nullptr);
        sessionServices.settings = &settings;
        sessionServices.healthTransport = options.healthTransport;
        sessionServices.usageSignal = [this](const std::string& name,
                                             const std::map<std::string, std::string>& parameters) {
            observability->sendSignal(name, parameters);
        };
        if (options.gatedPapers) {
            gated = std::make_shared<GatedSessionFiles>(sessionServices.files);
            sessionServices.files = gated;
        }
        AppModel::Services services;
        services.makeSession = [this, make = ManuscriptSession::maker([sessionServices] { return sessionServices; })](
                                   const RecentManuscript& recent, const ManuscriptSource& source) {
            ++sessionsMade;
            return make(recent, source);
        };
        services.recents = &recents;
        services.settings = &settings;
        services.workFolder = [this](const UUID& id) { return workFolder(id); };
        model = std::make_unique<AppModel>(std::move(services));

        CheckObservability::Environment reporting;
        reporting.settings = &settings;
        reporting.info = {{CheckObservability::analyticsAppIDKey, "C0FFEE-1234"},
                          {CheckObservability::dsnKey, "https://key@reports.example/1"}};
        reporting.digests = {AnalyticsAppIDGuard::sha256Hex("C0FFEE-1234"), {}};
        reporting.makeAnalyticsClient = [this] { return analytics; };
        reporting.makeCrashReporter = [this] { return crashReporter; };
        observability = std::make_unique<CheckObservability>(std::move(reporting));
        observability->startAnalytics();
        observability->applyConsent();
        UILanguage::replace(UILanguage::State::make(AppLanguage::Case::en, false, {}));
        applyInterfaceLanguage(AppLanguage::Case::en);
        AppLanguageStore::Environment language;
        language.settings = &settings;
        language.platform = [] { return UILanguage::Platform{"en_US", {"en-US", "en"}}; };
        language.usageSignal = [this](const std::string& name, const std::map<std::string, std::string>& parameters) {
            observability->sendSignal(name, parameters);
        };
        language.closePause = options.closePause;
        language.applyPause = options.applyPause;
        languages = std::make_unique<AppLanguageStore>(std::move(language));

        RootWindow::Options windowOptions;
        windowOptions.updateRequired = [this] { return updateRequired; };
        windowOptions.memory = 16'000'000'000ULL;
        windowOptions.languages = languages.get();
        windowOptions.observability = observability.get();
        window = std::make_unique<RootWindow>(*model, recents, settings, windowOptions);
        window->show();
    }
    ~ShellFixture() {
        // Nothing of a check outlives its folder.
        if (gated) gated->open();
        if (session()) {
            session()->stopRun();
            waitUntil([&] { return settled(); });
        }
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        window.reset();
        model.reset();
        DiskQueue::drainAll();
        // The next test starts in English with the platform's look.
        UILanguage::replace(UILanguage::State::make(AppLanguage::Case::en, false, {}));
        applyInterfaceLanguage(AppLanguage::Case::en);
        applyAppearance("system");
        if (dataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", dataHome);
    }

    fs::path workFolder(const UUID& id) const { return app / "manuscripts" / id.uuidString() / ""; }

    template <typename T = QWidget>
    T* find(const QString& name) const {
        return window->findChild<T*>(name);
    }
    QWidget* currentScreen() const { return window->findChild<QStackedWidget*>()->currentWidget(); }
    QString screenName() const { return currentScreen()->objectName(); }
    void click(const QString& name) const {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
    }
    ManuscriptSession* session() const { return dynamic_cast<ManuscriptSession*>(model->session().get()); }
    CheckRun* run() const { return session() ? session()->run() : nullptr; }
    bool failed() const { return session() && std::holds_alternative<ManuscriptSession::Failed>(session()->state()); }
    // Reading failed, or the check ended and the screen shows it.
    bool settled() const { return failed() || (run() && run()->ended() && find("ui.run.done")); }
    void waitForCheck() const {
        ASSERT_TRUE(waitUntil([&] { return settled(); }));
    }
    QString stateShown() const { return find<QLabel>("ui.manuscript.state")->property("state").toString(); }
    std::int64_t bucketCount(ClaimBucket bucket) const {
        auto* label = find<QLabel>(QString::fromStdString("ui.bucket." + std::string(rawValue(bucket))));
        return label ? label->property("count").toLongLong() : -1;
    }
    // A small LaTeX project with its bibliography.
    fs::path project(const std::string& name, const std::string& title) {
        writeFile(folder / name / "main.tex", "\\documentclass{article}\\begin{document}\\title{" + title +
                                                  "}Reading helps \\cite{a}.\\bibliography{refs}\\end{document}\n");
        writeFile(folder / name / "refs.bib", "@article{a, title={A}, author={Doe, Jane}, year={2020}}\n");
        return folder / name;
    }
    void drop(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QWidget* home = find("ui.home");
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(home, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropping(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(home, &dropping);
    }
};

}  // namespace

TEST(Shell, FirstLaunchShowsTheWelcomeAndItsSwitchOnlyStoresTheSetting) {
    ShellFixture f({.welcomeSeen = false, .freshProfile = true});
    EXPECT_EQ(f.screenName(), "ui.welcome");
    EXPECT_NE(f.find("ui.welcome.point2"), nullptr);
    auto* share = f.find<QCheckBox>("ui.welcome.share");
    ASSERT_NE(share, nullptr);
    EXPECT_FALSE(share->isChecked());
    share->setChecked(true);
    EXPECT_TRUE(f.settings.boolean(SettingsKey::shareUsage));
    auto* lookUp = f.find<QCheckBox>("ui.welcome.lookUp");
    ASSERT_NE(lookUp, nullptr);
    lookUp->setChecked(true);
    EXPECT_TRUE(f.settings.boolean(SettingsKey::lookUpOnline));
    EXPECT_FALSE(f.settings.boolean(SettingsKey::welcomeSeen));
    EXPECT_EQ(f.sessionsMade, 0);
}

// Counts what the online reference checks send; nothing is answered.
class CountingTransport : public ReferenceHealth::HealthTransport {
public:
    std::atomic<int> requests{0};
    ReferenceHealth::HealthResponse send(const ReferenceHealth::HealthRequest&, std::stop_token) override {
        ++requests;
        throw Error(Failure::network, "no network in this test");
    }
};

// The welcome screen promises that reference details go online only when
// the user allows it: a new user's first check of the sample sends
// nothing, and nothing is reported; switched on in the settings, the next
// check asks the services.
TEST(Shell, AFreshProfileSendsNothingUntilTheUserAllowsIt) {
    auto transport = std::make_shared<CountingTransport>();
    ShellFixture f({.welcomeSeen = false, .freshProfile = true, .healthTransport = transport});
    for (const char* name : {"ui.welcome.lookUp", "ui.welcome.share"}) {
        auto* box = f.find<QCheckBox>(name);
        ASSERT_NE(box, nullptr) << name;
        EXPECT_FALSE(box->isChecked()) << name << " is off until the user switches it on";
    }
    f.click("ui.welcome.sample");
    f.waitForCheck();
    ASSERT_FALSE(f.failed());
    EXPECT_EQ(f.run()->phase(), (CheckRun::Phase{CheckRun::Phase::Finished{true}}));
    EXPECT_EQ(transport->requests.load(), 0) << "the first check of a new profile asked the reference services";
    EXPECT_FALSE(f.settings.boolean(SettingsKey::shareUsage));
    EXPECT_FALSE(f.observability->isReady());
    EXPECT_EQ(f.crashReporter->starts, 0);
    EXPECT_TRUE(f.analytics->signals_().empty()) << "a new profile reported usage before the user allowed it";

    f.model->setShowsSettings(true);
    auto* allow = f.find<QCheckBox>("ui.settings.online");
    ASSERT_NE(allow, nullptr);
    EXPECT_FALSE(allow->isChecked());
    allow->setChecked(true);
    EXPECT_TRUE(f.settings.boolean(SettingsKey::lookUpOnline));
    f.model->setShowsSettings(false);
    const CheckRun* first = f.run();
    f.click("ui.manuscript.recheck");
    ASSERT_TRUE(waitUntil([&] { return f.run() && f.run() != first && f.run()->ended() && f.find("ui.run.done"); }));
    EXPECT_GT(transport->requests.load(), 0) << "allowed, the check asks the reference services";
}

// A LaTeX file opened on its own reads the bibliography it names beside
// it: ACM's sigconf sample, as a user opens it by path, resolves its cited
// keys against sample-base.bib and names the entries it never cites. A
// file that names no bibliography says that no reference list was found.
TEST(Shell, ALaTeXFileOpenedAloneReadsTheBibliographyItNames) {
    const fs::path samples = "/usr/share/doc/texlive-doc/latex/acmart/samples";
    if (!fs::exists(samples / "sample-sigconf.tex.gz"))
        GTEST_SKIP() << "texlive-publishers-doc is not installed (scripts/install-deps --test)";
    ShellFixture f;
    const fs::path project = f.folder / "acm";
    for (const char* name : {"sample-sigconf.tex", "sample-base.bib"})
        writeFile(project / name, TestSupport::gunzip(TestSupport::readFile(samples / (std::string(name) + ".gz"))));
    f.model->open({project / "sample-sigconf.tex"});
    f.waitForCheck();
    ASSERT_FALSE(f.failed());
    const CheckRun& run = *f.run();
    ASSERT_EQ(run.loaded().source.bibs, std::vector<fs::path>{project / "sample-base.bib"});
    std::set<std::string> resolved, unknown;
    for (const auto& claim : run.loaded().manuscript.claims)
        for (const auto& key : claim.keys())
            (run.loaded().referencesByKey().count(key) ? resolved : unknown).insert(key);
    EXPECT_EQ(resolved.size(), 38u);
    EXPECT_TRUE(unknown.empty()) << *unknown.begin();
    ASSERT_TRUE(run.health());
    EXPECT_EQ(run.health()->unusedKeys.size(), 62u);
    EXPECT_TRUE(run.health()->undefinedKeys.empty());
    // The references tab lists the keys nothing cites.
    f.find<QTabBar>("ui.manuscript.tabs")->setCurrentIndex(1);
    auto* unused = f.find("ui.health.section.unused");
    ASSERT_NE(unused, nullptr);
    EXPECT_TRUE(unused->isVisible());
    saveScreenshot(*f.window, "latex-alone");
    f.find<QTabBar>("ui.manuscript.tabs")->setCurrentIndex(0);

    writeFile(project / "alone.tex",
              "\\documentclass{article}\\begin{document}Trees cool streets \\cite{a}.\\end{document}\n");
    f.model->open({project / "alone.tex"});
    ASSERT_TRUE(
        waitUntil([&] { return f.run() && f.run()->loaded().source.main == project / "alone.tex" && f.settled(); }));
    EXPECT_FALSE(f.run()->health());
    f.find<QTabBar>("ui.manuscript.tabs")->setCurrentIndex(1);
    ASSERT_NE(f.find("ui.health.no_bib"), nullptr);
    EXPECT_TRUE(f.find("ui.health.no_bib")->isVisible());
    f.find<QTabBar>("ui.manuscript.tabs")->setCurrentIndex(0);
}

// A LaTeX file whose bibliography lies outside its folder, as econ-bst's
// customization examples name theirs (\bibliography{../econ-example}): the
// file is not read, and the screen says so and how to give it, rather than
// leaving every citation to read as a key without an entry.
TEST(Shell, ABibliographyOutsideTheManuscriptsFolderIsToldNotRead) {
    const fs::path econ = "/usr/share/doc/texlive-doc/bibtex/econ-bst";
    if (!fs::exists(econ / "econ-example.bib.gz") || !fs::exists(econ / "customization/econ-a.tex"))
        GTEST_SKIP() << "texlive-bibtex-extra is not installed (scripts/install-deps --test)";
    ShellFixture f;
    writeFile(f.folder / "econ/econ-example.bib",
              TestSupport::gunzip(TestSupport::readFile(econ / "econ-example.bib.gz")));
    for (const char* name : {"econ-a.tex", "cited-part.tex"})
        writeFile(f.folder / "econ/customization" / name, TestSupport::readFile(econ / "customization" / name));
    f.model->open({f.folder / "econ/customization/econ-a.tex"});
    f.waitForCheck();
    ASSERT_FALSE(f.failed());
    EXPECT_TRUE(f.run()->loaded().source.bibs.empty());
    auto* notice = f.find<QLabel>("ui.manuscript.notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text().toStdString(),
              localizedFormat("manuscript.notice.bib_outside", {std::string("../econ-example")}));
    EXPECT_EQ(notice->textFormat(), Qt::PlainText);

    // Opened with the folder that holds both, the bibliography is read.
    f.click("ui.manuscript.back");
    f.model->open({f.folder / "econ"});
    ASSERT_TRUE(waitUntil([&] { return f.run() && f.run()->loaded().source.folder && f.settled(); }));
    EXPECT_EQ(f.run()->loaded().source.bibs, std::vector<fs::path>{f.folder / "econ/econ-example.bib"});
    EXPECT_FALSE(f.find("ui.manuscript.notice")->isVisible());
}

// A Word document whose citations were typed has no cited sentences: the
// screen says whose citations are read (Zotero's and Mendeley's).
TEST(Shell, AWordDocumentWithTypedCitationsSaysWhatIsRead) {
    ShellFixture f;
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r><w:t>Street trees "
        "cool streets in summer (Lindqvist and Okafor, 2019).</w:t></w:r></w:p></w:body></w:document>";
    const fs::path file = f.folder / "typed.docx";
    writeFile(file, ZipFixture::archive({ZipFixture::deflated("word/document.xml", document)}));
    f.model->open({file});
    f.waitForCheck();
    ASSERT_FALSE(f.failed());
    EXPECT_TRUE(f.run()->loaded().manuscript.claims.empty());
    auto* notice = f.find<QLabel>("ui.manuscript.notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text().toStdString(), localized("manuscript.notice.word_fields"));
    saveScreenshot(*f.window, "word-typed");
    // A LaTeX manuscript shows no such notice.
    f.click("ui.manuscript.back");
    f.click("ui.home.sample");
    ASSERT_TRUE(waitUntil(
        [&] { return f.run() && f.run()->loaded().source.kind == ManuscriptSource::Kind::latex && f.settled(); }));
    EXPECT_FALSE(f.find("ui.manuscript.notice")->isVisible());
}

TEST(Shell, TheSampleOpensAndChecksByRulesToTheEnd) {
    struct Case {
        const char* from;  // the screen the sample is opened from
        const char* button;
    };
    for (const Case& c : {Case{"welcome", "ui.welcome.sample"}, Case{"home", "ui.home.sample"}}) {
        SCOPED_TRACE(c.from);
        // The welcome is met by a new user: the settings' defaults alone.
        ShellFixture f(
            {.welcomeSeen = std::string(c.from) == "home", .freshProfile = std::string(c.from) == "welcome"});
        EXPECT_EQ(f.screenName().toStdString(), "ui." + std::string(c.from));
        saveScreenshot(*f.window, c.from);

        f.click(c.button);
        EXPECT_TRUE(f.settings.boolean(SettingsKey::welcomeSeen));
        EXPECT_FALSE(f.model->showsWelcome());
        ASSERT_NE(f.session(), nullptr);
        EXPECT_EQ(f.screenName(), "ui.manuscript");
        // Reading happens off this thread: the screen says so meanwhile.
        EXPECT_EQ(f.stateShown(), "loading");
        EXPECT_TRUE(f.find("ui.manuscript.state")->isVisible());
        if (std::string(c.from) == "welcome") saveScreenshot(*f.window, "loading");

        f.waitForCheck();
        ASSERT_FALSE(f.failed()) << std::get<ManuscriptSession::Failed>(f.session()->state()).message;
        const CheckRun& run = *f.run();
        EXPECT_FALSE(run.plan().usesModel);
        EXPECT_EQ(run.phase(), (CheckRun::Phase{CheckRun::Phase::Finished{true}}));
        const auto claims = static_cast<std::int64_t>(run.loaded().manuscript.claims.size());
        ASSERT_GT(claims, 0);
        EXPECT_EQ(f.stateShown(), "ready");
        EXPECT_EQ(f.find<QLabel>("ui.run.done")->text().toStdString(), localizedFormat("run.finished", {claims}));
        EXPECT_EQ(f.find("ui.run.status"), nullptr);
        EXPECT_FALSE(f.find("ui.run.stop")->isVisible());
        EXPECT_FALSE(f.find("ui.run.progress")->isVisible());
        EXPECT_TRUE(f.find("ui.manuscript.recheck")->isVisible());

        // The sample's verdicts, claim by claim, as the command-line report
        // gives them for the same manuscript and papers.
        using CheckCore::Verdict;
        const std::vector<Verdict> verdicts{Verdict::supported,   Verdict::supported, Verdict::needsReview,
                                            Verdict::needsReview, Verdict::supported, Verdict::unverifiable,
                                            Verdict::supported,   Verdict::notFound,  Verdict::unverifiable};
        ASSERT_EQ(run.results().size(), verdicts.size());
        for (std::size_t i = 0; i < verdicts.size(); ++i) {
            ASSERT_TRUE(run.results()[i]) << i;
            EXPECT_EQ(run.results()[i]->judgment.verdict, verdicts[i]) << run.results()[i]->claim.text;
        }
        // Shown by bucket: without a model nothing is marked supported or
        // without evidence; the claim whose number is not in the paper asks
        // for its numbers to be checked, the other judged ones for review.
        const std::map<ClaimBucket, std::int64_t> shown{{ClaimBucket::noEvidence, 0},   {ClaimBucket::checkNumbers, 1},
                                                        {ClaimBucket::review, 6},       {ClaimBucket::supported, 0},
                                                        {ClaimBucket::unverifiable, 2}, {ClaimBucket::rejected, 0},
                                                        {ClaimBucket::confirmed, 0}};
        for (const auto& [bucket, count] : shown) EXPECT_EQ(f.bucketCount(bucket), count) << rawValue(bucket);

        // Every claim is counted in exactly one bucket, as the run sorts it.
        std::int64_t counted = 0;
        for (ClaimBucket bucket : allClaimBuckets()) {
            SCOPED_TRACE(std::string(rawValue(bucket)));
            std::int64_t expected = 0;
            for (const auto& held : run.buckets()) expected += held == bucket;
            EXPECT_EQ(f.bucketCount(bucket), expected);
            counted += f.bucketCount(bucket);
        }
        EXPECT_EQ(counted, claims);
        // Each of the bucket's rows is one claim row.
        for (std::size_t i = 0; i < verdicts.size(); ++i)
            EXPECT_NE(f.find(QString("ui.claim.%1").arg(i)), nullptr) << i;
        if (std::string(c.from) == "welcome") saveScreenshot(*f.window, "finished");

        ASSERT_EQ(f.recents.items().size(), 1u);
        EXPECT_EQ(f.recents.items()[0].openedAs, RecentManuscript::OpenedAs::sample);
        // Back home, the sample is the one recent row.
        f.click("ui.manuscript.back");
        EXPECT_EQ(f.screenName(), "ui.home");
        EXPECT_NE(f.find("ui.home.recent.0"), nullptr);
    }
}

TEST(Shell, StopEndsARunningCheckAndCheckAgainRunsItToTheEnd) {
    ShellFixture f({.gatedPapers = true});
    f.click("ui.home.sample");
    ASSERT_TRUE(waitUntil([&] { return f.gated->reached(); }));
    // The check waits on its first paper: the screen shows the rules at
    // work, none done yet.
    ASSERT_TRUE(waitUntil([&] {
        auto* status = f.find<QLabel>("ui.run.status");
        return status && status->text().toStdString() == runStatusText(*f.run()) &&
               std::holds_alternative<CheckRun::Phase::Rules>(f.run()->phase().value);
    }));
    const auto claims = static_cast<std::int64_t>(f.run()->loaded().manuscript.claims.size());
    EXPECT_EQ(f.find<QLabel>("ui.run.status")->text().toStdString(),
              localizedFormat("run.rules", {std::int64_t{0}, claims}));
    EXPECT_TRUE(f.find("ui.run.stop")->isVisible());
    auto* progress = f.find<QProgressBar>("ui.run.progress");
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->value(), 0);
    EXPECT_EQ(f.find("ui.run.done"), nullptr);
    saveScreenshot(*f.window, "checking");

    const CheckRun* stopped = f.run();
    f.click("ui.run.stop");
    f.gated->open();
    f.waitForCheck();
    ASSERT_EQ(f.run(), stopped);
    EXPECT_EQ(stopped->phase(), (CheckRun::Phase{CheckRun::Phase::Finished{false}}));
    EXPECT_EQ(f.find<QLabel>("ui.run.done")->text().toStdString(), localizedFormat("run.stopped", {claims}));
    EXPECT_FALSE(f.find("ui.run.stop")->isVisible());
    const auto& results = stopped->results();
    EXPECT_LT(std::count_if(results.begin(), results.end(), [](const auto& r) { return r.has_value(); }), claims)
        << "the check ended before its last claim";

    // Check again: a new run over the manuscript as it was read.
    f.click("ui.manuscript.recheck");
    ASSERT_TRUE(waitUntil([&] { return f.run() != stopped && f.settled(); }));
    EXPECT_EQ(f.run()->phase(), (CheckRun::Phase{CheckRun::Phase::Finished{true}}));
    EXPECT_EQ(f.find<QLabel>("ui.run.done")->text().toStdString(), localizedFormat("run.finished", {claims}));
}

TEST(Shell, AManuscriptThatCannotBeReadShowsWhyAndIsReadAgainOnCheckAgain) {
    ShellFixture f;
    const fs::path paper = f.folder / "Paper" / "paper.md";
    writeFile(paper, "Growth \xFF\xFE was high [@a].\n");
    f.model->open({paper});
    f.waitForCheck();
    ASSERT_TRUE(f.failed());
    EXPECT_EQ(f.screenName(), "ui.manuscript");
    EXPECT_EQ(f.stateShown(), "failed");
    auto* state = f.find<QLabel>("ui.manuscript.state");
    EXPECT_TRUE(state->isVisible());
    EXPECT_EQ(state->text().toStdString(), localized("open.error.unreadable"));
    EXPECT_FALSE(f.find("ui.manuscript.run")->isVisible());

    // Mended, it is read again and checked.
    writeFile(paper, "Growth was high [@a].\n");
    f.click("ui.manuscript.recheck");
    ASSERT_TRUE(waitUntil([&] { return !f.failed() && f.settled(); }));
    EXPECT_EQ(f.stateShown(), "ready");
    EXPECT_FALSE(state->isVisible());
    EXPECT_TRUE(f.find("ui.manuscript.run")->isVisible());
    EXPECT_EQ(f.run()->loaded().manuscript.claims.size(), 1u);
}

// An earlier trail larger than a trail may be is not read: it is set
// aside, and the screen says so, with its size, until dismissed.
TEST(Shell, ATrailTooLargeToReadIsSetAsideAndToldOnTheScreen) {
    ShellFixture f;
    const fs::path paper = f.folder / "Paper" / "paper.md";
    writeFile(paper, "Growth was high [@a].\n");
    const fs::path trail = f.folder / "Paper" / "paper.md.quorlat-check.json";
    writeFile(trail, "{}");
    // A sparse file of 300 MB: its size, without the disk.
    ASSERT_EQ(::truncate(trail.c_str(), 300l << 20), 0);
    f.model->open({paper});
    f.waitForCheck();
    ASSERT_FALSE(f.failed());
    auto* notice = f.find<QLabel>("ui.manuscript.trailNotice");
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(waitUntil([&] { return notice->isVisible(); }));
    const std::string shown = notice->text().toStdString();
    EXPECT_NE(shown.find("300 MB"), std::string::npos) << shown;
    EXPECT_NE(shown.find("256 MB"), std::string::npos) << shown;
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(f.folder / "Paper"))
        if (entry.path().filename().string().find(".unreadable-") != std::string::npos) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::file_size(aside[0]), 300u << 20);
    EXPECT_NE(shown.find(aside[0].filename().string()), std::string::npos) << shown;
    saveScreenshot(*f.window, "trail-too-large");

    f.click("ui.manuscript.trailNotice.dismiss");
    EXPECT_FALSE(notice->isVisible());
}

TEST(Shell, WelcomeOpenPresentsTheImporter) {
    ShellFixture f({.welcomeSeen = false});
    f.click("ui.welcome.open");
    EXPECT_TRUE(f.settings.boolean(SettingsKey::welcomeSeen));
    EXPECT_EQ(f.screenName(), "ui.home");
    EXPECT_TRUE(f.model->isImporting());
    auto* importer = f.find<QFileDialog>("ui.importer");
    ASSERT_NE(importer, nullptr);
    importer->reject();
    // Cancelling changes nothing but the flag.
    EXPECT_TRUE(waitUntil([&] { return !f.model->isImporting(); }));
    EXPECT_EQ(f.model->session(), nullptr);
    EXPECT_FALSE(f.model->openError());
}

TEST(Shell, RecentRowsFollowTheListAndDeletingOneForgetsExactlyIt) {
    ShellFixture f;
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        const auto before = f.sessionsMade;
        f.model->open({f.project(name, name)});
        ASSERT_TRUE(waitUntil([&] { return f.sessionsMade > before; }));
    }
    f.waitForCheck();
    f.model->setPath({});
    ASSERT_EQ(f.screenName(), "ui.home");
    auto rowNames = [&] {
        QCoreApplication::processEvents();
        std::vector<std::string> names;
        for (int i = 0; auto* row = f.find<QAbstractButton>(QString("ui.home.recent.%1").arg(i)); ++i)
            names.push_back(row->text().split('\n').first().toStdString());
        return names;
    };
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Gamma", "Beta", "Alpha"}));
    EXPECT_TRUE(f.find<QAbstractButton>("ui.home.recent.0")->text().contains("LaTeX · "));

    const UUID beta = f.recents.items()[1].id;
    const fs::path betaFolder = f.workFolder(beta);
    fs::create_directories(betaFolder);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(f.find("ui.home.recent.1"), &del);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Gamma", "Alpha"}));
    EXPECT_FALSE(fs::exists(betaFolder));
    EXPECT_EQ(f.recents.items().size(), 2u);

    // Reopening a row moves it to the top.
    f.click("ui.home.recent.1");
    ASSERT_TRUE(waitUntil([&] { return f.recents.items()[0].name == "Alpha"; }));
    f.model->setPath({});
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Alpha", "Gamma"}));

    // Forgetting every row removes the section.
    f.window->findChild<HomeView*>()->forgetRows({0, 1});
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.recents.items().empty());
    EXPECT_FALSE(f.find("ui.home.recents")->isVisible());
}

TEST(Shell, DroppingFilesOpensThemAndSkipsWhatIsNoFile) {
    ShellFixture f;
    const fs::path folder = f.project("Dropped", "Dropped");
    f.drop({QUrl("https://example.org/paper.pdf"),
            QUrl::fromLocalFile(QString::fromStdString((folder / "main.tex").string())),
            QUrl::fromLocalFile(QString::fromStdString((folder / "refs.bib").string()))});
    ASSERT_TRUE(waitUntil([&] { return f.session() != nullptr; }));
    EXPECT_EQ(f.session()->recent().name, "main.tex");
    EXPECT_EQ(f.session()->recent().paths.size(), 2u);
    f.waitForCheck();
    EXPECT_FALSE(f.failed());
    EXPECT_EQ(f.run()->loaded().manuscript.claims.size(), 1u);

    // A drop that carries no file is refused and opens nothing.
    f.model->setPath({});
    const int before = f.sessionsMade;
    QMimeData web;
    web.setUrls({QUrl("https://example.org/")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.find("ui.home"), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(f.sessionsMade, before);
}

TEST(Shell, OpenCommandsAreDisabledWhileAnUpdateIsRequired) {
    for (bool required : {false, true}) {
        SCOPED_TRACE(required);
        ShellFixture f;
        f.updateRequired = required;
        f.window->updateOpenActions();
        EXPECT_EQ(f.window->openFilesAction().isEnabled(), !required);
        EXPECT_EQ(f.window->openFolderAction().isEnabled(), !required);
        f.window->openFilesAction().trigger();
        EXPECT_EQ(f.model->isImporting(), !required);
        if (auto* importer = f.find<QFileDialog>("ui.importer")) importer->reject();
    }
}

TEST(Shell, OpenErrorsAreShownWithTheirTexts) {
    struct Case {
        const char* what;
        std::function<std::vector<fs::path>(ShellFixture&)> urls;
        const char* key;
    };
    const Case cases[] = {
        {"empty folder",
         [](ShellFixture& f) {
             writeFile(f.folder / "Empty" / "notes.txt", "nothing\n");
             return std::vector<fs::path>{f.folder / "Empty"};
         },
         "open.error.empty_folder"},
        {"no manuscript among files",
         [](ShellFixture& f) {
             writeFile(f.folder / "figure.png", "png");
             return std::vector<fs::path>{f.folder / "figure.png"};
         },
         "open.error.not_manuscript"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShellFixture f;
        f.model->open(c.urls(f));
        QMessageBox* box = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (box = f.find<QMessageBox>("ui.open.error")) && box->isVisible(); }));
        EXPECT_EQ(box->windowTitle().toStdString(), localized("open.error.title"));
        EXPECT_EQ(box->informativeText().toStdString(), localized(c.key));
        box->buttons().first()->click();
        EXPECT_TRUE(waitUntil([&] { return !f.model->openError(); }));
    }
}

TEST(Shell, ASecondProcessHandsItsArgumentsToTheRunningOne) {
    TestSupport::TempFolder runtime{"quorlat-runtime"};
    // Where the executable looks, given this runtime folder.
    const QString socket =
        QString::fromStdString((runtime / ("quorlat-check-" + std::to_string(::getuid()) + ".socket")).string());
    SingleInstance instance;
    ASSERT_TRUE(instance.listen(socket));
    std::vector<QStringList> received;
    QObject::connect(&instance, &SingleInstance::received,
                     [&](const QStringList& arguments) { received.push_back(arguments); });

    const QString path = QString::fromStdString((runtime / "paper.tex").string());
    const QString reply = "quorlat-check://text-ready?request=6F9619FF-8B86-D011-B42D-00CF4FC964FF&edition=x";
    QProcess second;
    TestSupport::OutsideHostGuard guard;
    second.setProcessEnvironment(applicationEnvironment(runtime.path(), guard));
    second.start(QUORLAT_CHECK_EXECUTABLE, launchArguments({path, reply}));
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (QStringList{path, reply}));
}

TEST(Shell, HandedOverArgumentsOpenFilesAndIgnoreUnknownURLs) {
    ShellFixture f;
    const fs::path folder = f.project("Handed", "Handed");
    f.window->openHandedOver({"https://example.org/x", "quorlat-check://other?request=1"});
    QCoreApplication::processEvents();
    EXPECT_EQ(f.sessionsMade, 0);
    f.window->openHandedOver({QString::fromStdString(folder.string())});
    ASSERT_TRUE(waitUntil([&] { return f.session() != nullptr; }));
    EXPECT_EQ(f.session()->recent().openedAs, RecentManuscript::OpenedAs::folder);
    f.waitForCheck();
}

TEST(Shell, TheSettingsButtonOpensTheSettingsOnTheirDefaultPage) {
    ShellFixture f;
    f.model->setSettingsStart("models");
    f.click("ui.home.settings");
    EXPECT_TRUE(f.model->showsSettings());
    EXPECT_FALSE(f.model->settingsStart());
    auto* settings = f.find<QDialog>("ui.settings");
    ASSERT_NE(settings, nullptr);
    settings->reject();
    EXPECT_TRUE(waitUntil([&] { return !f.model->showsSettings(); }));

    // Asked for the own key's page, the window shows its section with the
    // key field in the page's slot.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(f.find<QDialog>("ui.settings"), nullptr);
    f.model->setSettingsStart("ownKey");
    f.model->setShowsSettings(true);
    settings = f.find<QDialog>("ui.settings");
    ASSERT_NE(settings, nullptr);
    auto* slot = settings->findChild<QWidget*>("ui.settings.ownKey.slot");
    ASSERT_NE(slot, nullptr);
    EXPECT_NE(slot->findChild<QWidget*>("ui.settings.ownkey"), nullptr);
    EXPECT_NE(slot->findChild<QWidget*>("ui.ownkey.field"), nullptr);
    settings->reject();
    EXPECT_TRUE(waitUntil([&] { return !f.model->showsSettings(); }));
}

// The settings over a real manuscript: with ACM's sigconf sample checked,
// the window opens from the home screen on its general page, its
// troubleshooting page clears the application's reference cache, and the
// guide's sample action closes the settings first and opens the built-in
// sample in place of the manuscript 0.4 s later.
TEST(Shell, TheSettingsOverARealManuscriptClearTheCacheAndOpenTheSampleFromTheGuide) {
    const fs::path samples = "/usr/share/doc/texlive-doc/latex/acmart/samples";
    if (!fs::exists(samples / "sample-sigconf.tex.gz"))
        GTEST_SKIP() << "texlive-publishers-doc is not installed (scripts/install-deps --test)";
    ShellFixture f;
    const fs::path project = f.folder / "acm";
    for (const char* name : {"sample-sigconf.tex", "sample-base.bib"})
        writeFile(project / name, TestSupport::gunzip(TestSupport::readFile(samples / (std::string(name) + ".gz"))));
    f.model->open({project / "sample-sigconf.tex"});
    f.waitForCheck();
    ASSERT_FALSE(f.failed());
    f.click("ui.manuscript.back");
    f.click("ui.home.settings");
    auto* settings = f.find<SettingsWindow>("ui.settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->category(), SettingsCategory::general);
    f.click("ui.settings.category.troubleshooting");
    f.click("ui.trouble.health");
    EXPECT_TRUE(waitUntil([&] { return f.find("ui.trouble.done") && f.find("ui.trouble.done")->isVisible(); }));
    saveScreenshot(*settings, "settings-troubleshooting-after-check");
    f.click("ui.settings.category.guide");
    const ManuscriptSession* acm = f.session();
    QElapsedTimer timer;
    timer.start();
    f.click("ui.guide.sample");
    EXPECT_TRUE(waitUntil([&] { return !f.model->showsSettings(); }));
    EXPECT_LT(timer.elapsed(), 300) << "the settings close before the sample opens";
    EXPECT_EQ(f.session(), acm);
    ASSERT_TRUE(waitUntil([&] { return f.session() && f.session() != acm; }));
    EXPECT_GE(timer.elapsed(), 390);
    f.waitForCheck();
    EXPECT_EQ(f.screenName(), "ui.manuscript");
}

TEST(Shell, TheWelcomeNamesTheRulesWhenMemoryIsTooSmallForTheModel) {
    struct Case {
        std::uint64_t memory;
        const char* title;
    };
    for (const Case& c :
         {Case{6'999'999'999ULL, "welcome.point2.title.no_model"}, Case{7'000'000'000ULL, "welcome.point2.title"}}) {
        SCOPED_TRACE(c.memory);
        TestSupport::TempFolder folder;
        SettingsStore settings{folder / "settings.json"};
        registerDefaultSettings(settings);
        RecentStore recents{
            RecentStore::Places{folder / "recents.json", [&](const UUID& id) { return folder / id.uuidString(); }}};
        AppModel::Services services;
        services.recents = &recents;
        services.settings = &settings;
        AppModel model(std::move(services));
        WelcomeView welcome(model, settings, c.memory);
        QStringList texts;
        for (auto* label : welcome.findChild<QWidget*>("ui.welcome.point2")->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QString::fromStdString(localized(c.title)))) << texts.join('|').toStdString();
    }
}

TEST(Shell, AStaleSocketIsReplacedButALiveOneIsNot) {
    TestSupport::TempFolder runtime{"quorlat-runtime"};
    const QString socket = QString::fromStdString((runtime / "app.socket").string());
    // What a process that crashed leaves behind.
    writeFile(runtime / "app.socket", "");
    SingleInstance first;
    ASSERT_TRUE(first.listen(socket));
    SingleInstance second;
    EXPECT_FALSE(second.listen(socket));
    QStringList received;
    QObject::connect(&first, &SingleInstance::received, [&](const QStringList& arguments) { received = arguments; });
    // The hand-over blocks this thread, so the listening side answers from
    // another one.
    std::atomic<bool> handed = false;
    std::thread sender([&] { handed = SingleInstance::handOver({"a b.tex", "x\ny"}, socket); });
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    sender.join();
    EXPECT_TRUE(handed);
    EXPECT_EQ(received, (QStringList{"a b.tex", "x\ny"}));
}

TEST(Shell, APathGivenToASecondApplicationOpensInTheFirst) {
    TestSupport::TempFolder home{"quorlat-home"};
    writeFile(home / "Paper" / "main.tex", "\\documentclass{article}\\begin{document}Text \\cite{a}.\\end{document}\n");
    // Nothing is looked up online.
    writeFile(home / ".config" / "QuorlatCheck" / "settings.json", "{\"check.lookUpOnline\": false}\n");
    TestSupport::OutsideHostGuard guard;
    QProcess first;
    ASSERT_TRUE(startFirstInstance(first, home.path(), home.path(), guard));
    EXPECT_EQ(runSecondInstance(home.path(), home.path(), {QString::fromStdString((home / "Paper").string())}, guard),
              0);

    // The first one opened it: it is its newest recent manuscript.
    fs::path recents;
    const bool opened = waitUntil([&] {
        if (recents.empty())
            for (const auto& item : fs::recursive_directory_iterator(home.path()))
                if (item.path().filename() == "recents.json") recents = item.path();
        std::ifstream in(recents);
        std::stringstream text;
        text << in.rdbuf();
        return text.str().find("\"name\":\"Paper\"") != std::string::npos;
    });
    // ... and checked it: the trail of its run lies beside the manuscript.
    const bool checked =
        opened && waitUntil([&] { return fs::exists(home / "Paper" / "main.tex.quorlat-check.json"); });
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(checked);
}

TEST(Shell, ArgumentsAreMadeAbsoluteInTheFolderTheyWereGivenIn) {
    TestSupport::TempFolder work{"quorlat-work"};
    writeFile(work / "notes:v2.tex", "x");
    const QString folder = QString::fromStdString(work.path().string());
    struct Case {
        QString given;
        QString handed;
    };
    for (const Case& c :
         {Case{"paper.tex", folder + "/paper.tex"}, Case{"sub/../paper.tex", folder + "/paper.tex"}, Case{".", folder},
          Case{"./Paper/", folder + "/Paper"}, Case{"/elsewhere/paper.tex", "/elsewhere/paper.tex"},
          Case{"notes:v2.tex", folder + "/notes:v2.tex"},
          Case{"file:///elsewhere/paper.tex", "file:///elsewhere/paper.tex"},
          Case{"quorlat-check://text-ready?request=1&edition=x", "quorlat-check://text-ready?request=1&edition=x"},
          Case{"https://example.org/x", "https://example.org/x"}}) {
        EXPECT_EQ(SingleInstance::absoluteArguments({c.given}, folder), QStringList{c.handed}) << c.given.toStdString();
    }
}

// The second process is started in another folder than the first and given
// a relative path: the first opens the file of the second's folder, not the
// one of the same name in its own.
TEST(Shell, ARelativePathGivenToASecondApplicationOpensTheFileOfItsFolder) {
    TestSupport::TempFolder home{"quorlat-home"};
    const std::string text = "\\documentclass{article}\\begin{document}Text \\cite{a}.\\end{document}\n";
    writeFile(home / "main.tex", text);
    writeFile(home / "Paper" / "main.tex", text);
    writeFile(home / ".config" / "QuorlatCheck" / "settings.json", "{\"check.lookUpOnline\": false}\n");
    TestSupport::OutsideHostGuard guard;
    QProcess first;
    ASSERT_TRUE(startFirstInstance(first, home.path(), home.path(), guard));
    EXPECT_EQ(runSecondInstance(home.path(), home / "Paper", {"main.tex"}, guard), 0);

    // The first checked the second's file: the trail lies beside it, and
    // the file of the same name in the first's folder was never opened.
    const bool checked = waitUntil([&] { return fs::exists(home / "Paper" / "main.tex.quorlat-check.json"); });
    // Its summary went to the family folder for the sibling applications.
    const fs::path summaries = home / ".local/share/Quorlat/family/check/trails";
    const bool published = checked && waitUntil([&] {
                               std::error_code ec;
                               return fs::is_directory(summaries, ec) && !fs::is_empty(summaries, ec) &&
                                      fs::directory_iterator(summaries)->path().extension() == ".json";
                           });
    EXPECT_TRUE(published);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(fs::exists(home / "main.tex.quorlat-check.json"));
}

namespace {

// The settings' language picker: picks the language with `code` ("" for the
// system's) as the user would.
void pickLanguage(const ShellFixture& f, const QString& code) {
    auto* picker = f.find<QComboBox>("ui.settings.language");
    ASSERT_NE(picker, nullptr);
    const int index = picker->findData(code);
    ASSERT_GE(index, 0) << code.toStdString();
    picker->setCurrentIndex(index);
    Q_EMIT picker->activated(index);
}

QDialog* openSettings(const ShellFixture& f) {
    f.click("ui.home.settings");
    auto* dialog = f.find<QDialog>("ui.settings");
    EXPECT_TRUE(dialog && dialog->isVisible());
    return dialog;
}

// Saves a picture of the window under build/test-artifacts/language/.
void saveLanguageScreenshot(QWidget& window, const std::string& name) {
    fs::create_directories(fs::path(QUORLAT_BINARY_DIR) / "test-artifacts" / "language");
    saveScreenshot(window, "language/" + name);
}

}  // namespace

// Choosing Arabic in English: the settings close after the first pause,
// the window is built anew right to left in Arabic after the second, and
// the settings open again on their general page, once.
TEST(Shell, ChoosingArabicRebuildsTheWindowRightToLeftAndReopensTheSettingsOnce) {
    ShellFixture f;
    int settingsShown = 0;
    QObject::connect(f.model.get(), &AppModel::showsSettingsChanged,
                     [&] { settingsShown += f.model->showsSettings(); });
    QPointer<QDialog> first = openSettings(f);
    ASSERT_TRUE(first);
    QPointer<QWidget> englishHome = f.find("ui.home");
    QElapsedTimer timer;
    timer.start();
    pickLanguage(f, "ar");

    ASSERT_TRUE(waitUntil([&] { return !first; }));
    const qint64 closedAt = timer.elapsed();
    EXPECT_GE(closedAt, 240);
    EXPECT_EQ(f.find<QPushButton>("ui.home.open")->text(), QString::fromStdString("Open Manuscript…"));

    ASSERT_TRUE(waitUntil([&] { return f.find<QDialog>("ui.settings") != nullptr; }));
    EXPECT_GE(timer.elapsed() - closedAt, 390);
    EXPECT_TRUE(waitUntil([&] { return !englishHome; })) << "the English screens are gone";
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(f.window->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(f.find<QPushButton>("ui.home.open")->text(), QString::fromStdString("فتح مخطوطة…"));
    EXPECT_EQ(f.window->windowTitle(), QString("Quorlat Check"));
    EXPECT_EQ(f.window->menuBar()->actions().front()->text(), QString::fromStdString("&ملف"));
    auto* reopened = f.find<QDialog>("ui.settings");
    EXPECT_EQ(reopened->windowTitle(), QString::fromStdString("الإعدادات"));
    EXPECT_EQ(f.find<SettingsWindow>("ui.settings")->category(), SettingsCategory::general);
    EXPECT_EQ(f.find<QComboBox>("ui.settings.language")->currentData().toString(), "ar");
    EXPECT_EQ(f.settings.optionalString(SettingsKey::uiLanguage), "ar");
    EXPECT_EQ(UILanguage::locale(), "ar");

    // Once: nothing more opens later.
    const qint64 settled = timer.elapsed();
    waitUntil([&] { return timer.elapsed() > settled + 800; });
    EXPECT_EQ(settingsShown, 2);
    EXPECT_EQ(f.window->findChildren<QDialog*>("ui.settings").size(), 1);
    // Usage reporting is on (welcome seen, sharing on): the change was told.
    EXPECT_EQ(f.analytics->signals_(),
              (std::vector<TestSupport::FakeAnalyticsClient::Signal>{
                  {"Check.Settings.changed", {{"setting", "app_language"}, {"value", "ar"}}}}));
}

// The language already chosen and shown: nothing is stored, told or
// scheduled, and the settings stay open.
TEST(Shell, ChoosingTheLanguageAlreadyChosenAndShownChangesNothing) {
    ShellFixture f;
    f.window.reset();
    f.settings.set(SettingsKey::uiLanguage, "en");
    AppLanguageStore::Environment language;
    language.settings = &f.settings;
    language.platform = [] { return UILanguage::Platform{"en_US", {"en-US"}}; };
    std::vector<std::string> sent;
    language.usageSignal = [&](const std::string& name, const std::map<std::string, std::string>&) {
        sent.push_back(name);
    };
    AppLanguageStore store(std::move(language));
    RootWindow::Options windowOptions;
    windowOptions.languages = &store;
    windowOptions.observability = f.observability.get();
    RootWindow window(*f.model, f.recents, f.settings, windowOptions);
    window.show();

    window.findChild<QAbstractButton*>("ui.home.settings")->click();
    QPointer<QDialog> dialog = window.findChild<QDialog*>("ui.settings");
    ASSERT_TRUE(dialog);
    const std::string before = TestSupport::readFile(f.settings.file());
    auto* picker = window.findChild<QComboBox*>("ui.settings.language");
    ASSERT_EQ(picker->currentData().toString(), "en");
    Q_EMIT picker->activated(picker->currentIndex());
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() > 900; });
    EXPECT_TRUE(dialog && dialog->isVisible());
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(store.reopensSettings());
    EXPECT_EQ(TestSupport::readFile(f.settings.file()), before);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

namespace {

// Short pauses for the language tests that wait for a change to apply.
ShellFixture::Options quickLanguage(std::chrono::milliseconds closePause = std::chrono::milliseconds(60)) {
    ShellFixture::Options options;
    options.closePause = closePause;
    options.applyPause = std::chrono::milliseconds(60);
    return options;
}

// Lets `milliseconds` pass with the events they bring.
void letPass(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() > milliseconds; });
}

}  // namespace

// Two wheel notches over the language box (as a wheel or a touchpad
// brushing past sends them): the language stays as it was, nothing is
// scheduled and the settings stay open.
TEST(Shell, TheWheelOverTheLanguageBoxChangesNothing) {
    ShellFixture f(quickLanguage());
    QPointer<QDialog> dialog = openSettings(f);
    auto* picker = f.find<QComboBox>("ui.settings.language");
    ASSERT_NE(picker, nullptr);
    const int before = picker->currentIndex();
    for (const int delta : {-120, -120, 120}) {
        const QPointF at = QRectF(picker->rect()).center();
        QWheelEvent wheel(at, picker->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(picker, &wheel);
    }
    letPass(400);
    EXPECT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(picker->currentIndex(), before);
    EXPECT_EQ(f.languages->chosen(), std::nullopt);
    EXPECT_FALSE(f.languages->reopensSettings());
    EXPECT_EQ(f.languages->applied(), AppLanguage(AppLanguage::Case::en));
    EXPECT_FALSE(f.settings.isStored(SettingsKey::uiLanguage));
}

// Keys on the focused box are a deliberate choice; a quick run of them
// applies only the last: the settings close once, the window is built anew
// once and the settings open again once.
TEST(Shell, KeysOnTheLanguageBoxApplyOnlyTheLastChoice) {
    ShellFixture f(quickLanguage());
    int applied = 0;
    int settingsShown = 0;
    QObject::connect(f.languages.get(), &AppLanguageStore::appliedChanged, [&] { ++applied; });
    QObject::connect(f.model.get(), &AppModel::showsSettingsChanged,
                     [&] { settingsShown += f.model->showsSettings(); });
    QPointer<QDialog> first = openSettings(f);
    auto* picker = f.find<QComboBox>("ui.settings.language");
    ASSERT_NE(picker, nullptr);
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);
    QTest::keyClick(picker, Qt::Key_Down);
    // The first row is the system's choice; the second key lands on the
    // second language by native name.
    const AppLanguage expected = AppLanguage::byNativeName()[1];
    ASSERT_TRUE(waitUntil([&] { return !first; }));
    ASSERT_TRUE(waitUntil([&] { return f.find<QDialog>("ui.settings") != nullptr; }));
    letPass(300);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(f.languages->applied(), expected);
    EXPECT_EQ(f.languages->chosen(), expected);
    EXPECT_EQ(f.settings.optionalString(SettingsKey::uiLanguage), std::string(expected.code()));
    EXPECT_EQ(settingsShown, 2);
    EXPECT_EQ(f.window->findChildren<QDialog*>("ui.settings").size(), 1);
}

// Done or Esc within the pause before the settings close: the window goes
// at once and nothing touches it afterwards; the language is still applied
// and the settings come back in it.
TEST(Shell, ClosingTheSettingsWithinThePauseLeavesTheChangeWhole) {
    for (const char* how : {"done", "escape"}) {
        SCOPED_TRACE(how);
        ShellFixture f(quickLanguage(std::chrono::milliseconds(200)));
        QPointer<QDialog> dialog = openSettings(f);
        auto* picker = f.find<QComboBox>("ui.settings.language");
        ASSERT_NE(picker, nullptr);
        picker->setFocus();
        QTest::keyClick(picker, Qt::Key_Down);
        if (std::string(how) == "done")
            f.click("ui.settings.done");
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dialog) << "the window is gone at once";
        const AppLanguage expected = AppLanguage::byNativeName()[0];
        ASSERT_TRUE(waitUntil([&] { return f.languages->applied() == expected; }));
        ASSERT_TRUE(waitUntil([&] { return f.find<QDialog>("ui.settings") != nullptr; }));
        EXPECT_EQ(f.find<QDialog>("ui.settings")->windowTitle(), QString::fromStdString(localized("settings.title")));
    }
}

// The welcome screen words where the manuscript's text goes as the own key
// stands when it shows, also when the guide brings it back after the key
// was switched on.
TEST(Shell, TheWelcomeBroughtBackWordsTheOwnKeyAsItStands) {
    ShellFixture f;
    if (MainlandKeyConfig::isMainland(f.settings)) GTEST_SKIP() << "the own key is not offered in this region";
    const std::string provider = OwnKeyProvider::anthropic().id;
    const TestFakes::ForgetStoredKey forget{provider};
    struct Case {
        bool on;
        const char* note;
    };
    for (const Case& c :
         {Case{true, "ownkey.privacy.manuscript.key_on"}, Case{false, "ownkey.privacy.manuscript.no_key"}}) {
        SCOPED_TRACE(c.note);
        f.model->setShowsWelcome(false);
        f.settings.set(SettingsKey::ownKeyEnabled, c.on);
        StoredKeyCache::shared().set(provider, std::string("stored-for-the-welcome-test"));
        f.model->setShowsWelcome(true);
        ASSERT_EQ(f.screenName(), "ui.welcome");
        auto* note = f.find<QLabel>("ui.welcome.privacy.manuscript");
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->text().toStdString(), localized(c.note));
    }
}

// A settings file and a recent list that cannot be read are set aside at
// their first save; the window tells where each went, once.
TEST(Shell, AnUnreadableSettingsFileOrRecentListIsToldWhereItWent) {
    ShellFixture f;
    f.window.reset();
    const fs::path bad = f.folder / "unreadable";
    const std::string settingsText = "{\"check.welcomeSeen\": tru";
    const std::string recentsText = "[{\"id\":";
    writeFile(bad / "settings.json", settingsText);
    writeFile(bad / "recents.json", recentsText);
    SettingsStore settings(bad / "settings.json");
    registerDefaultSettings(settings);
    RecentStore recents{
        RecentStore::Places{bad / "recents.json", [&](const UUID& id) { return bad / id.uuidString(); }}};
    RootWindow::Options windowOptions;
    windowOptions.languages = f.languages.get();
    windowOptions.observability = f.observability.get();
    RootWindow window(*f.model, recents, settings, windowOptions);
    window.show();
    letPass(50);
    EXPECT_TRUE(window.findChildren<QMessageBox*>().isEmpty()) << "reading alone tells nothing";

    struct Case {
        const char* name;
        const char* key;
        std::function<void()> firstSave;
        std::function<std::optional<fs::path>()> movedTo;
        std::string text;
    };
    RecentManuscript entry;
    entry.id = UUID::random();
    entry.name = "paper";
    entry.paths = {(f.folder / "paper.tex").string()};
    const std::vector<Case> cases = {
        {"ui.notice.settingsMovedAside", "settings.notice.moved_aside",
         [&] { settings.set(SettingsKey::welcomeSeen, true); }, [&] { return settings.movedAside(); }, settingsText},
        {"ui.notice.recentsMovedAside", "recents.notice.moved_aside", [&] { recents.remember(entry); },
         [&]() -> std::optional<fs::path> { return recents.movedAside(); }, recentsText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.firstSave();
        ASSERT_TRUE(waitUntil([&] { return window.findChild<QMessageBox*>(c.name) != nullptr; }));
        const std::optional<fs::path> movedTo = c.movedTo();
        ASSERT_TRUE(movedTo.has_value());
        EXPECT_EQ(TestSupport::readFile(*movedTo), c.text);
        auto* notice = window.findChild<QMessageBox*>(c.name);
        EXPECT_EQ(notice->text().toStdString(), localizedFormat(c.key, {movedTo->string()}));
        EXPECT_EQ(notice->textFormat(), Qt::PlainText);
        saveScreenshot(*notice, std::string("moved-aside.") + c.name);
        notice->accept();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Later saves tell nothing more.
        c.firstSave();
        letPass(50);
        EXPECT_EQ(window.findChild<QMessageBox*>(c.name), nullptr);
    }
}

// The consent matrix through the window: nothing before the welcome is
// left; leaving it with sharing on starts the crash reporter and lets
// signals go; the settings' switch closes and restarts it.
TEST(Shell, ReportingFollowsTheWelcomeAndTheSharingSwitch) {
    ShellFixture f({.welcomeSeen = false});
    EXPECT_FALSE(f.observability->isReady());
    EXPECT_EQ(f.crashReporter->starts, 0);
    f.observability->sendSignal("App.launched", {});
    EXPECT_TRUE(f.analytics->signals_().empty());

    f.click("ui.welcome.sample");
    EXPECT_TRUE(f.observability->isReady());
    EXPECT_EQ(f.crashReporter->starts, 1);
    f.waitForCheck();
    using Signal = TestSupport::FakeAnalyticsClient::Signal;
    EXPECT_EQ(f.analytics->signals_(),
              (std::vector<Signal>{{"Manuscript.opened", {{"format", "latex"}, {"sample", "yes"}}},
                                   {"Run.finished", {{"mode", "rules"}, {"complete", "yes"}, {"format", "latex"}}}}));

    f.click("ui.manuscript.back");
    openSettings(f);
    auto* share = f.find<QCheckBox>("ui.settings.share");
    ASSERT_NE(share, nullptr);
    share->setChecked(false);
    EXPECT_FALSE(f.observability->isReady());
    EXPECT_EQ(f.crashReporter->closes, 1);
    share->setChecked(true);
    EXPECT_EQ(f.crashReporter->starts, 2);
    EXPECT_TRUE(f.observability->isReady());
}

// The appearance picked on the settings page is stored, applied at once and
// told; picking the one in force again changes and tells nothing.
TEST(Shell, PickingAnAppearanceAppliesItAndIsToldOnlyWhenItChanges) {
    ShellFixture f;
    openSettings(f);
    auto* picker = f.find<QComboBox>("ui.settings.appearance");
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->currentData().toString(), "system");
    const auto pick = [&](const QString& raw) {
        const int index = picker->findData(raw);
        ASSERT_GE(index, 0);
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
    };
    pick("dark");
    EXPECT_EQ(f.settings.string(SettingsKey::appearance), "dark");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), darkPalette().color(QPalette::Window));
    pick("dark");
    pick("system");
    using Signal = TestSupport::FakeAnalyticsClient::Signal;
    EXPECT_EQ(f.analytics->signals_(),
              (std::vector<Signal>{{"Check.Settings.changed", {{"setting", "appearance"}, {"value", "dark"}}},
                                   {"Check.Settings.changed", {{"setting", "appearance"}, {"value", "system"}}}}));
}

// The home screen right to left in Arabic and Hebrew and in Japanese, light
// and dark (pictures in build/test-artifacts/language/).
TEST(Shell, TheHomeScreenInEachDirectionAndScript) {
    ShellFixture f({.closePause = std::chrono::milliseconds(1), .applyPause = std::chrono::milliseconds(1)});
    RecentManuscript entry;
    entry.id = UUID::random();
    entry.name = "sleep-and-memory";
    entry.openedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1709647620));
    f.recents.remember(entry);
    for (const char* code : {"ar", "he", "ja"}) {
        SCOPED_TRACE(code);
        const AppLanguage language = *AppLanguage::fromIdentifier(code);
        f.languages->choose(language, [&] { f.model->setShowsSettings(false); });
        ASSERT_TRUE(waitUntil([&] { return f.languages->applied() == language; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(f.window->layoutDirection(), language.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        f.model->setShowsSettings(false);
        const QString detail = f.find<QPushButton>("ui.home.recent.0")->text();
        EXPECT_TRUE(detail.contains(QString::fromStdString(formattedDateTime(entry.openedAt)))) << detail.toStdString();
        for (const char* appearance : {"light", "dark"}) {
            applyAppearance(appearance);
            QCoreApplication::processEvents();
            EXPECT_EQ(
                QApplication::palette().color(QPalette::Window),
                (std::string_view(appearance) == "dark" ? darkPalette() : lightPalette()).color(QPalette::Window));
            // Rows with a style sheet of their own take the new colours too.
            const QPalette expected = std::string_view(appearance) == "dark" ? darkPalette() : lightPalette();
            EXPECT_EQ(f.find<QPushButton>("ui.home.recent.0")->palette().color(QPalette::ButtonText),
                      expected.color(QPalette::ButtonText));
            saveLanguageScreenshot(*f.window, std::string("home.") + appearance + "." + code);
        }
    }
    applyAppearance("system");
}

// A manuscript named by a Hebrew sentence, in an English window: its name
// is laid out right to left and right-aligned.
TEST(Shell, AHebrewTitleIsRightAlignedInAnEnglishWindow) {
    ShellFixture f;
    const std::string sentence = "השינה משפרת את הזיכרון אצל מבוגרים";
    writeFile(f.folder / "hebrew" / (sentence + ".md"), "# כותרת\n\nהשינה משפרת את הזיכרון [@a].\n");
    f.model->open({f.folder / "hebrew" / (sentence + ".md")});
    ASSERT_TRUE(waitUntil([&] { return f.screenName() == "ui.manuscript"; }));
    f.waitForCheck();
    auto* title = f.find<QLabel>("ui.manuscript.title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), sentence + ".md");
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(title->layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(title->alignment() & Qt::AlignLeading);
    // Leading under right to left: the text ends at the label's right edge.
    const int textWidth = title->fontMetrics().horizontalAdvance(title->text());
    EXPECT_GT(title->width(), textWidth);
    EXPECT_TRUE(QStyle::visualAlignment(title->layoutDirection(), title->alignment()) & Qt::AlignRight);
    saveLanguageScreenshot(*f.window, "hebrew-title.en");
}

TEST(Shell, AClaimRowOpensItsCompareScreenAboveTheManuscript) {
    ShellFixture f({.welcomeSeen = true});
    f.click("ui.home.sample");
    f.waitForCheck();
    ASSERT_FALSE(f.failed());
    // The sample's third sentence asks for review: its row opens it.
    f.click("ui.claim.2");
    EXPECT_EQ(f.model->path(), (std::vector<Route>{Route::manuscript(), Route::compare(2)}));
    EXPECT_EQ(f.screenName(), "ui.compare");
    auto* sentence = f.find<QTextEdit>("ui.compare.claim");
    ASSERT_NE(sentence, nullptr);
    EXPECT_EQ(sentence->toPlainText().toStdString(), f.run()->results()[2]->claim.text);
    EXPECT_TRUE(f.find("ui.compare.accept")->isVisible());
    saveScreenshot(*f.window, "compare");
    f.click("ui.compare.back");
    EXPECT_EQ(f.screenName(), "ui.manuscript");
    // A route the run does not hold is never shown: back to the manuscript.
    f.model->setPath({Route::manuscript(), Route::compare(99)});
    EXPECT_EQ(f.screenName(), "ui.manuscript");
    EXPECT_EQ(f.model->path(), (std::vector<Route>{Route::manuscript()}));
}
