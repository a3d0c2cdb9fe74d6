// Where the trail of an open manuscript lives, how an earlier trail at the
// other place is taken in when the place flips, and the user's decisions in
// the trail file.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "CheckCore/Trail/TrailFile.h"
#include "QuorlatCheck/Session/Files/TrailPlacement.h"
#include "tests/CheckCore/Trail/TrailTesting.h"
#include "tests/Support/AsNobody.h"
#include "tests/Support/TempFolder.h"

using namespace QuorlatCheck;
using CheckCore::Trail;
using CheckCore::TrailFile;
using Status = Trail::UserDecision::Status;
namespace fs = std::filesystem;

namespace {

// Creates any missing parent folders first, so a file can be dropped at a nested path such as
// work/...; the text is written verbatim in binary mode, which lets tests plant malformed trail
// files byte for byte.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Reads the whole file through a stream-buffer iterator with no newline translation; a file that
// cannot be opened gives an empty string, not an error.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The note defaults to empty; tests compare these whole values after merges and writes.
Trail::UserDecision decided(Status status, std::string date, std::string note = "") {
    Trail::UserDecision d;
    d.status = status;
    d.date = std::move(date);
    d.note = std::move(note);
    return d;
}

// Starts from the minimal trail and appends one minimal check per pair, in order, with check IDs
// counted from 1 and the pair's claim hash and decision. A hash may repeat, which the decision
// tests use to see that checks sharing a hash are read and set together.
Trail trailOf(std::vector<std::pair<std::string, Trail::UserDecision>> checks) {
    Trail t = TrailTesting::minimalTrail();
    int n = 0;
    for (auto& [hash, decision] : checks) {
        auto c = TrailTesting::minimalCheck(Trail::checkID(++n), hash);
        c.userDecision = decision;
        t.checks.push_back(c);
    }
    return t;
}

// Records a failure naming the path unless the load state is clean, yet still returns an empty
// Trail when nothing loaded, so the caller's later expectations fail as ordinary expectations
// instead of reading an empty optional.
Trail readTrail(const fs::path& path) {
    const auto loaded = TrailFile(path).load();
    EXPECT_EQ(loaded.state, TrailFile::State::clean) << path;
    return loaded.trail.value_or(Trail{});
}

}  // namespace

// Containment is decided on whole path components after normalising: an item equal to the folder
// is not inside it, /Users/ab does not hold /Users/a/x, dot and dot-dot are resolved, symbolic
// links are followed on either side, and the root holds nothing here. A leading /private is
// dropped for /private/var but not for /private/data, so only the first of those two cases
// matches.
TEST(TrailPlacementPaths, containmentByNormalisedComponents) {
    TestSupport::TempFolder temp;
    // The last two cases need a real link on disk: link points at target, and target/sub exists so
    // both sides can be resolved.
    fs::create_directories(temp.path() / "target/sub");
    fs::create_directory_symlink(temp.path() / "target", temp.path() / "link");
    struct Case {
        fs::path folder, item;
        bool contains;
    };
    const Case cases[] = {
        {"/Users/a", "/Users/a/b/paper.tex", true},
        {"/Users/a", "/Users/a", false},
        {"/Users/ab", "/Users/a/x", false},
        {"/Users/a/b", "/Users/a", false},
        {"/Users/a/./c/..", "/Users/a/b", true},
        {"/private/var/t", "/var/t/paper.tex", true},
        {"/private/data", "/data/x", false},
        {"/", "/Users/a", false},
        {temp.path() / "link", temp.path() / "target/sub/paper.tex", true},
        {temp.path() / "target", temp.path() / "link/sub", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrailPlacement::folder(c.folder, c.item), c.contains) << c.folder << " " << c.item;
    // Component lists leave out the root and, as here, the leading private component.
    EXPECT_EQ(TrailPlacement::pathComponents("/private/var/folders/x"),
              (std::vector<std::string>{"var", "folders", "x"}));
}

// canWrite answers for the folder that would hold the file: true in the temp folder, which is
// still empty afterwards, so any probe it writes is removed again; false when the parent folder
// does not exist.
TEST(TrailPlacementProbe, leavesNothingBehindAndFailsWhereNothingCanBeWritten) {
    TestSupport::TempFolder temp;
    EXPECT_TRUE(TrailPlacement::canWrite(temp.path() / "paper.tex"));
    EXPECT_TRUE(fs::is_empty(temp.path()));
    EXPECT_FALSE(TrailPlacement::canWrite(temp.path() / "missing" / "paper.tex"));
    // The probe does not look at the trail file itself.
    writeText(temp.path() / "paper.tex.quorlat-check.json", "{}");
    fs::permissions(temp.path() / "paper.tex.quorlat-check.json", fs::perms::owner_read);
    EXPECT_TRUE(TrailPlacement::canWrite(temp.path() / "paper.tex.quorlat-check.json"));
}

// The checks run in a child process as the user nobody, because the test's own user owns these
// folders and could write them whatever the group and other bits say. shared is read and search
// only for everyone, while open is fully writable and serves as the control.
TEST(TrailPlacementProbe, readOnlyFolderAsUnprivilegedUser) {
    TestSupport::TempFolder temp;
    fs::permissions(temp.path(), fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    fs::create_directories(temp.path() / "shared");
    fs::create_directories(temp.path() / "open");
    fs::permissions(temp.path() / "shared", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                fs::perms::group_exec | fs::perms::others_read |
                                                fs::perms::others_exec);
    fs::permissions(temp.path() / "open", fs::perms::all);

    TrailPlacement::Input input;
    input.openedAs = TrailPlacement::OpenedAs::files;
    input.mainFile = temp.path() / "shared" / "paper.tex";
    input.workFolder = temp.path() / "work";
    // asNobody gives an empty optional when the child cannot run. Here the manuscript's folder is
    // unwritable to nobody, so the trail is placed in the work folder, the entry is flagged in
    // app, and the trail folder is offered.
    const auto inApp = TestSupport::asNobody([&] {
        const auto placement = TrailPlacement::place(input);
        return placement.location.inApp && placement.trailInApp && placement.offersTrailFolder &&
               placement.location.url == temp.path() / "work" / "paper.tex.quorlat-check.json";
    });
    // The same probe as nobody on the open folder must succeed; without it, the in-app result
    // could come from a child that can write nowhere.
    const auto control =
        TestSupport::asNobody([&] { return TrailPlacement::canWrite(temp.path() / "open" / "paper.tex"); });
    if (!inApp || !control) GTEST_SKIP() << "cannot run a child process as the user nobody here";
    EXPECT_TRUE(*control);
    EXPECT_TRUE(*inApp);
    EXPECT_TRUE(fs::is_empty(temp.path() / "open"));
}

// Each row gives the location, whether it is in the application, whether the recent entry's in-app
// flag changes, whether the trail folder is offered, and the other place an earlier trail may sit.
// Worked row, unwritable files: gone has no folder, so the trail goes to
// work/paper.tex.quorlat-check.json in app; the entry said beside, so it changes; the offer shows;
// the path beside the missing folder is the other place.
TEST(TrailPlacementPlace, decidesPlaceEntryAndOffer) {
    TestSupport::TempFolder temp;
    const fs::path here = temp.path() / "ms";
    const fs::path gone = temp.path() / "unmounted";  // no folder: nothing can be written there
    const fs::path work = temp.path() / "work";
    fs::create_directories(here);
    using O = TrailPlacement::OpenedAs;
    struct Case {
        const char* name;
        TrailPlacement::Input input;
        fs::path url;
        bool inApp, entryChanged, offers;
        std::optional<fs::path> otherPlace;
    };
    // Defaults describe an entry with the trail beside, no offer made, no stored trail folder and
    // no archive.
    auto input = [&](O openedAs, fs::path main, bool trailInApp = false, bool offered = false, bool stored = false,
                     std::optional<fs::path> archive = std::nullopt) {
        TrailPlacement::Input in;
        in.openedAs = openedAs;
        in.mainFile = std::move(main);
        in.archive = std::move(archive);
        in.workFolder = work;
        in.samplesFolder = temp.path() / "samples";
        in.trailInApp = trailInApp;
        in.trailFolderOffered = offered;
        in.hasTrailFolder = stored;
        return in;
    };
    // Rows read as name, input, url, inApp, entryChanged, offers, otherPlace. The offer stays off
    // once made but returns when a stored folder stopped working; a folder opening never offers; a
    // zip's trail goes beside its archive when there is one; the sample keeps its trail in the
    // samples folder with no offer and no other place.
    const Case cases[] = {
        {"writable files", input(O::files, here / "paper.tex", true), here / "paper.tex.quorlat-check.json", false,
         true, false, work / "paper.tex.quorlat-check.json"},
        {"unwritable files", input(O::files, gone / "paper.tex"), work / "paper.tex.quorlat-check.json", true, true,
         true, gone / "paper.tex.quorlat-check.json"},
        {"unwritable files again", input(O::files, gone / "paper.tex", true), work / "paper.tex.quorlat-check.json",
         true, false, true, gone / "paper.tex.quorlat-check.json"},
        {"kept in app", input(O::files, gone / "paper.tex", true, true), work / "paper.tex.quorlat-check.json", true,
         false, false, gone / "paper.tex.quorlat-check.json"},
        {"stored folder stopped working", input(O::files, gone / "paper.tex", true, true, true),
         work / "paper.tex.quorlat-check.json", true, false, true, gone / "paper.tex.quorlat-check.json"},
        {"read-only folder", input(O::folder, gone / "paper.tex"), work / "paper.tex.quorlat-check.json", true, true,
         false, gone / "paper.tex.quorlat-check.json"},
        {"zip beside archive", input(O::zip, work / "source/paper.tex", false, false, false, here / "paper.zip"),
         here / "paper.zip.quorlat-check.json", false, false, false, work / "paper.zip.quorlat-check.json"},
        // The unpacked tree is writable but replaced at the next opening.
        {"zip archive gone", input(O::zip, here / "paper.tex"), work / "paper.tex.quorlat-check.json", true, true, true,
         std::nullopt},
        {"sample", input(O::sample, here / "main.tex"), temp.path() / "samples/main.tex.quorlat-check.json", true,
         false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placement = TrailPlacement::place(c.input);
        EXPECT_EQ(placement.location.url, c.url);
        EXPECT_EQ(placement.location.inApp, c.inApp);
        EXPECT_EQ(placement.entryChanged, c.entryChanged);
        EXPECT_EQ(placement.offersTrailFolder, c.offers);
        EXPECT_EQ(placement.otherPlace, c.otherPlace);
        EXPECT_EQ(placement.anchor, c.input.archive.value_or(c.input.mainFile));
        // Placement only computes paths, so the work folder is still absent after every row.
        EXPECT_FALSE(fs::exists(work)) << "the placement creates nothing";
    }
    // The sample's entry keeps its flag.
    EXPECT_FALSE(TrailPlacement::place(input(O::sample, here / "main.tex")).trailInApp);

    // The stored folder is reported as the location's folder only when it holds the manuscript; a
    // folder elsewhere gives none.
    auto withStored = input(O::files, here / "paper.tex");
    withStored.storedFolder = here;
    EXPECT_EQ(TrailPlacement::place(withStored).location.folder, here);
    withStored.storedFolder = temp.path() / "elsewhere";
    EXPECT_EQ(TrailPlacement::place(withStored).location.folder, std::nullopt);
}

// The location is beside, so the in-app trail is the other place. h1, decided in both, ends with
// the in-app rejection and its note; h3 exists only in app and is added; h2 survives from beside.
// The merged trail is written beside and the in-app file removed.
TEST(TrailPlacementPrevious, flipToBesideTakesInTheEarlierTrailAndMovesIt) {
    TestSupport::TempFolder temp;
    const fs::path beside = temp.path() / "ms/paper.tex.quorlat-check.json";
    const fs::path inApp = temp.path() / "work/paper.tex.quorlat-check.json";
    // Beside: an older trail with an answer of its own; in the application:
    // the later trail written while the folder was read-only.
    TrailPlacement::write(
        trailOf({{"h1", decided(Status::accepted, "2026-01-01T00:00:00Z")}, {"h2", Trail::UserDecision::pending()}}),
        beside);
    TrailPlacement::write(trailOf({{"h1", decided(Status::rejected, "2026-02-01T00:00:00Z", "wrong page")},
                                   {"h3", decided(Status::accepted, "2026-02-02T00:00:00Z")}}),
                          inApp);

    // The first argument is a location built as url, in-app flag and folder; the second is the
    // other place.
    const auto previous = TrailPlacement::previousTrail({beside, false, std::nullopt}, inApp);
    ASSERT_TRUE(previous.trail);
    EXPECT_TRUE(previous.tookOtherPlace);
    const auto decisions = TrailPlacement::decisions(previous.trail);
    EXPECT_EQ(decisions.at("h1").status, Status::rejected);
    EXPECT_EQ(decisions.at("h1").note, "wrong page");
    EXPECT_EQ(decisions.at("h3").status, Status::accepted);
    EXPECT_TRUE(decisions.count("h2"));
    // One trail remains, beside the manuscript, holding all of it.
    EXPECT_FALSE(fs::exists(inApp));
    EXPECT_EQ(TrailPlacement::decisions(readTrail(beside)), decisions);
}

// Flipping to the application reads the trail beside as the previous one but neither rewrites it
// nor creates the in-app file.
TEST(TrailPlacementPrevious, flipToAppReadsTheTrailBesideAndLeavesIt) {
    TestSupport::TempFolder temp;
    const fs::path beside = temp.path() / "ms/paper.tex.quorlat-check.json";
    const fs::path inApp = temp.path() / "work/paper.tex.quorlat-check.json";
    TrailPlacement::write(trailOf({{"h1", decided(Status::accepted, "2026-01-01T00:00:00Z")}}), beside);
    const std::string before = readText(beside);

    const auto previous = TrailPlacement::previousTrail({inApp, true, std::nullopt}, beside);
    ASSERT_TRUE(previous.trail);
    EXPECT_EQ(TrailPlacement::decisions(previous.trail).at("h1").status, Status::accepted);
    EXPECT_EQ(readText(beside), before);
    EXPECT_FALSE(fs::exists(inApp));
}

// Both files hold text that does not parse. The one at the placement's own location is renamed
// aside with its bytes intact and its new path returned; the other place is only reported
// unreadable and left as is. No trail comes back.
TEST(TrailPlacementPrevious, unreadableFilesAreMovedAsideOrLeftNeverOverwritten) {
    TestSupport::TempFolder temp;
    const fs::path beside = temp.path() / "paper.tex.quorlat-check.json";
    const fs::path inApp = temp.path() / "work/paper.tex.quorlat-check.json";
    writeText(beside, "{ not a trail");
    writeText(inApp, "also not a trail");

    const auto previous = TrailPlacement::previousTrail({beside, false, std::nullopt}, inApp);
    EXPECT_FALSE(previous.trail);
    ASSERT_TRUE(previous.movedAside);
    EXPECT_EQ(readText(*previous.movedAside), "{ not a trail");
    EXPECT_FALSE(fs::exists(beside));
    EXPECT_TRUE(previous.otherUnreadable);
    EXPECT_EQ(readText(inApp), "also not a trail");

    // A write over an unreadable file moves it aside first.
    writeText(beside, "[1, 2");
    // write returns the moved-aside path when it displaced an unreadable file, and the new
    // one-check trail then reads.
    const auto moved = TrailPlacement::write(trailOf({{"h1", Trail::UserDecision::pending()}}), beside);
    ASSERT_TRUE(moved);
    EXPECT_EQ(readText(*moved), "[1, 2");
    EXPECT_EQ(readTrail(beside).checks.size(), 1u);
}

// Decisions are keyed by claim hash and the first check with a hash wins, so h1 maps to accepted
// though the third check says rejected; no trail gives an empty map. setting changes every check
// with the hash, here indices 0 and 2, and applying leaves a trail equal when no hash matches.
TEST(TrailDecisions, readSetAndApplyByClaimHash) {
    const auto accepted = decided(Status::accepted, "2026-03-01T00:00:00Z");
    const auto rejected = decided(Status::rejected, "2026-03-02T00:00:00Z", "not in the paper");
    const Trail trail = trailOf({{"h1", accepted}, {"h2", Trail::UserDecision::pending()}, {"h1", rejected}});

    EXPECT_TRUE(TrailPlacement::decisions(std::nullopt).empty());
    const auto map = TrailPlacement::decisions(trail);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("h1"), accepted);
    EXPECT_EQ(map.at("h2"), Trail::UserDecision::pending());

    const Trail set = TrailPlacement::setting(rejected, "h1", trail);
    EXPECT_EQ(set.checks[0].userDecision, rejected);
    EXPECT_EQ(set.checks[2].userDecision, rejected);
    EXPECT_EQ(set.checks[1].userDecision, Trail::UserDecision::pending());

    EXPECT_EQ(TrailPlacement::applying({{"nowhere", accepted}}, trail), trail);
    // Whole replacement, even by an older or pending decision.
    const Trail applied = TrailPlacement::applying({{"h1", Trail::UserDecision::pending()}, {"h2", accepted}}, trail);
    EXPECT_EQ(applied.checks[0].userDecision, Trail::UserDecision::pending());
    EXPECT_EQ(applied.checks[1].userDecision, accepted);
}

// A decision reaches the file only when the file exists, reads, and already holds a check with
// that claim hash; otherwise it stays in the source. writeDecisions later writes what waits and
// reports nothing written when the file already matches.
TEST(TrailDecisions, recordedDecisionsReachTheFileOrWaitInTheSource) {
    TestSupport::TempFolder temp;
    const fs::path url = temp.path() / "paper.tex.quorlat-check.json";
    CheckCore::UserDecisions source;
    const auto accepted = decided(Status::accepted, "2026-03-01T00:00:00Z");
    const auto rejected = decided(Status::rejected, "2026-03-02T00:00:00Z");

    // Before the first save: held in the source, no file is made.
    auto result = TrailPlacement::recordDecision(source, "h1", accepted, url);
    EXPECT_FALSE(result.written);
    EXPECT_FALSE(fs::exists(url));
    EXPECT_EQ(source.decision("h1"), accepted);

    // A saved claim is rewritten at once; an unsaved one waits in the source.
    TrailPlacement::write(trailOf({{"h1", Trail::UserDecision::pending()}}), url);
    result = TrailPlacement::recordDecision(source, "h1", rejected, url);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(TrailPlacement::decisions(readTrail(url)).at("h1"), rejected);
    result = TrailPlacement::recordDecision(source, "h2", accepted, url);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(TrailPlacement::decisions(readTrail(url)).count("h2"), 0u);

    // Once a later save holds the claim (a recheck), the waiting decision is written.
    TrailPlacement::write(trailOf({{"h1", rejected}, {"h2", Trail::UserDecision::pending()}}), url);
    EXPECT_TRUE(TrailPlacement::writeDecisions(source, url).written);
    EXPECT_EQ(TrailPlacement::decisions(readTrail(url)).at("h2"), accepted);
    EXPECT_FALSE(TrailPlacement::writeDecisions(source, url).written) << "nothing changed";

    // A file that cannot be read is never replaced by a decision write.
    writeText(url, "garbage");
    EXPECT_FALSE(TrailPlacement::recordDecision(source, "h1", accepted, url).written);
    EXPECT_FALSE(TrailPlacement::writeDecisions(source, url).written);
    EXPECT_EQ(readText(url), "garbage");
}
