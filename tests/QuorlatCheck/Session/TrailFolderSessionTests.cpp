// Choosing the manuscript's folder for a trail that lives in the
// application's storage, over the session's real files in a temporary data
// folder: a folder without the manuscript is refused by name; choosing the
// right one moves the trail there, and the check either starts again at the
// new place (while it was running) or the finished run reads the moved file.

#include <gtest/gtest.h>

#include <cstdlib>

#include "CheckCore/Trail/TrailFile.h"
#include "QuorlatCheck/App/Bookmarks.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Session/StandardSessionFiles.h"
#include "QuorlatCheck/Settings/DefaultSettings.h"
#include "QuorlatCheck/Support/AppFolders.h"
#include "tests/QuorlatCheck/Session/SandboxedFiles.h"
#include "tests/QuorlatCheck/Session/SessionFakes.h"
#include "tests/QuorlatCheck/Session/SessionFilesTest.h"
#include "tests/Support/Files.h"
#include "tests/Support/TempFolder.h"

namespace QuorlatCheck {
namespace {

namespace fs = std::filesystem;
using CheckCore::Trail;
using CheckCore::TrailFile;
using Status = Trail::UserDecision::Status;
using Notice = ManuscriptSession::TrailFolderNotice;
using TestFakes::processUntil;
using TestFakes::SandboxedFiles;

class TrailFolderTest : public TestFakes::SessionFilesTest {
protected:
    std::pair<std::unique_ptr<ManuscriptSession>, std::shared_ptr<SandboxedFiles>> open(const RecentManuscript& recent,
                                                                                        const ManuscriptSource& source,
                                                                                        bool gated = false) {
        auto services = standardSessionServices(
            {}, [this](const RecentManuscript& changed) { remembered.push_back(changed); }, std::nullopt, nullptr);
        auto files = std::make_shared<SandboxedFiles>(services.files, gated);
        services.files = files;
        services.settings = &settings;
        services.engines.physicalMemory = 8'000'000'000ULL;
        return {std::make_unique<ManuscriptSession>(recent, source, services), files};
    }

    // Accepts the first claim and waits until the trail file holds it.
    static CheckCore::CheckResult acceptFirstClaim(ManuscriptSession& session) {
        CheckCore::CheckResult decided;
        decided.claim = session.run()->loaded().manuscript.claims.at(0);
        session.run()->decide(decided, Status::accepted, "seen");
        EXPECT_TRUE(processUntil([&] {
            const auto held = decisionIn(session.run()->trailURL(), decided.claim);
            return held && held->status == Status::accepted;
        }));
        return decided;
    }
};

TEST_F(TrailFolderTest, AFolderWithoutTheManuscriptIsRefusedNamingItsFile) {
    struct Case {
        RecentManuscript::OpenedAs openedAs;
        const char* named;
    };
    for (const Case& c :
         {Case{RecentManuscript::OpenedAs::files, "main.tex"}, Case{RecentManuscript::OpenedAs::zip, "paper.zip"}}) {
        SCOPED_TRACE(c.named);
        const fs::path place = folder / c.named;
        const auto source = copySample(place / "project");
        RecentManuscript recent;
        recent.openedAs = c.openedAs;
        if (c.openedAs == RecentManuscript::OpenedAs::zip) {
            TestSupport::writeFile(place / "paper.zip", "PK");
            recent.bookmarks.push_back(*makeBookmark(place / "paper.zip"));
        }
        auto opened = open(recent, source);
        auto& session = opened.first;
        session->load();
        ASSERT_TRUE(nextRunEnded(*session));
        ASSERT_TRUE(session->recent().trailInApp);
        EXPECT_TRUE(session->offersTrailFolder());
        EXPECT_TRUE(session->canOfferTrailFolder());

        fs::create_directories(folder / "elsewhere");
        session->useTrailFolder(folder / "elsewhere");
        ASSERT_TRUE(processUntil([&] { return session->trailFolderNotice().has_value(); }));
        EXPECT_EQ(*session->trailFolderNotice(), (Notice{Notice::Kind::notContaining, c.named}));
        EXPECT_TRUE(session->offersTrailFolder()) << "the offer stays";
        EXPECT_FALSE(session->recent().trailFolder);
        session->clearTrailFolderNotice();
        EXPECT_FALSE(session->trailFolderNotice());
    }
}

TEST_F(TrailFolderTest, AfterTheRunFinishedTheTrailMovesAndTheRunReadsItThere) {
    const auto source = copySample(folder / "project");
    RecentManuscript recent;
    recent.openedAs = RecentManuscript::OpenedAs::files;
    auto opened = open(recent, source);
    auto& session = opened.first;
    session->load();
    ASSERT_TRUE(nextRunEnded(*session));
    const fs::path inApp = session->run()->trailURL();
    ASSERT_TRUE(fs::equivalent(inApp.parent_path(), manuscriptFolder(recent.id))) << inApp;
    const auto decided = acceptFirstClaim(*session);

    const CheckRun* run = session->run();
    const fs::path beside = source.main.parent_path() / "main.tex.quorlat-check.json";
    session->useTrailFolder(source.main.parent_path());
    ASSERT_TRUE(processUntil([&] { return session->trailMoved().has_value(); }));
    EXPECT_EQ(*session->trailMoved(), TrailMove::Outcome::moved);
    EXPECT_EQ(session->run(), run) << "a finished run is reloaded, not run again";
    EXPECT_EQ(session->run()->trailURL(), beside);
    EXPECT_FALSE(fs::exists(inApp));
    ASSERT_TRUE(decisionIn(beside, decided.claim));
    EXPECT_EQ(decisionIn(beside, decided.claim)->note, "seen");
    EXPECT_FALSE(session->offersTrailFolder());
    EXPECT_FALSE(session->trailFolderNotice());
    // The entry keeps the folder, the trail no longer in the application.
    EXPECT_EQ(session->recent().trailFolder, makeBookmark(source.main.parent_path()));
    EXPECT_FALSE(session->recent().trailInApp);
    EXPECT_EQ(session->recent().trailFolderOffered, true);
    ASSERT_FALSE(remembered.empty());
    EXPECT_EQ(remembered.back(), session->recent());
    EXPECT_FALSE(session->canOfferTrailFolder());
}

TEST_F(TrailFolderTest, WhileCheckingTheRunStopsTheTrailMovesAndTheNewRunReusesIt) {
    const auto source = copySample(folder / "project");
    RecentManuscript recent;
    recent.openedAs = RecentManuscript::OpenedAs::files;
    CheckCore::CheckResult decided;
    fs::path inApp;
    {
        auto opened = open(recent, source);
        auto& earlier = opened.first;
        earlier->load();
        ASSERT_TRUE(nextRunEnded(*earlier));
        decided = acceptFirstClaim(*earlier);
        inApp = earlier->run()->trailURL();
        recent = earlier->recent();
    }
    auto opened = open(recent, source, true);
    auto& session = opened.first;
    auto& files = opened.second;
    session->load();
    ASSERT_TRUE(processUntil([&] { return files->reached(); })) << "the check runs";
    const CheckRun* stopped = session->run();
    session->useTrailFolder(source.main.parent_path());
    // The folder is accepted once examined; the move waits for the run.
    ASSERT_TRUE(processUntil([&] { return !session->offersTrailFolder(); }));
    EXPECT_FALSE(session->trailMoved());
    files->open();
    ASSERT_TRUE(nextRunEnded(*session, stopped));
    const fs::path beside = source.main.parent_path() / "main.tex.quorlat-check.json";
    EXPECT_EQ(session->trailMoved(), TrailMove::Outcome::moved);
    EXPECT_EQ(session->run()->trailURL(), beside);
    EXPECT_FALSE(fs::exists(inApp));
    ASSERT_TRUE(session->run()->decision(decided));
    EXPECT_EQ(session->run()->decision(decided)->note, "seen") << "the moved trail is the new run's previous one";
    EXPECT_FALSE(session->recent().trailInApp);
    const auto loaded = TrailFile(beside).load();
    ASSERT_EQ(loaded.state, TrailFile::State::clean);
    EXPECT_EQ(loaded.trail->checks.size(), session->run()->loaded().manuscript.claims.size());
}

}  // namespace
}  // namespace QuorlatCheck
