/*
 * Drives AppModel through its open paths with fake sessions and temporary folders, and checks what
 * ends up in the recent list, the shown session, the navigation path and the open error. Each test
 * builds an AppFixture, whose services() wire the model to the fixture's recents, settings, clock
 * and background runner, so a test can move time by setting clock or hold a background job to
 * reorder completions. Opening is asynchronous: tests call open, openRecent or openSample and then
 * poll with waitUntil until the session or the error changes. The fixture's destructor lets held
 * jobs go and drains the pool and event queue before it resets the model.
 */
#include "QuorlatCheck/App/AppModel.h"
#include "QuorlatCheck/App/HandOff.h"
#include "QuorlatCheck/App/Localization.h"
#include "QuorlatCheck/Manuscripts/ManuscriptLoader.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Settings/SettingsStore.h"
#include "tests/QuorlatCheck/App/AppModelFakes.h"
#include "tests/Support/Files.h"
#include "tests/Support/TempFolder.h"
#include "tests/Support/ZipFixture.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QThreadPool>

using namespace QuorlatCheck;
using namespace AppFakes;
using namespace std::chrono_literals;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Start value of the fixture clock. Tests add hours or minutes to it so that successive openings
// differ in openedAt.
const std::chrono::system_clock::time_point day1 = std::chrono::sys_days{std::chrono::May / 1 / 2025} + 9h;

// An application model over temporary folders and fake sessions. `folder`
// holds the user's documents; `app` the application's. A background job
// can be held back (holdNextJob) and let go later.
struct AppFixture {
    TestSupport::TempFolder folder;
    // app is a subfolder of folder, so recents.json and every work folder sit under the same
    // temporary root as the user's files.
    fs::path app = folder / "app";
    // The shared record that FakeSessions write into: names closed, checks started, loads
    // finished, family calls, and the loader gate and onClose hook. Tests read it to see what the
    // sessions did.
    SessionLog log;
    // One-shot: only the next job given to runInBackground is held, and the flag is cleared as
    // that job is taken.
    bool holdNextJob = false;
    std::vector<std::function<void()>> heldJobs;
    // settings and recents are declared before model, so they are built before it and destroyed
    // after the model that points to them.
    SettingsStore settings{folder / "settings.json"};
    // The store gets the same workFolder mapping as the model, so both agree on where a
    // manuscript's work folder lies.
    RecentStore recents{RecentStore::Places{app / "recents.json", [this](const UUID& id) { return workFolder(id); }}};
    std::chrono::system_clock::time_point clock = day1;
    std::unique_ptr<AppModel> model;

    AppFixture() {
        // Defaults are registered before the model exists, so any setting it reads while being
        // built already has a value.
        registerDefaultSettings(settings);
        model = std::make_unique<AppModel>(services());
    }
    ~AppFixture() {
        // Held jobs are sent to the pool, the pool is drained and queued calls are delivered, and
        // only then is the model reset. Background results therefore arrive while the model still
        // exists.
        releaseHeldJobs();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
    }

    AppModel::Services services() {
        AppModel::Services services;
        // Every session the model asks for is a FakeSession logging into the shared log, built
        // from the entry and source the model passes.
        services.makeSession = [this](const RecentManuscript& recent, const ManuscriptSource& source) {
            return std::make_shared<FakeSession>(log, recent, source);
        };
        services.recents = &recents;
        services.settings = &settings;
        services.workFolder = [this](const UUID& id) { return workFolder(id); };
        services.now = [this] { return clock; };
        // Either parks the job for releaseHeldJobs or sends it straight to the pool. Parking one
        // job lets a later open finish before an earlier one.
        services.runInBackground = [this](std::function<void()> job) {
            if (holdNextJob) {
                holdNextJob = false;
                heldJobs.push_back(std::move(job));
                return;
            }
            HandOff::toPool(std::move(job));
        };
        return services;
    }
    void releaseHeldJobs() {
        // Held jobs go to the pool rather than running inline, so they still run off the interface
        // thread like any other job.
        for (auto& job : heldJobs) HandOff::toPool(std::move(job));
        heldJobs.clear();
    }

    // The empty last component gives the path a trailing separator, as in app/manuscripts/<uuid>/.
    // Appending "source" to it still yields app/manuscripts/<uuid>/source.
    fs::path workFolder(const UUID& id) const { return app / "manuscripts" / id.uuidString() / ""; }
    // The cast holds because makeSession only makes FakeSessions. When no session is shown the
    // result is null.
    FakeSession* session() const { return static_cast<FakeSession*>(model->session().get()); }

    // Opens and waits until a new session is shown.
    FakeSession* openAndWait(std::vector<fs::path> urls) {
        // The comparison is with the session object held before the call, so a reopen of the same
        // manuscript that yields a new session is still noticed.
        auto before = model->session();
        model->open(std::move(urls));
        EXPECT_TRUE(waitUntil([&] { return model->session() != before; }));
        return session();
    }
    // Opens and waits for the error message.
    std::optional<std::string> openExpectingError(std::function<void()> opening) {
        // The spy is attached before opening, so an error emitted during the call itself is still
        // counted.
        QSignalSpy errors(model.get(), &AppModel::openErrorChanged);
        opening();
        EXPECT_TRUE(waitUntil([&] { return errors.count() > 0; }));
        return model->openError();
    }

    // A LaTeX project folder.
    fs::path project(const std::string& name) {
        writeFile(folder / name / "main.tex", "\\documentclass{article}\n");
        writeFile(folder / name / "refs.bib", "@article{a, title={A}}\n");
        return folder / name;
    }
    fs::path zipFile(const std::string& name, const std::vector<ZipFixture::File>& files) {
        writeFile(folder / name, ZipFixture::archive(files));
        return folder / name;
    }
};

}  // namespace

// Each case opens one kind of input in a fresh fixture. It checks the single recent entry, the
// session shown for it, the reset path and that one check starts under the entry's name.
TEST(AppModel, EveryOpenPathRecordsItsEntryAndShowsItsSession) {
    struct Case {
        const char* what;
        std::function<std::vector<fs::path>(AppFixture&)> urls;
        RecentManuscript::OpenedAs openedAs;
        ManuscriptSource::Kind kind;
        std::string name;
        std::function<std::vector<std::string>(AppFixture&)> paths;
    };
    const Case cases[] = {
        {"folder", [](AppFixture& f) { return std::vector<fs::path>{f.project("Thesis")}; },
         RecentManuscript::OpenedAs::folder, ManuscriptSource::Kind::latex, "Thesis",
         [](AppFixture& f) { return std::vector<std::string>{(f.folder / "Thesis").string()}; }},
        {"files with an unrelated image",
         [](AppFixture& f) {
             writeFile(f.folder / "notes.md", "# Notes\n");
             writeFile(f.folder / "refs.bib", "@book{b}\n");
             writeFile(f.folder / "figure.png", "png");
             // The image is listed first yet dropped. The entry keeps only notes.md and refs.bib,
             // main file first, and takes its name from notes.md.
             return std::vector<fs::path>{f.folder / "figure.png", f.folder / "refs.bib", f.folder / "notes.md"};
         },
         RecentManuscript::OpenedAs::files, ManuscriptSource::Kind::markdown, "notes.md",
         [](AppFixture& f) {
             return std::vector<std::string>{(f.folder / "notes.md").string(), (f.folder / "refs.bib").string()};
         }},
        {"one Word file",
         [](AppFixture& f) {
             writeFile(f.folder / "paper.docx", "PK");
             return std::vector<fs::path>{f.folder / "paper.docx"};
         },
         RecentManuscript::OpenedAs::files, ManuscriptSource::Kind::word, "paper.docx",
         [](AppFixture& f) { return std::vector<std::string>{(f.folder / "paper.docx").string()}; }},
        {"zip archive, extension in capitals",
         [](AppFixture& f) {
             // A capitalised .ZIP still counts as an archive. One entry is deflated and one
             // stored, so both entry kinds must unpack.
             return std::vector<fs::path>{
                 f.zipFile("Project.ZIP", {ZipFixture::deflated("paper/intro.md", "# Intro\n"),
                                           ZipFixture::stored("paper/refs.bib", "@misc{c}\n")})};
         },
         RecentManuscript::OpenedAs::zip, ManuscriptSource::Kind::markdown, "Project.ZIP",
         [](AppFixture& f) { return std::vector<std::string>{(f.folder / "Project.ZIP").string()}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture f;
        // A deeper path is set first, so the test can see opening cut it back to the manuscript
        // route alone with exactly one pathChanged.
        f.model->setPath({Route::manuscript(), Route::compare(3)});
        QSignalSpy pathChanges(f.model.get(), &AppModel::pathChanged);
        FakeSession* session = f.openAndWait(c.urls(f));
        ASSERT_NE(session, nullptr);

        ASSERT_EQ(f.recents.items().size(), 1u);
        const RecentManuscript& entry = f.recents.items().front();
        EXPECT_EQ(session->recent(), entry);
        EXPECT_EQ(entry.openedAs, c.openedAs);
        EXPECT_EQ(entry.kind, c.kind);
        EXPECT_EQ(entry.name, c.name);
        EXPECT_EQ(entry.paths, c.paths(f));
        EXPECT_EQ(entry.bookmarks, c.paths(f));  // a bookmark of each remembered URL, in order
        EXPECT_EQ(entry.openedAt, day1);
        EXPECT_EQ(f.model->path(), std::vector<Route>{Route::manuscript()});
        EXPECT_EQ(pathChanges.count(), 1);
        EXPECT_FALSE(f.model->openError().has_value());
        if (c.openedAs == RecentManuscript::OpenedAs::zip) {
            // Unpacked into the manuscript's work folder; the source found there is shown.
            const fs::path unpacked = f.workFolder(entry.id) / "source";
            EXPECT_EQ(session->source.main, unpacked / "paper/intro.md");
            EXPECT_EQ(session->source.bibs, std::vector<fs::path>{unpacked / "paper/refs.bib"});
            EXPECT_EQ(session->source.folder, unpacked);
        }
        // The check starts after the session is shown, so the test waits for it instead of
        // asserting at once.
        ASSERT_TRUE(waitUntil([&] { return f.log.checksStarted.size() == 1; }));
        EXPECT_EQ(f.log.checksStarted.front(), c.name);
    }
}

// A failed open must leave the sample session, the path, recents.json byte for byte and the recent
// count as they were.
TEST(AppModel, AFailedOpenShowsItsMessageAndChangesNothingElse) {
    struct Case {
        const char* what;
        std::function<std::vector<fs::path>(AppFixture&)> urls;
        const char* key;
    };
    const Case cases[] = {
        {"empty folder",
         [](AppFixture& f) {
             fs::create_directories(f.folder / "empty");
             return std::vector<fs::path>{f.folder / "empty"};
         },
         "open.error.empty_folder"},
        {"folder of images",
         [](AppFixture& f) {
             writeFile(f.folder / "pics" / "a.png", "png");
             return std::vector<fs::path>{f.folder / "pics"};
         },
         "open.error.empty_folder"},
        {"a bibliography alone",
         [](AppFixture& f) {
             writeFile(f.folder / "refs.bib", "@book{b}\n");
             return std::vector<fs::path>{f.folder / "refs.bib"};
         },
         "open.error.not_manuscript"},
        {"two folders at once",
         [](AppFixture& f) {
             // Two folders together are refused as not a manuscript, although each one alone would
             // open.
             return std::vector<fs::path>{f.project("one"), f.project("two")};
         },
         "open.error.not_manuscript"},
        {"archive without a manuscript",
         [](AppFixture& f) {
             return std::vector<fs::path>{f.zipFile("pics.zip", {ZipFixture::stored("a.png", "png")})};
         },
         "open.error.empty_folder"},
        {"archive with an entry outside its folder",
         [](AppFixture& f) {
             // The entry names a path above the archive root. The checks below the error also make
             // sure no escaped.tex appears beside the user's files or in the manuscripts folder.
             return std::vector<fs::path>{f.zipFile("evil.zip", {ZipFixture::stored("../escaped.tex", "x")})};
         },
         "open.error.unreadable"},
        {"file named .zip that is no archive",
         [](AppFixture& f) {
             writeFile(f.folder / "fake.zip", "not a zip at all");
             return std::vector<fs::path>{f.folder / "fake.zip"};
         },
         "open.error.unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture f;
        // openSample shows its session before returning, so there is already an open manuscript
        // and an entry that must stay unchanged.
        f.model->openSample();  // something is open and listed
        f.model->setPath({Route::manuscript(), Route::compare(1)});
        auto sessionBefore = f.model->session();
        const std::string recentsBefore = readFile(f.app / "recents.json");
        auto urls = c.urls(f);

        EXPECT_EQ(f.openExpectingError([&] { f.model->open(urls); }), localized(c.key));
        EXPECT_EQ(f.model->session(), sessionBefore);
        EXPECT_EQ(f.model->path(), (std::vector<Route>{Route::manuscript(), Route::compare(1)}));
        EXPECT_EQ(readFile(f.app / "recents.json"), recentsBefore);
        EXPECT_EQ(f.recents.items().size(), 1u);
        EXPECT_FALSE(fs::exists(f.folder / "escaped.tex"));
        EXPECT_FALSE(fs::exists(f.app / "manuscripts" / "escaped.tex"));
    }
}

TEST(AppModel, AnEmptyListDoesNothing) {
    AppFixture f;
    QSignalSpy errors(f.model.get(), &AppModel::openErrorChanged);
    QSignalSpy sessions(f.model.get(), &AppModel::sessionChanged);
    f.model->open({});
    // Delivers anything open({}) might have queued, so a late error or session signal would still
    // be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(sessions.count(), 0);
    EXPECT_TRUE(f.recents.items().empty());
}

TEST(AppModel, OpeningTheSameManuscriptAgainKeepsItsIdentityAndPapers) {
    AppFixture f;
    const fs::path thesis = f.project("Thesis");
    f.openAndWait({thesis});
    RecentManuscript first = f.recents.items().front();
    // The entry is edited and remembered between openings. Reopening the same folder must keep its
    // id, paper folders and trail fields, and change only openedAt.
    first.paperFolders = {(f.folder / "papers").string()};
    first.trailInApp = true;
    first.trailFolderOffered = true;
    first.trailManuscriptID = "T-1";
    f.recents.remember(first);
    f.openAndWait({f.project("Other")});

    f.clock = day1 + 1h;
    f.openAndWait({thesis});
    ASSERT_EQ(f.recents.items().size(), 2u);
    RecentManuscript expected = first;
    expected.openedAt = day1 + 1h;
    EXPECT_EQ(f.recents.items().front(), expected);

    // The same main file given as files is the same manuscript too.
    f.clock = day1 + 2h;
    f.openAndWait({thesis / "main.tex", thesis / "refs.bib"});
    EXPECT_EQ(f.recents.items().size(), 3u) << "a folder and its main file are different openings";
    // The same files in another order match the same entry: the count stays 3 and that entry moves
    // to the front with the new time.
    f.openAndWait({thesis / "refs.bib", thesis / "main.tex"});
    EXPECT_EQ(f.recents.items().size(), 3u);
    EXPECT_EQ(f.recents.items().front().openedAt, day1 + 2h);
}

TEST(AppModel, ReopeningARecentEntry) {
    AppFixture f;
    const fs::path thesis = f.project("Thesis");
    f.openAndWait({thesis});
    const RecentManuscript folderEntry = f.recents.items().front();
    const fs::path archive = f.zipFile("bundle.zip", {ZipFixture::stored("main.tex", "\\documentclass{x}")});
    f.openAndWait({archive});
    const RecentManuscript zipEntry = f.recents.items().front();
    // The unpacked source is removed, so reopening the zip entry must unpack the archive again.
    fs::remove_all(f.workFolder(zipEntry.id) / "source");

    // Reopening renews only openedAt and brings the entry to the front.
    f.clock = day1 + 5min;
    FakeSession* session = nullptr;
    f.model->openRecent(folderEntry);
    // Waits for the session whose entry id matches. The assignment inside the condition keeps the
    // pointer for the checks that follow.
    ASSERT_TRUE(waitUntil([&] { return (session = f.session()) && session->recent().id == folderEntry.id; }));
    RecentManuscript renewed = folderEntry;
    renewed.openedAt = day1 + 5min;
    EXPECT_EQ(f.recents.items().front(), renewed);
    EXPECT_EQ(session->source.folder, thesis);

    // A zip entry is unpacked again.
    f.model->openRecent(zipEntry);
    ASSERT_TRUE(waitUntil([&] { return f.session()->recent().id == zipEntry.id; }));
    EXPECT_TRUE(fs::exists(f.workFolder(zipEntry.id) / "source" / "main.tex"));

    struct Case {
        const char* what;
        std::function<RecentManuscript()> entry;
        const char* key;
    };
    const Case failures[] = {
        {"no bookmarks",
         [&] {
             RecentManuscript e = folderEntry;
             e.bookmarks.clear();
             return e;
         },
         "open.error.bookmark"},
        {"one of two bookmarks no longer resolves",
         [&] {
             RecentManuscript e = folderEntry;
             e.openedAs = RecentManuscript::OpenedAs::files;
             e.bookmarks = {(thesis / "main.tex").string(), (f.folder / "moved.bib").string()};
             return e;
         },
         "open.error.bookmark"},
        {"the folder holds no manuscript any more",
         [&] {
             // This case deletes the main file, so it comes last; the thesis folder stays without
             // main.tex afterwards.
             fs::remove(thesis / "main.tex");
             return folderEntry;
         },
         "open.error.unreadable"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.what);
        // Each failure must leave recents.json and the shown session as they were before it.
        const std::string recentsBefore = readFile(f.app / "recents.json");
        auto sessionBefore = f.model->session();
        const RecentManuscript e = c.entry();
        EXPECT_EQ(f.openExpectingError([&] { f.model->openRecent(e); }), localized(c.key));
        EXPECT_EQ(readFile(f.app / "recents.json"), recentsBefore);
        EXPECT_EQ(f.model->session(), sessionBefore);
    }
}

TEST(AppModel, TheSampleOpensAtOnceAndKeepsItsIdentity) {
    AppFixture f;
    f.model->openSample();
    ASSERT_NE(f.session(), nullptr) << "the sample is shown before openSample returns";
    RecentManuscript first = f.recents.items().front();
    EXPECT_EQ(first.name, localized("sample.name"));
    EXPECT_EQ(first.kind, ManuscriptSource::Kind::latex);
    EXPECT_EQ(first.openedAs, RecentManuscript::OpenedAs::sample);
    EXPECT_TRUE(first.bookmarks.empty());
    EXPECT_EQ(first.paths, std::vector<std::string>{ManuscriptLoader::sampleSource().main.string()});

    first.paperFolders = {"/papers"};
    first.trailInApp = true;
    first.trailManuscriptID = "S-1";
    f.recents.remember(first);
    f.clock = day1 + 1h;
    f.model->openRecent(first);  // a recent sample entry opens the sample
    const RecentManuscript again = f.recents.items().front();
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.paperFolders, first.paperFolders);
    // Reopening the sample keeps its id and paper folders but clears trailInApp and
    // trailManuscriptID, with no second entry.
    EXPECT_FALSE(again.trailInApp);
    EXPECT_FALSE(again.trailManuscriptID.has_value());
    EXPECT_EQ(again.openedAt, day1 + 1h);
    EXPECT_EQ(f.recents.items().size(), 1u);

    // Without the resource folder the sample cannot be found.
    AppModel::Services services = f.services();
    services.resources = f.folder / "no-resources";
    f.model = std::make_unique<AppModel>(std::move(services));
    EXPECT_EQ(f.openExpectingError([&] { f.model->openSample(); }), localized("open.error.unreadable"));
    EXPECT_EQ(f.recents.items().size(), 1u);
}

// The first manuscript is still being read when the second is opened: only
// the second goes on to a check.
TEST(AppModel, WithASlowLoaderOpeningAThenBCreatesOneCheckForB) {
    AppFixture f;
    // With the gate closed every load blocks, so A is still loading when B opens. A's session is
    // closed without a check being started for it.
    f.log.loaderGate.close();
    f.openAndWait({f.project("A")});
    f.openAndWait({f.project("B")});
    EXPECT_EQ(f.log.closed, std::vector<std::string>{"A"});
    f.log.loaderGate.open();
    // Once the gate opens both loads finish, yet only B's goes on to a check.
    ASSERT_TRUE(waitUntil([&] { return f.log.loadsFinished == 2; }));
    EXPECT_EQ(f.log.checksStarted, std::vector<std::string>{"B"});
    EXPECT_EQ(f.session()->recent().name, "B");
}

// An open whose detection finishes after a later open was started is dropped.
TEST(AppModel, TheOpenStartedLastWins) {
    AppFixture f;
    const fs::path a = f.project("A");
    f.holdNextJob = true;  // A's detection
    f.model->open({a});
    f.openAndWait({f.project("B")});
    f.releaseHeldJobs();
    // The pool is drained and events are processed twice, so that A's detection result, and
    // anything it queues in turn, has been delivered before the checks.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.session()->recent().name, "B");
    ASSERT_EQ(f.recents.items().size(), 1u);
    EXPECT_EQ(f.recents.items().front().name, "B");
    EXPECT_FALSE(f.model->openError().has_value());
}

TEST(AppModel, ForgettingTheOpenManuscriptClosesItsSessionBeforeItsFolderGoes) {
    AppFixture f;
    f.openAndWait({f.project("A")});
    const UUID id = f.recents.items().front().id;
    writeFile(f.workFolder(id) / "papers" / "index.json", "{}");
    std::optional<bool> folderAtClose;
    // onClose runs while a session closes. Recording whether the papers folder still exists at
    // that moment shows the session closed before its work folder was deleted.
    f.log.onClose = [&](const RecentManuscript& r) {
        if (r.id == id) folderAtClose = fs::exists(f.workFolder(id) / "papers");
    };
    f.model->forget(id);
    EXPECT_EQ(folderAtClose, true);
    EXPECT_EQ(f.model->session(), nullptr);
    EXPECT_TRUE(f.model->path().empty());
    EXPECT_FALSE(fs::exists(f.workFolder(id)));
    EXPECT_TRUE(f.recents.items().empty());

    // Forgetting another entry leaves the open manuscript alone.
    f.openAndWait({f.project("B")});
    f.openAndWait({f.project("C")});
    // With A forgotten, back() is the oldest entry, B. B was already closed when C opened, so the
    // log still names only A and B, and C stays shown.
    f.model->forget(f.recents.items().back().id);
    EXPECT_EQ(f.session()->recent().name, "C");
    EXPECT_EQ(f.log.closed, (std::vector<std::string>{"A", "B"}));
}

TEST(AppModel, SiblingEventsGoToTheOpenSessionOrRunOneExchange) {
    AppFixture f;
    std::atomic<int> exchanges{0};
    AppModel::Services services = f.services();
    services.exchangeFamilyTexts = [&] { ++exchanges; };
    AppModel model(std::move(services));

    // With no session open, both events fall through to exchangeFamilyTexts, once each.
    model.receiveTextReady();
    model.becameActive();
    ASSERT_TRUE(waitUntil([&] { return exchanges == 2; }));
    EXPECT_TRUE(f.log.familyCalls.empty());

    model.openSample();
    const std::string name = localized("sample.name");
    model.receiveTextReady();
    model.becameActive();
    // Once the sample is open, the two events reach its session in order as five logged calls
    // naming it, and exchangeFamilyTexts is not called again.
    EXPECT_EQ(f.log.familyCalls, (std::vector<std::string>{"clear " + name, "refresh " + name, "wake " + name,
                                                           "clear " + name, "refresh " + name}));
    EXPECT_EQ(exchanges, 2);
}

TEST(AppModel, TheWelcomeScreenShowsUntilItWasSeen) {
    for (bool seen : {false, true}) {
        // The model gets only recents and settings. Before any open it shows the welcome screen
        // exactly when welcomeSeen is false, and shows nothing else.
        AppFixture f;
        f.settings.set(SettingsKey::welcomeSeen, seen);
        AppModel::Services services;
        services.recents = &f.recents;
        services.settings = &f.settings;
        AppModel model(std::move(services));
        EXPECT_EQ(model.showsWelcome(), !seen);
        EXPECT_FALSE(model.showsSettings());
        EXPECT_FALSE(model.isImporting());
        EXPECT_TRUE(model.path().empty());
        EXPECT_EQ(model.session(), nullptr);
    }
}
