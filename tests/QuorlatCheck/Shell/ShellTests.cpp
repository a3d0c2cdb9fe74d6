#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QStackedWidget>
#include <QThreadPool>
#include <QUrl>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include "tests/Support/Files.h"

#include <unistd.h>

#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/App/RecentStore.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "QuorlatCheck/Shell/ManuscriptSourcesAdapter.h"
#include "QuorlatCheck/Shell/PlaceholderSession.h"
#include "QuorlatCheck/Shell/Screens.h"
#include "QuorlatCheck/Shell/SingleInstance.h"
#include "tests/Support/QtTestApplication.h"
#include "tests/Support/TempFolder.h"

#include <gtest/gtest.h>

QUORLAT_QT_TEST_APPLICATION;

using namespace QuorlatCheck;
namespace fs = std::filesystem;
using TestSupport::writeFile;

namespace {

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

// Saves a picture of the window under build/test-artifacts/.
void saveScreenshot(QWidget& window, const std::string& name) {
    const fs::path folder = fs::path(QUORLAT_BINARY_DIR) / "test-artifacts";
    fs::create_directories(folder);
    const QString file = QString::fromStdString((folder / (name + ".png")).string());
    EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
}

// The real window over the real manuscript side, with the application's
// folders, settings and recents in a temporary folder.
struct ShellFixture {
    TestSupport::TempFolder folder{"quorlat-shell"};
    fs::path app = folder / "app";
    bool updateRequired = false;
    ManuscriptSourcesAdapter sources;
    SettingsStore settings{folder / "settings.json"};
    RecentStore recents{RecentStore::Places{app / "recents.json", [this](const UUID& id) { return workFolder(id); }}};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<RootWindow> window;
    int sessionsMade = 0;

    explicit ShellFixture(bool welcomeSeen = true) {
        registerDefaultSettings(settings);
        settings.set(SettingsKey::welcomeSeen, welcomeSeen);
        AppModel::Services services;
        services.sources = &sources;
        services.makeSession = [this](const RecentManuscript& recent, const DetectedSource& source,
                                      std::shared_ptr<ScopedAccess> access) {
            ++sessionsMade;
            return PlaceholderSession::maker()(recent, source, std::move(access));
        };
        services.recents = &recents;
        services.settings = &settings;
        services.workFolder = [this](const UUID& id) { return workFolder(id); };
        model = std::make_unique<AppModel>(std::move(services));
        RootWindow::Options options;
        options.updateRequired = [this] { return updateRequired; };
        options.memory = 16'000'000'000ULL;
        window = std::make_unique<RootWindow>(*model, recents, settings, options);
        window->show();
    }
    ~ShellFixture() {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        window.reset();
        model.reset();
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
    PlaceholderSession* session() const { return dynamic_cast<PlaceholderSession*>(model->session().get()); }
    void waitForLoad() const {
        ASSERT_TRUE(waitUntil([&] {
            return session() && (session()->state() == PlaceholderSession::State::loaded ||
                                 session()->state() == PlaceholderSession::State::failed);
        }));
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

TEST(Shell, FirstLaunchShowsTheWelcomeAndTheSampleLoadsFromIt) {
    ShellFixture f(false);
    EXPECT_EQ(f.screenName(), "ui.welcome");
    EXPECT_NE(f.find("ui.welcome.point2"), nullptr);
    saveScreenshot(*f.window, "welcome");

    // The share-usage switch only stores its setting.
    auto* share = f.find<QCheckBox>("ui.welcome.share");
    ASSERT_NE(share, nullptr);
    EXPECT_TRUE(share->isChecked());
    share->setChecked(false);
    EXPECT_FALSE(f.settings.boolean(SettingsKey::shareUsage));
    EXPECT_FALSE(f.settings.boolean(SettingsKey::welcomeSeen));

    f.click("ui.welcome.sample");
    EXPECT_TRUE(f.settings.boolean(SettingsKey::welcomeSeen));
    EXPECT_FALSE(f.model->showsWelcome());
    ASSERT_NE(f.session(), nullptr);
    EXPECT_EQ(f.screenName(), "ui.manuscript");
    saveScreenshot(*f.window, "loading");
    f.waitForLoad();
    ASSERT_EQ(f.session()->state(), PlaceholderSession::State::loaded) << f.session()->summary();
    EXPECT_EQ(f.find<QLabel>("ui.manuscript.state")->property("state").toInt(),
              static_cast<int>(PlaceholderSession::State::loaded));
    ASSERT_EQ(f.recents.items().size(), 1u);
    EXPECT_EQ(f.recents.items()[0].openedAs, RecentManuscript::OpenedAs::sample);

    // Back home, the sample is the one recent row.
    f.click("ui.manuscript.back");
    EXPECT_EQ(f.screenName(), "ui.home");
    EXPECT_NE(f.find("ui.home.recent.0"), nullptr);
    saveScreenshot(*f.window, "home");
}

TEST(Shell, WelcomeOpenPresentsTheImporter) {
    ShellFixture f(false);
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
    f.waitForLoad();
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
    f.waitForLoad();
    EXPECT_EQ(f.session()->state(), PlaceholderSession::State::loaded) << f.session()->summary();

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

TEST(Shell, ManuscriptSourcesHandOnDetectionFailuresWithTheirCase) {
    TestSupport::TempFolder folder;
    writeFile(folder / "empty" / "notes.txt", "x");
    writeFile(folder / "figure.png", "x");
    ManuscriptSourcesAdapter sources;
    auto failureOf = [](auto call) -> std::optional<ManuscriptSources::Failure> {
        try {
            call();
        } catch (const ManuscriptSources::Error& error) {
            return error.failure();
        }
        return std::nullopt;
    };
    EXPECT_EQ(failureOf([&] { sources.folder(folder / "empty"); }), ManuscriptSources::Failure::emptyFolder);
    EXPECT_EQ(failureOf([&] { sources.files({folder / "figure.png"}); }), ManuscriptSources::Failure::noManuscript);

    const DetectedSource sample = sources.sampleSource();
    EXPECT_EQ(sample.kind, ManuscriptKind::latex);
    EXPECT_EQ(sample.main.filename(), "main.tex");
    EXPECT_TRUE(fs::exists(sample.main));
    EXPECT_FALSE(sample.bibs.empty());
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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", QString::fromStdString(runtime.path().string()));
    second.setProcessEnvironment(environment);
    second.start(QUORLAT_CHECK_EXECUTABLE, {path, reply});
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
    f.waitForLoad();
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
        ManuscriptSourcesAdapter sources;
        AppModel::Services services;
        services.sources = &sources;
        services.makeSession = PlaceholderSession::maker();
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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.remove(name);
    environment.insert("HOME", QString::fromStdString(home.path().string()));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(home.path().string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QUORLAT_CHECK_EXECUTABLE, {});
    ASSERT_TRUE(first.waitForStarted());
    const fs::path socket = home / ("quorlat-check-" + std::to_string(::getuid()) + ".socket");
    ASSERT_TRUE(waitUntil([&] { return fs::exists(socket) || first.state() == QProcess::NotRunning; }));

    QProcess second;
    second.setProcessEnvironment(environment);
    const QString paper = QString::fromStdString((home / "Paper").string());
    second.start(QUORLAT_CHECK_EXECUTABLE, {paper});
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitCode(), 0);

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
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
    EXPECT_TRUE(opened);
}
