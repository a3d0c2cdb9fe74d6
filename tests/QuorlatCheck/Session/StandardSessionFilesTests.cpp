// The session over its real files in a temporary data folder: where the
// trail lands (beside the manuscript, in the application's storage for a zip
// whose archive is gone or a folder this user may not write), the recent
// entry's changes, an unreadable trail moved aside with a notice, decisions
// made before the first save, picked PDFs and added papers folders.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "CheckCore/Trail/TrailFile.h"
#include "QuorlatCheck/App/Bookmarks.h"
#include "QuorlatCheck/Session/Files/PaperSources.h"
#include "QuorlatCheck/Session/StandardSessionFiles.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Support/AppFolders.h"
#include "tests/QuorlatCheck/Session/SessionFakes.h"
#include "tests/Support/AsNobody.h"
#include "tests/Support/Files.h"
#include "tests/Support/TempFolder.h"

namespace QuorlatCheck {
namespace {

namespace fs = std::filesystem;
using CheckCore::Trail;
using CheckCore::TrailFile;
using Status = Trail::UserDecision::Status;
using TestFakes::processUntil;

class StandardFilesTest : public ::testing::Test {
protected:
    TestSupport::TempFolder folder{"standard-files"};
    SettingsStore settings{folder / "settings.json"};
    std::optional<std::string> previousDataHome;
    std::vector<RecentManuscript> remembered;

    void SetUp() override {
        if (const char* old = std::getenv("XDG_DATA_HOME")) previousDataHome = old;
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        registerDefaultSettings(settings);
        settings.set(SettingsKey::lookUpOnline, false);
    }
    void TearDown() override {
        if (previousDataHome) {
            ::setenv("XDG_DATA_HOME", previousDataHome->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }

    // A copy of the sample project (manuscript, bibliography and papers)
    // opened as a folder.
    static ManuscriptSource copySample(const fs::path& where) {
        fs::create_directories(where.parent_path());
        fs::copy(ManuscriptLoader::sampleSource().folder.value(), where, fs::copy_options::recursive);
        return ManuscriptSource{ManuscriptSource::Kind::latex,
                                where / "manuscript" / "main.tex",
                                {where / "manuscript" / "references.bib"},
                                where};
    }

    static RecentManuscript entry(RecentManuscript::OpenedAs openedAs) {
        RecentManuscript recent;
        recent.openedAs = openedAs;
        return recent;
    }

    std::unique_ptr<ManuscriptSession> open(const RecentManuscript& recent, const ManuscriptSource& source) {
        auto services =
            standardSessionServices({}, [this](const RecentManuscript& changed) { remembered.push_back(changed); });
        services.settings = &settings;
        services.engines.physicalMemory = 8'000'000'000ULL;
        return std::make_unique<ManuscriptSession>(recent, source, services);
    }

    // Waits until a run other than `before` has ended.
    static bool nextRunEnded(const ManuscriptSession& session, const CheckRun* before = nullptr) {
        return processUntil([&] { return session.run() && session.run() != before && session.run()->ended(); });
    }

    static std::optional<Trail::UserDecision> decisionIn(const fs::path& trailFile, const CheckCore::Claim& claim) {
        const auto loaded = TrailFile(trailFile).load();
        EXPECT_EQ(loaded.state, TrailFile::State::clean) << trailFile;
        if (!loaded.trail) return std::nullopt;
        const auto hash = CheckRun::claimHash(claim);
        for (const auto& check : loaded.trail->checks)
            if (check.claimHash == hash) return check.userDecision;
        return std::nullopt;
    }
};

TEST_F(StandardFilesTest, TrailBesideAWritableManuscriptTakesInTheEarlierOneAndTheEntryChangeIsRemembered) {
    const auto source = copySample(folder / "project");
    const fs::path beside = folder / "project" / "manuscript" / "main.tex.quorlat-check.json";
    auto recent = entry(RecentManuscript::OpenedAs::folder);
    // An earlier trail with a decision, left in the application's storage
    // while the folder could not be written.
    CheckCore::CheckResult decided;
    {
        auto earlier = open(recent, source);
        earlier->load();
        ASSERT_TRUE(nextRunEnded(*earlier));
        decided.claim = earlier->run()->loaded().manuscript.claims.at(0);
        earlier->run()->decide(decided, Status::accepted, "seen");
        ASSERT_TRUE(processUntil([&] {
            const auto held = decisionIn(beside, decided.claim);
            return held && held->status == Status::accepted;
        }));
    }
    const fs::path inApp = manuscriptFolder(recent.id) / "main.tex.quorlat-check.json";
    fs::create_directories(inApp.parent_path());
    fs::rename(beside, inApp);
    EXPECT_TRUE(remembered.empty());

    recent.trailInApp = true;
    auto session = open(recent, source);
    session->load();
    ASSERT_TRUE(nextRunEnded(*session));
    EXPECT_EQ(session->run()->trailURL(), beside);
    const auto held = decisionIn(beside, decided.claim);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->note, "seen") << "the earlier trail's decision came along";
    EXPECT_FALSE(fs::exists(inApp)) << "no second trail left behind";
    ASSERT_TRUE(session->run()->decision(decided));
    EXPECT_EQ(session->run()->decision(decided)->status, Status::accepted);
    EXPECT_EQ(session->trailAnchor(), source.main);
    EXPECT_FALSE(session->offersTrailFolder()) << "never offered for a folder";
    ASSERT_EQ(remembered.size(), 1U);
    EXPECT_FALSE(remembered[0].trailInApp);
    EXPECT_EQ(remembered[0], session->recent());

    // Nothing changed since: the entry is not remembered again.
    const CheckRun* first = session->run();
    session->recheck();
    ASSERT_TRUE(nextRunEnded(*session, first));
    EXPECT_EQ(remembered.size(), 1U);
}

TEST_F(StandardFilesTest, ZipManuscriptKeepsItsTrailBesideTheArchiveOrInTheApplicationWhenTheArchiveIsGone) {
    for (const bool archiveThere : {true, false}) {
        SCOPED_TRACE(archiveThere ? "archive there" : "archive gone");
        remembered.clear();
        const fs::path place = folder / (archiveThere ? "there" : "gone");
        const auto source = copySample(place / "unpacked");
        const fs::path archive = place / "paper.zip";
        if (archiveThere) TestSupport::writeFile(archive, "PK");
        auto recent = entry(RecentManuscript::OpenedAs::zip);
        recent.bookmarks.push_back(*makeBookmark(archive));
        auto session = open(recent, source);
        session->load();
        ASSERT_TRUE(nextRunEnded(*session));

        const fs::path inApp = manuscriptFolder(recent.id) / "main.tex.quorlat-check.json";
        const fs::path expected = archiveThere ? place / "paper.zip.quorlat-check.json" : inApp;
        EXPECT_EQ(session->run()->trailURL(), expected);
        EXPECT_EQ(TrailFile(expected).load().state, TrailFile::State::clean);
        // Never under the unpacked tree that reopening replaces.
        EXPECT_FALSE(fs::exists(source.main.parent_path() / "main.tex.quorlat-check.json"));
        EXPECT_EQ(session->recent().trailInApp, !archiveThere);
        EXPECT_EQ(remembered.size(), archiveThere ? 0U : 1U);
        EXPECT_EQ(session->offersTrailFolder(), !archiveThere);
        EXPECT_EQ(session->trailAnchor(), archiveThere ? archive : source.main);
    }
}

TEST_F(StandardFilesTest, UnreadableTrailIsMovedAsideAndTheUserIsTold) {
    const auto source = copySample(folder / "project");
    const fs::path beside = folder / "project" / "manuscript" / "main.tex.quorlat-check.json";
    const std::string damaged = "{\"version\": 1, \"checks\": [";
    TestSupport::writeFile(beside, damaged);
    auto session = open(entry(RecentManuscript::OpenedAs::folder), source);
    int notices = 0;
    QObject::connect(session.get(), &ManuscriptSession::trailNoticeChanged, [&] { ++notices; });
    session->load();
    ASSERT_TRUE(nextRunEnded(*session));

    std::vector<fs::path> aside;
    for (const auto& item : fs::directory_iterator(beside.parent_path()))
        if (item.path().filename().string().starts_with("main.tex.quorlat-check.json.unreadable-"))
            aside.push_back(item.path());
    ASSERT_EQ(aside.size(), 1U);
    EXPECT_EQ(TestSupport::readFile(aside[0]), damaged) << "kept as it was";
    EXPECT_EQ(TrailFile(beside).load().state, TrailFile::State::clean) << "a new trail in its place";
    EXPECT_EQ(notices, 1);
    ASSERT_TRUE(session->trailNotice());
    EXPECT_EQ(*session->trailNotice(), ManuscriptSession::movedAsideNotice(aside[0]));
    EXPECT_NE(session->trailNotice()->find(aside[0].filename().string()), std::string::npos);
    session->dismissTrailNotice();
    EXPECT_FALSE(session->trailNotice());
}

TEST_F(StandardFilesTest, DecisionBeforeTheFirstSaveSurvivesAStopAndIsInTheTrailOfTheNextRun) {
    const auto source = copySample(folder / "project");
    const fs::path beside = folder / "project" / "manuscript" / "main.tex.quorlat-check.json";
    auto session = open(entry(RecentManuscript::OpenedAs::folder), source);
    std::optional<CheckCore::CheckResult> decided;
    const CheckRun* firstRun = nullptr;
    // The run is published before it starts: a decision taken then comes
    // before any save of the core.
    QObject::connect(session.get(), &ManuscriptSession::stateChanged, [&] {
        CheckRun* run = session->run();
        if (!run || firstRun) return;
        firstRun = run;
        ASSERT_FALSE(run->started());
        ASSERT_FALSE(run->loaded().manuscript.claims.empty());
        decided.emplace();
        decided->claim = run->loaded().manuscript.claims[0];
        run->decide(*decided, Status::rejected, "wrong page");
    });
    session->load();
    ASSERT_TRUE(processUntil([&] { return firstRun != nullptr; }));
    session->stopRun();
    session->recheck();
    ASSERT_TRUE(nextRunEnded(*session, firstRun));
    ASSERT_TRUE(decided);

    const auto inFile = decisionIn(beside, decided->claim);
    ASSERT_TRUE(inFile);
    EXPECT_EQ(inFile->status, Status::rejected);
    EXPECT_EQ(inFile->note, "wrong page");
    ASSERT_TRUE(session->run()->decision(*decided));
    EXPECT_EQ(session->run()->decision(*decided)->status, Status::rejected);

    // Taken back after the run: the file follows, and a later check keeps
    // it taken back.
    session->run()->decide(*decided, Status::pending, "");
    ASSERT_TRUE(processUntil([&] { return decisionIn(beside, decided->claim)->status == Status::pending; }));
    const CheckRun* second = session->run();
    session->recheck();
    ASSERT_TRUE(nextRunEnded(*session, second));
    EXPECT_EQ(decisionIn(beside, decided->claim)->status, Status::pending);
    EXPECT_EQ(session->run()->decision(*decided)->status, Status::pending);
}

TEST_F(StandardFilesTest, ReloadingAMovedTrailKeepsTheFilesNewerDecisionsAndAddsNoUnknownClaim) {
    const auto source = copySample(folder / "project");
    const fs::path beside = folder / "project" / "manuscript" / "main.tex.quorlat-check.json";
    auto session = open(entry(RecentManuscript::OpenedAs::folder), source);
    session->load();
    ASSERT_TRUE(nextRunEnded(*session));
    CheckRun& run = *session->run();
    const auto& claims = run.loaded().manuscript.claims;
    ASSERT_GE(claims.size(), 3U);

    // The moved file: a later decision on the first claim, none on the
    // second, and no check of the third.
    Trail moved = TrailFile(beside).load().trail.value();
    const auto hashOf = [](const CheckCore::Claim& c) { return CheckRun::claimHash(c); };
    Trail::UserDecision later;
    later.status = Status::accepted;
    later.date = "2099-01-01T00:00:00Z";
    moved = TrailPlacement::setting(later, hashOf(claims[0]), moved);
    std::erase_if(moved.checks, [&](const Trail::Check& c) { return c.claimHash == hashOf(claims[2]); });
    const fs::path target = folder / "chosen" / "main.tex.quorlat-check.json";
    TrailPlacement::write(moved, target);

    std::vector<CheckCore::CheckResult> decided(3);
    for (std::size_t i = 0; i < 3; ++i) {
        decided[i].claim = claims[i];
        run.decide(decided[i], Status::rejected, "");
    }
    run.reloadTrail(target);
    EXPECT_EQ(run.trailURL(), target);
    ASSERT_TRUE(processUntil([&] {
        return run.decision(decided[1])->status == Status::rejected && run.trail() &&
               run.decision(decided[0])->status == Status::accepted;
    }));
    EXPECT_EQ(decisionIn(target, claims[0])->status, Status::accepted) << "the file's later decision stays";
    EXPECT_EQ(decisionIn(target, claims[1])->status, Status::rejected);
    EXPECT_FALSE(decisionIn(target, claims[2])) << "a claim the file does not know is not added";
}

TEST_F(StandardFilesTest, PickedPDFAndAddedPapersFolderServeTheNextCheck) {
    const auto source = copySample(folder / "project");
    auto recent = entry(RecentManuscript::OpenedAs::folder);
    auto session = open(recent, source);
    session->load();
    ASSERT_TRUE(nextRunEnded(*session));

    // hartmann2022 has no PDF in the project.
    CheckCore::Reference hartmann;
    hartmann.key = "hartmann2022";
    const CheckRun* before = session->run();
    session->pickPDF(folder / "project" / "papers" / "okafor2021.pdf", "hartmann2022");
    ASSERT_TRUE(nextRunEnded(*session, before));
    const fs::path picks = manuscriptFolder(recent.id) / "papers";
    EXPECT_EQ(PickedPapers(picks).index().count("hartmann2022"), 1U);
    auto* sources = dynamic_cast<PaperSources*>(session->run()->sources().get());
    ASSERT_NE(sources, nullptr);
    ASSERT_TRUE(sources->pdfURL(hartmann));
    EXPECT_EQ(sources->pdfURL(hartmann)->parent_path(), picks);

    fs::create_directories(folder / "more");
    before = session->run();
    session->addPaperFolder(folder / "more");
    ASSERT_TRUE(nextRunEnded(*session, before));
    ASSERT_FALSE(remembered.empty());
    EXPECT_EQ(remembered.back().paperFolders, std::vector<std::string>{*makeBookmark(folder / "more")});
    sources = dynamic_cast<PaperSources*>(session->run()->sources().get());
    ASSERT_NE(sources, nullptr);
    EXPECT_EQ(sources->folders().size(), 2U) << "the project folder, then the added one";
}

TEST_F(StandardFilesTest, ReadOnlyFolderAsUnprivilegedUserKeepsTheTrailInTheApplicationWithTheEarlierOneTakenIn) {
    // An earlier trail beside the manuscript, written while the folder
    // could be written.
    const auto source = copySample(folder / "project");
    auto recent = entry(RecentManuscript::OpenedAs::files);
    {
        auto session = open(recent, source);
        session->load();
        ASSERT_TRUE(nextRunEnded(*session));
    }
    const fs::path manuscriptDir = source.main.parent_path();
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(folder.path(), readOnly | fs::perms::owner_write);
    fs::permissions(folder / "project", readOnly | fs::perms::owner_write);
    fs::permissions(manuscriptDir, readOnly);
    fs::create_directories(folder / "data");
    fs::permissions(folder / "data", fs::perms::all);

    LoadedManuscript loaded;
    loaded.source = source;
    const auto placed = TestSupport::asNobody([&] {
        StandardSessionFiles files(nullptr);
        const auto placement = files.placeTrail(recent, loaded);
        const auto previous = files.previousTrail(placement);
        return placement.location.inApp && placement.trailInApp && placement.entryChanged &&
               placement.offersTrailFolder &&
               placement.location.url == manuscriptFolder(recent.id) / "main.tex.quorlat-check.json" &&
               previous.tookOtherPlace && previous.trail && !previous.trail->checks.empty();
    });
    fs::permissions(manuscriptDir, fs::perms::owner_all, fs::perm_options::add);
    const auto control = TestSupport::asNobody([&] { return TrailPlacement::canWrite(folder / "data" / "x"); });
    if (!placed || !control) GTEST_SKIP() << "cannot run a child process as the user nobody here";
    EXPECT_TRUE(*control);
    EXPECT_TRUE(*placed);
}

}  // namespace
}  // namespace QuorlatCheck
