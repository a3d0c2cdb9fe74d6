// The trail file on disk: a file that does not decode cleanly is moved
// aside before the first write, never overwritten; a writer killed at any
// moment leaves the old or the new trail.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "CheckCore/Trail/TrailFile.h"
#include "QuorlatSupport/AtomicFile.h"
#include "QuorlatSupport/Json.h"
#include "TrailTesting.h"
#include "tests/Support/TempFolder.h"

namespace {

using namespace CheckCore;
using namespace TrailTesting;
namespace fs = std::filesystem;
using QuorlatSupport::Json;

// A file that cannot be read yields the "<missing>" placeholder, so comparisons against expected
// trail bytes fail visibly instead of matching an empty string.
std::string readAll(const fs::path& path) { return QuorlatSupport::AtomicFile::read(path).value_or("<missing>"); }

// Looks only at the folder's direct entries and collects those whose name contains ".unreadable-",
// which is the part of the name that marks a file moved aside by a save (see the prefix check in
// the damaged-file test).
std::vector<fs::path> movedAsideFiles(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".unreadable-") != std::string::npos) out.push_back(entry.path());
    return out;
}

TEST(TrailFile, WritesBesideTheManuscriptAndReadsBack) {
    const TestSupport::TempFolder temp("quorlat-trail-write");
    const fs::path dir = temp.path();
    TrailFile file = TrailFile::forManuscript(dir / "study.docx");
    // The trail's path is the manuscript's full file name with ".quorlat-check.json" appended, in
    // the same folder.
    EXPECT_EQ(file.path(), dir / "study.docx.quorlat-check.json");
    EXPECT_EQ(file.load().state, TrailFile::State::absent);
    // A first save where no file exists has nothing to move aside; the saved bytes must equal
    // encoded() exactly.
    EXPECT_FALSE(file.save(fullTrail()).movedAside);
    auto loaded = file.load();
    EXPECT_EQ(loaded.state, TrailFile::State::clean);
    EXPECT_EQ(loaded.trail, fullTrail());
    EXPECT_EQ(readAll(file.path()), fullTrail().encoded());
    fs::remove_all(dir);
}

TEST(TrailFile, AnExistingCleanTrailIsReplacedKeepingItsMode) {
    const TestSupport::TempFolder temp("quorlat-trail-mode");
    const fs::path dir = temp.path();
    const fs::path path = dir / "paper.tex.quorlat-check.json";
    QuorlatSupport::AtomicFile::write(path, minimalTrail().encoded());
    ::chmod(path.c_str(), 0600);
    TrailFile file(path);
    EXPECT_FALSE(file.save(fullTrail()).movedAside);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A previous trail that decoded cleanly is replaced, never moved aside.
    EXPECT_TRUE(movedAsideFiles(dir).empty());
    fs::remove_all(dir);
}

TEST(TrailFile, FilesThatDoNotDecodeCleanlyAreMovedAsideBeforeTheFirstWrite) {
    // Dropping the second check's location makes that check unreadable on its own, so loading
    // drops it and reports one problem while the first check survives.
    auto withDamagedCheck = [] {
        Json j = QuorlatSupport::parseJson(fullTrail().encoded());
        j["checks"][1].erase("location");
        return QuorlatSupport::dumpJson(j, {2});
    };
    // A status value the reader does not accept spoils the decision but not the check it belongs
    // to.
    auto withDamagedDecision = [] {
        Json j = QuorlatSupport::parseJson(fullTrail().encoded());
        j["checks"][0]["user_decision"]["status"] = "accepted-later";
        return QuorlatSupport::dumpJson(j, {2});
    };
    // A member under an unknown key inside a record other than the trail,
    // a check or a decision: the record is rewritten from its fields, so
    // the member would be lost.
    auto withMember = [](const char* where, std::function<Json&(Json&)> record) {
        // The record function picks which nested object receives the extra "Note" member, so one
        // helper serves every record kind below.
        Json j = QuorlatSupport::parseJson(fullTrail().encoded());
        record(j)["Note"] = std::string("kept by the user in ") + where;
        return QuorlatSupport::dumpJson(j, {2});
    };
    // Each case holds a label, the bytes placed on disk and the state load must report; every
    // state other than clean must lead to a move aside on the first save.
    const std::vector<std::tuple<const char*, std::string, TrailFile::State>> cases{
        {"newer schema", R"({"schema_version": 2, "manuscript": {"file": "p.tex"}, "checks": []})",
         TrailFile::State::newerSchema},
        {"not JSON", "{\"schema_version\": 1, \"checks\": [", TrailFile::State::unreadable},
        {"no manuscript", R"({"schema_version": 1, "checks": []})", TrailFile::State::unreadable},
        {"a check the reading had to drop", withDamagedCheck(), TrailFile::State::repaired},
        {"a decision the reading could not keep", withDamagedDecision(), TrailFile::State::repaired},
        {"unknown key in a location",
         withMember("location", [](Json& j) -> Json& { return j["checks"][0]["location"]; }),
         TrailFile::State::repaired},
        {"unknown key in a paper", withMember("paper", [](Json& j) -> Json& { return j["checks"][1]["paper"]; }),
         TrailFile::State::repaired},
        {"unknown key in the evidence of a decision",
         withMember("evidence", [](Json& j) -> Json& { return j["checks"][0]["user_decision"]["evidence"]; }),
         TrailFile::State::repaired},
        {"unknown key in a carried-over record",
         withMember("carried", [](Json& j) -> Json& { return j["checks"][0]["user_decision"]["carried_over"]; }),
         TrailFile::State::repaired},
        {"unknown key in a model answer",
         withMember("answer", [](Json& j) -> Json& { return j["checks"][0]["model_answer"]; }),
         TrailFile::State::repaired},
        {"unknown key in the run", withMember("run", [](Json& j) -> Json& { return j["run"]; }),
         TrailFile::State::repaired},
        {"unknown key deep in the health section",
         withMember("health", [](Json& j) -> Json& { return j["health"]["items"][0]["findings"][0]; }),
         TrailFile::State::repaired},
    };
    for (const auto& [name, bytes, state] : cases) {
        SCOPED_TRACE(name);
        // Each case gets its own folder, so the count of moved-aside files checked at the end
        // belongs to that case alone.
        const TestSupport::TempFolder temp("quorlat-trail-aside");
        const fs::path dir = temp.path();
        const fs::path path = dir / "paper.tex.quorlat-check.json";
        QuorlatSupport::AtomicFile::write(path, bytes);
        TrailFile file(path);
        const auto loaded = file.load();
        EXPECT_EQ(loaded.state, state);
        // Every non-clean state carries at least one problem message.
        EXPECT_FALSE(loaded.problems.empty());
        if (state == TrailFile::State::newerSchema) {
            // For a newer schema the reported version is the number read from the file, here 2.
            EXPECT_EQ(loaded.version, 2);
        }
        if (state == TrailFile::State::repaired) {
            ASSERT_TRUE(loaded.trail);  // what could be read is offered
            EXPECT_FALSE(loaded.trail->checks.empty());
            // Each damaged case spoils exactly one record, so exactly one problem is expected.
            EXPECT_EQ(loaded.problems.size(), 1u);
        }

        // The saved trail's bytes are checked after the move, and the moved file must be a
        // byte-for-byte copy of what the user had.
        const auto saved = file.save(minimalTrail());
        ASSERT_TRUE(saved.movedAside);
        EXPECT_EQ(saved.movedAside->parent_path(), dir);
        // rfind with position 0 only matches at the start, so this asserts the moved name begins
        // with the trail's file name followed by ".unreadable-".
        EXPECT_EQ(saved.movedAside->filename().string().rfind("paper.tex.quorlat-check.json.unreadable-", 0), 0u);
        EXPECT_EQ(readAll(*saved.movedAside), bytes);
        EXPECT_EQ(readAll(path), minimalTrail().encoded());
        // The file is this writer's now: later saves replace it in place.
        EXPECT_FALSE(file.save(fullTrail()).movedAside);
        // Two saves left only one moved-aside file, so the second save trusted its own earlier
        // write.
        EXPECT_EQ(movedAsideFiles(dir).size(), 1u);
        fs::remove_all(dir);
    }
}

// A trail larger than a trail may be is not read at all (its size says so
// before a byte is read); it is told as such and moved aside at the write.
TEST(TrailFile, ATrailLargerThanTheBoundIsNotReadAndIsMovedAside) {
    const TestSupport::TempFolder temp("quorlat-trail-large");
    const fs::path path = temp.path() / "paper.tex.quorlat-check.json";
    { std::ofstream(path) << minimalTrail().encoded(); }
    // A sparse file: the size without the disk.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(TrailFile::maxBytes + 1)), 0);
    TrailFile file(path);
    const auto loaded = file.load();
    // The oversized file is reported unreadable with its size recorded in tooLarge, and no trail
    // is offered.
    EXPECT_EQ(loaded.state, TrailFile::State::unreadable);
    EXPECT_EQ(loaded.tooLarge, TrailFile::maxBytes + 1);
    EXPECT_FALSE(loaded.trail);
    ASSERT_EQ(loaded.problems.size(), 1u);
    // The single problem message must state both the file's size and the bound, each rounded to
    // MB.
    EXPECT_NE(loaded.problems[0].find("257 MB, more than the 256 MB"), std::string::npos) << loaded.problems[0];
    const auto saved = file.save(fullTrail());
    ASSERT_TRUE(saved.movedAside);
    // The moved file keeps its full size, so the move renames it rather than copying only what was
    // read.
    EXPECT_EQ(fs::file_size(*saved.movedAside), TrailFile::maxBytes + 1);
    EXPECT_EQ(file.load().trail, fullTrail());
}

// A trail at a place that is a symbolic link is read and written where the
// link leads: the link stays, and later reads through it see the new trail.
TEST(TrailFile, ALinkAtThePlaceKeepsLeadingToTheTrail) {
    const TestSupport::TempFolder temp("quorlat-trail-link");
    const fs::path target = temp.path() / "shared" / "paper.tex.quorlat-check.json";
    fs::create_directories(target.parent_path());
    QuorlatSupport::AtomicFile::write(target, minimalTrail().encoded());
    fs::create_directories(temp.path() / "paper");
    const fs::path link = temp.path() / "paper" / "paper.tex.quorlat-check.json";
    // The link target is relative, so it is resolved from the link's own folder into the shared
    // folder.
    fs::create_symlink("../shared/paper.tex.quorlat-check.json", link);

    TrailFile file(link);
    EXPECT_EQ(file.load().trail, minimalTrail());
    EXPECT_FALSE(file.save(fullTrail()).movedAside);
    // After the save the link is still a link, and its target holds the new bytes, so the save
    // writes where the link leads instead of replacing the link with a plain file.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readAll(target), fullTrail().encoded());
    EXPECT_EQ(TrailFile(link).load().trail, fullTrail());
}

// Checks are read as the text is parsed, one at a time; what reading them
// makes of odd lists is what a reading of the whole tree made of them.
TEST(TrailFile, ChecksReadAsTheyArriveFollowTheRulesOfTheWholeText) {
    // The head leaves the object open without a checks member, so each case appends its own lists
    // and closing brace.
    const std::string head = R"({"schema_version": 1, "manuscript": {"file": "p.tex"}, )";
    const std::string one = R"({"id": "c001", "location": {"file": "p.tex"}, "claim_hash": "sha256:a"})";
    const std::string two = R"({"id": "c002", "location": {"file": "p.tex"}, "claim_hash": "sha256:b"})";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> checks, retired;
        std::size_t repairs;
    };
    // Each case lists the expected check ids, retired ids and repair count. In the second case the
    // three elements 7, [1] and {"id": "c9"} are each dropped with one repair, giving 3. A
    // repeated "checks" key, or a later null, replaces the earlier list without any repair. An
    // object in place of the list is one repair.
    const std::vector<Case> cases{
        {"a list", head + R"("checks": [)" + one + "," + two + "]}", {"c001", "c002"}, {}, 0},
        {"an element that is no check", head + R"("checks": [)" + one + R"(, 7, [1], {"id": "c9"}]})", {"c001"}, {}, 3},
        {"a later key wins", head + R"("checks": [)" + one + R"(], "checks": [)" + two + "]}", {"c002"}, {}, 0},
        {"a later null wins", head + R"("checks": [)" + one + R"(], "checks": null})", {}, {}, 0},
        {"not a list", head + R"("checks": {"c001": 1}})", {}, {}, 1},
        {"retired checks too",
         head + R"("checks": [)" + one + R"(], "retired_checks": [)" + two + "]}",
         {"c001"},
         {"c002"},
         0},
        {"a nested list of the same name stays a member",
         head + R"("checks": [], "run": {"checks": [1, 2]}})",
         {},
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream stream(c.text);
        // Reading from a string and reading from a stream must give the same checks, retired
        // checks and repairs for every case.
        for (const Trail::Reading& reading : {Trail::read(c.text), Trail::read(stream)}) {
            std::vector<std::string> checks, retired;
            for (const auto& check : reading.trail.checks) checks.push_back(check.id);
            for (const auto& check : reading.trail.retiredChecks) retired.push_back(check.id);
            EXPECT_EQ(checks, c.checks);
            EXPECT_EQ(retired, c.retired);
            EXPECT_EQ(reading.repairs.size(), c.repairs);
        }
    }
    // A stream cut off inside the checks list throws JsonError instead of returning the checks
    // read so far.
    std::istringstream broken(head + R"("checks": [)" + one);
    EXPECT_THROW(Trail::read(broken), QuorlatSupport::JsonError);
    // Schema version 2 throws NewerSchemaError even though no manuscript is given, so the version
    // is judged before the rest of the content.
    EXPECT_THROW(Trail::read(R"({"schema_version": 2, "checks": [)" + one + "]}"), Trail::NewerSchemaError);
}

TEST(TrailFile, AFileExaminedAheadIsExaminedAgainWhenItChangedSince) {
    const TestSupport::TempFolder temp("quorlat-trail-examine");
    const fs::path dir = temp.path();
    const fs::path path = dir / "paper.tex.quorlat-check.json";
    // Clean when examined, replaced by the user's unreadable file before the
    // first write: the write must not trust the earlier examination.
    QuorlatSupport::AtomicFile::write(path, fullTrail().encoded());
    TrailFile file(path);
    // examine() inspects the file ahead of the save; the file is replaced right afterwards, so the
    // save must look at the bytes again.
    file.examine();
    const std::string userBytes = "{ the user's own notes";
    QuorlatSupport::AtomicFile::write(path, userBytes);
    const auto saved = file.save(minimalTrail());
    ASSERT_TRUE(saved.movedAside);
    EXPECT_EQ(readAll(*saved.movedAside), userBytes);

    // Unreadable when examined and unchanged since: moved aside as well.
    const fs::path other = dir / "other.tex.quorlat-check.json";
    QuorlatSupport::AtomicFile::write(other, userBytes);
    TrailFile second(other);
    // Here examine() already sees unreadable bytes and nothing changes before the save, which
    // still moves them aside.
    second.examine();
    const auto moved = second.save(minimalTrail());
    ASSERT_TRUE(moved.movedAside);
    EXPECT_EQ(readAll(*moved.movedAside), userBytes);
    EXPECT_EQ(readAll(other), minimalTrail().encoded());
    fs::remove_all(dir);
}

TEST(TrailFile, UnknownKeysOfTheTrailItsChecksAndDecisionsSurviveASave) {
    // A hand-edited trail: a mistyped "Note" in a decision, a member of the
    // user's own on a check and at the top, values of every JSON kind.
    Json j = QuorlatSupport::parseJson(fullTrail().encoded());
    j["checks"][0]["user_decision"]["Note"] = "Verified on p.3";
    // The values cover an object, an array mixing an integer, a fraction and null, a boolean,
    // control characters and a non-ASCII name.
    j["checks"][1]["user_decision"]["reviewed"] = Json{{"by", "R\u00e9mi"}, {"pages", Json{3, 4.5, nullptr}}};
    j["checks"][1]["flag"] = true;
    j["checks"][0]["zz_comment"] = "\t\u0001 tab and control";
    j["a_reviewer"] = Json{{"name", "A"}, {"round", 2}};
    j["zz"] = nullptr;
    // The trailing newline is part of the expected bytes, so a save must reproduce the file
    // exactly, including two-space indentation and the final newline.
    const std::string bytes = QuorlatSupport::dumpJson(j, {2}) + "\n";

    const TestSupport::TempFolder temp("quorlat-trail-unknown");
    const fs::path dir = temp.path();
    const fs::path path = dir / "paper.tex.quorlat-check.json";
    QuorlatSupport::AtomicFile::write(path, bytes);
    TrailFile file(path);
    const auto loaded = file.load();
    ASSERT_EQ(loaded.state, TrailFile::State::clean);
    // Unknown keys are kept as the JSON text of their value, not as the decoded string.
    EXPECT_EQ(loaded.trail->checks[0].userDecision.unknownKeys.at("Note"), QuorlatSupport::jsonText("Verified on p.3"));

    // Written back as read, and nothing moved aside.
    EXPECT_FALSE(file.save(*loaded.trail).movedAside);
    EXPECT_EQ(readAll(path), bytes);
    EXPECT_TRUE(movedAsideFiles(dir).empty());
    fs::remove_all(dir);
}

TEST(TrailFile, ATrailThatCannotBeEncodedMovesAndWritesNothing) {
    const TestSupport::TempFolder temp("quorlat-trail-encode");
    const fs::path dir = temp.path();
    const fs::path path = dir / "paper.tex.quorlat-check.json";
    QuorlatSupport::AtomicFile::write(path, "not json");
    Trail bad = fullTrail();
    // A NaN similarity cannot be encoded, so save throws JsonError. The unreadable file stays in
    // place untouched, which shows encoding happens before anything is moved or written.
    bad.checks[0].userDecision.carriedOver->similarity = std::numeric_limits<double>::quiet_NaN();
    TrailFile file(path);
    EXPECT_THROW(file.save(bad), QuorlatSupport::JsonError);
    EXPECT_EQ(readAll(path), "not json");
    EXPECT_TRUE(movedAsideFiles(dir).empty());
    fs::remove_all(dir);
}

// A trail large enough that one save takes a while.
Trail largeTrail(const std::string& note, std::size_t checks) {
    // Starts from the full trail and replaces its checks with the requested number of copies of
    // fullCheck. Ids are numbered from 1 through checkID, and the note differs per call, so two
    // results with different notes never compare equal.
    Trail t = fullTrail();
    t.checks.clear();
    for (std::size_t i = 0; i < checks; ++i) {
        Trail::Check c = fullCheck();
        c.id = Trail::checkID(static_cast<std::int64_t>(i) + 1);
        c.userDecision.note = note;
        t.checks.push_back(std::move(c));
    }
    return t;
}

TEST(TrailFile, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewTrail) {
    const TestSupport::TempFolder temp("quorlat-trail-crash");
    const fs::path dir = temp.path();
    const fs::path path = dir / "paper.tex.quorlat-check.json";
    // The two trails differ in check count as well as note, so a torn file could not pass for
    // either one.
    const Trail a = largeTrail("version a", 400);
    const Trail b = largeTrail("version b", 450);
    TrailFile(path).save(a);

    // A fixed seed makes the kill delays, between 0 and 15 ms, repeat across runs.
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> delay(0, 15000);  // microseconds
    int sawA = 0, sawB = 0;
    for (int round = 0; round < 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child alternates between saving a and b until it is killed. An exception exits with
        // status 3, which fails the WIFSIGNALED check below instead of passing silently.
        if (child == 0) {
            // Save through the trail's own path, over and over, until killed.
            for (std::size_t i = 0;; ++i) {
                try {
                    TrailFile file(path);
                    file.save(i % 2 ? a : b);
                } catch (...) {
                    ::_exit(3);
                }
            }
        }
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own in round " << round;

        // Whenever the kill lands, the file must decode cleanly as exactly a or b, and no file may
        // have been moved aside, since every save replaced a clean trail.
        const auto loaded = TrailFile(path).load();
        ASSERT_EQ(loaded.state, TrailFile::State::clean) << "round " << round;
        if (*loaded.trail == a)
            ++sawA;
        else if (*loaded.trail == b)
            ++sawB;
        else
            FAIL() << "a trail that was never written, round " << round;
        EXPECT_TRUE(movedAsideFiles(dir).empty());
    }
    // Every one of the 30 rounds must be counted as a or b.
    EXPECT_EQ(sawA + sawB, 30);
    fs::remove_all(dir);
}

TEST(TrailFile, AWriterStoppedAtAnyByteLeavesTheOldTrail) {
    // The file-size limit kills the writer (SIGXFSZ) exactly when its write
    // reaches the chosen byte, wherever the save path writes it.
    const TestSupport::TempFolder temp("quorlat-trail-limit");
    const fs::path dir = temp.path();
    const fs::path path = dir / "paper.tex.quorlat-check.json";
    const Trail old = largeTrail("old", 40);
    const Trail next = largeTrail("new", 60);
    TrailFile(path).save(old);
    // Limits are drawn from 1 to one byte less than the new trail's encoding, so the new trail can
    // never be fully written.
    const auto size = static_cast<rlim_t>(next.encoded().size());

    std::mt19937 random(1216);
    std::uniform_int_distribution<rlim_t> at(1, size - 1);
    for (int round = 0; round < 20; ++round) {
        // Round 0 always uses a limit of 1, the earliest possible stop.
        const rlim_t limit = round == 0 ? 1 : at(random);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Core dumps are disabled so the SIGXFSZ deaths leave no core files behind.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            // With RLIMIT_FSIZE set, a write past the limit raises SIGXFSZ in the child, which
            // ends the process by default.
            const rlimit fileSize{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
            try {
                // Exit 0 would mean the save finished despite the limit, which the check below
                // rejects.
                TrailFile(path).save(next);
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Killed by the limit, or failed cleanly when the limit was met
        // between two writes; never finished.
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) ||
                    (WIFEXITED(status) && WEXITSTATUS(status) == 3))
            << "round " << round << " limit " << limit;
        const auto loaded = TrailFile(path).load();
        ASSERT_EQ(loaded.state, TrailFile::State::clean) << "round " << round << " limit " << limit;
        // After every stop, the old trail must still load cleanly and unchanged.
        EXPECT_EQ(*loaded.trail, old);
    }
    fs::remove_all(dir);
}

}  // namespace
