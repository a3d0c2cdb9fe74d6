// Moving a trail beside its manuscript, on trails that quorlat-probe check
// wrote for the checker project: what is moved, merged or refused, and that
// neither file is touched when the move cannot be made safely.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "CheckCore/Text/SHA256Digest.h"
#include "CheckCore/Trail/TrailFile.h"
#include "QuorlatCheck/Session/Files/TrailMove.h"
#include "QuorlatCheck/Session/Files/TrailPlacement.h"
#include "tests/Support/AsNobody.h"
#include "tests/Support/CheckerProject.h"
#include "tests/Support/Files.h"

namespace QuorlatCheck {
namespace {

namespace fs = std::filesystem;
using CheckCore::Trail;
using Outcome = TrailMove::Outcome;
using Failure = TrailMove::Failure;

// A hex SHA-256 of the file's bytes, or nothing when there is no file. Comparing digests thus
// checks both "unchanged" and "still absent".
std::optional<std::string> digest(const fs::path& path) {
    if (!fs::exists(path)) return std::nullopt;
    return CheckCore::SHA256Digest::hexOf(CheckCore::SHA256Digest::hash(TestSupport::readFile(path)));
}

// Two trails of the checker manuscript: the one a check wrote, and the same
// with a decision of the user that only it holds.
class TrailMoveTest : public ::testing::Test {
protected:
    // The checker project is checked once for the whole suite. `written` is the trail that check
    // wrote, and `decided` is the same trail with an accepted decision set on the first check's
    // claim.
    static void SetUpTestSuite() {
        project = new TestSupport::CheckerProject("trail-move");
        const auto checked = project->check("");
        ASSERT_EQ(checked.status, 0) << checked.err;
        written = new Trail(*CheckCore::TrailFile(*project / "manuscript.tex.quorlat-check.json").load().trail);
        ASSERT_FALSE(written->checks.empty());
        Trail::UserDecision decision;
        decision.status = Trail::UserDecision::Status::accepted;
        decision.note = "read it twice";
        decision.date = "2026-12-01T10:00:00Z";
        decided = new Trail(TrailPlacement::setting(decision, written->checks.front().claimHash, *written));
    }
    // The static objects are raw pointers, freed here in the reverse of their creation.
    static void TearDownTestSuite() {
        delete project;
        delete written;
        delete decided;
    }
    static inline TestSupport::CheckerProject* project = nullptr;
    static inline Trail* written = nullptr;
    static inline Trail* decided = nullptr;

    TestSupport::TempFolder folder{"trail-move-case"};
};

TEST_F(TrailMoveTest, MovesMergesOrRefusesAndNeverLosesAFile) {
    const std::string garbage = "{\"checks\": [ not json";
    std::string newer = written->encoded();
    // Replaces the 16 characters "\"schema_version\"" so the JSON stays valid. A document with
    // "schema_version": 1 becomes "schema_version": 99, "old_schema_version": 1.
    newer.replace(newer.find("\"schema_version\""), 16, "\"schema_version\": 99, \"old_schema_version\"");
    struct Case {
        const char* name;
        std::optional<std::string> old;     // bytes at the old place; none: no file
        std::optional<std::string> beside;  // bytes at the new place
        std::optional<Outcome> outcome;     // none: it throws `failure`
        Failure failure = Failure::writeFailed;
        std::optional<Trail> expected;  // the trail at the new place afterwards
    };
    // The old file is moved or merged only when it reads cleanly and a readable trail, or nothing,
    // sits beside it. A merge yields the trail beside merged with the old one. An unreadable file
    // beside throws besideUnreadable, while an unreadable old file only means there is nothing to
    // move.
    const std::vector<Case> cases{
        {"no old file", std::nullopt, std::nullopt, Outcome::nothingToMove, {}, std::nullopt},
        {"old file is not a trail", garbage, std::nullopt, Outcome::nothingToMove, {}, std::nullopt},
        {"old file of a newer schema", newer, decided->encoded(), Outcome::nothingToMove, {}, *decided},
        {"nothing beside", decided->encoded(), std::nullopt, Outcome::moved, {}, *decided},
        {"a trail beside", decided->encoded(), written->encoded(), Outcome::merged, {}, written->merged(*decided)},
        {"garbage beside", decided->encoded(), garbage, std::nullopt, Failure::besideUnreadable, std::nullopt},
        {"newer schema beside", decided->encoded(), newer, std::nullopt, Failure::besideUnreadable, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own subfolders, named after the case.
        const fs::path work = folder / c.name / "work";
        const fs::path beside = folder / c.name / "paper";
        fs::create_directories(work);
        fs::create_directories(beside);
        const fs::path from = work / "manuscript.tex.quorlat-check.json";
        const fs::path to = beside / "manuscript.tex.quorlat-check.json";
        if (c.old) TestSupport::writeFile(from, *c.old);
        if (c.beside) TestSupport::writeFile(to, *c.beside);
        const auto oldBefore = digest(from), besideBefore = digest(to);

        if (c.outcome) {
            EXPECT_EQ(TrailMove::move(from, to), *c.outcome);
        } else {
            try {
                TrailMove::move(from, to);
                ADD_FAILURE() << "the move went through";
            } catch (const TrailMove::Error& error) {
                EXPECT_EQ(error.failure(), c.failure);
            }
        }
        // Cases that throw have no outcome and so compare as not moved.
        const bool moved = c.outcome == Outcome::moved || c.outcome == Outcome::merged;
        if (moved) {
            EXPECT_FALSE(fs::exists(from)) << "the old file is gone once the new one is verified";
        } else {
            EXPECT_EQ(digest(from), oldBefore) << "the old file is untouched";
        }
        // The file beside must load cleanly and match the expected trail's encoding byte for byte.
        if (c.expected) {
            const auto loaded = CheckCore::TrailFile(to).load();
            ASSERT_EQ(loaded.state, CheckCore::TrailFile::State::clean);
            EXPECT_EQ(TestSupport::readFile(to), c.expected->encoded());
        } else {
            EXPECT_EQ(digest(to), besideBefore) << "the file beside is untouched";
        }
    }
}

TEST_F(TrailMoveTest, ATrailWhoseReadingDropsSomethingIsNeitherMovedNorReplaced) {
    // A check whose decision has an unknown status: the lenient reading
    // drops it, so moving or merging would lose it.
    std::string repaired = decided->encoded();
    // Replaces the 10 characters "\"accepted\"" with a status the reading does not know.
    const auto at = repaired.find("\"accepted\"");
    ASSERT_NE(at, std::string::npos);
    repaired.replace(at, 10, "\"pondering\"");
    ASSERT_EQ(Trail::read(repaired).clean(), false);
    // A lossy reading on the old side means there is nothing to move. On the side beside, it is an
    // error. Either way, both files keep their exact bytes.
    for (const bool repairedIsOld : {true, false}) {
        SCOPED_TRACE(repairedIsOld ? "repaired old" : "repaired beside");
        const fs::path from = folder / (repairedIsOld ? "a" : "b") / "work.json";
        const fs::path to = folder / (repairedIsOld ? "a" : "b") / "beside.json";
        fs::create_directories(from.parent_path());
        TestSupport::writeFile(from, repairedIsOld ? repaired : written->encoded());
        TestSupport::writeFile(to, repairedIsOld ? written->encoded() : repaired);
        const auto oldBefore = digest(from), besideBefore = digest(to);
        if (repairedIsOld) {
            EXPECT_EQ(TrailMove::move(from, to), Outcome::nothingToMove);
        } else {
            EXPECT_THROW(TrailMove::move(from, to), TrailMove::Error);
        }
        EXPECT_EQ(digest(from), oldBefore);
        EXPECT_EQ(digest(to), besideBefore);
    }
}

// The three aliases reach the same file through a directory symlink, a hard link and a "." step.
// Moving in either direction must see one file and neither merge nor delete it.
TEST_F(TrailMoveTest, OneFileUnderTwoNamesIsNeverMergedWithItselfNorDeleted) {
    const fs::path real = folder / "real";
    fs::create_directories(real);
    const fs::path file = real / "manuscript.tex.quorlat-check.json";
    TestSupport::writeFile(file, decided->encoded());
    const auto before = digest(file);
    fs::create_directory_symlink(real, folder / "linked");
    fs::create_directories(folder / "other");
    fs::create_hard_link(file, folder / "other" / "manuscript.tex.quorlat-check.json");
    for (const fs::path& alias :
         {folder / "linked" / "manuscript.tex.quorlat-check.json",
          folder / "other" / "manuscript.tex.quorlat-check.json", real / "." / "manuscript.tex.quorlat-check.json"}) {
        SCOPED_TRACE(alias.string());
        EXPECT_EQ(TrailMove::move(file, alias), Outcome::nothingToMove);
        EXPECT_EQ(TrailMove::move(alias, file), Outcome::nothingToMove);
        EXPECT_EQ(digest(file), before);
        EXPECT_EQ(digest(alias), before);
    }
}

TEST_F(TrailMoveTest, AFolderThatCannotBeWrittenFailsTheMoveAndKeepsTheOldFile) {
    // The test folder loses group and others write before the subfolders are made.
    fs::permissions(folder.path(), fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    const fs::path work = folder / "work";
    const fs::path locked = folder / "locked";
    fs::create_directories(work);
    fs::create_directories(locked);
    const fs::path from = work / "manuscript.tex.quorlat-check.json";
    TestSupport::writeFile(from, decided->encoded());
    // `work` is open to everyone, while the trail file stays readable but not writable by others.
    fs::permissions(work, fs::perms::all);
    fs::permissions(from, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write & ~fs::perms::owner_exec &
                              ~fs::perms::group_exec & ~fs::perms::others_exec);
    // `locked` can be listed but not written by anyone, so creating the trail inside it fails.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const auto before = digest(from);
    // Runs the move in a child process as the user nobody. The result is empty when such a child
    // cannot be run, and true only when the move failed with writeFailed.
    const auto failed = TestSupport::asNobody([&] {
        try {
            TrailMove::move(from, locked / "manuscript.tex.quorlat-check.json");
        } catch (const TrailMove::Error& error) {
            return error.failure() == Failure::writeFailed;
        }
        return false;
    });
    if (!failed) GTEST_SKIP() << "cannot run a child process as the user nobody here";
    EXPECT_TRUE(*failed);
    EXPECT_EQ(digest(from), before);
    // The failed move left no file, temporary or final, in the folder it could not write.
    EXPECT_TRUE(fs::is_empty(locked));
}

}  // namespace
}  // namespace QuorlatCheck
