// The trail summary left in the family folder: its rows by cited paper, its
// counts and health kinds, its JSON form, and writing and removing its file.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "CheckCore/Trail/FamilySubfolder.h"
#include "CheckCore/Trail/JSONForms.h"
#include "CheckCore/Trail/TrailSummary.h"
#include "QuorlatSupport/AtomicFile.h"
#include "tests/CheckCore/Trail/TrailTesting.h"
#include "tests/Support/TempFolder.h"

using namespace CheckCore;
using QuorlatSupport::Json;
using Status = Trail::UserDecision::Status;
namespace fs = std::filesystem;

namespace {

// Builds a check whose claim hash is "sha256:" plus its id, with the given cite key, paper
// identifiers, verdict and status.
Trail::Check check(std::string id, std::string citeKey, Trail::PaperRef paper, Verdict verdict,
                   Status status = Status::pending) {
    Trail::Check c = TrailTesting::minimalCheck(id, "sha256:" + id);
    c.citeKey = std::move(citeKey);
    c.paper = std::move(paper);
    c.verdict = verdict;
    c.userDecision.status = status;
    return c;
}

// Builds a found item with one high-severity finding of each given kind.
Trail::Health::Item item(std::string key, std::vector<std::string> kinds) {
    Trail::Health::Item i;
    i.key = std::move(key);
    i.existence = "found";
    for (auto& kind : kinds) i.findings.push_back(Trail::Health::Finding{std::move(kind), "high"});
    return i;
}

// Items a (retracted, metadata_differs) and b (retracted), a duplicate group
// of a and b, one undefined key.
Trail::Health healthOfAAndB() {
    Trail::Health h;
    h.checkedIn = "run-1";
    h.items = {item("a", {"retracted", "metadata_differs"}), item("b", {"retracted"})};
    h.duplicates = {{"a", "b"}};
    h.undefinedKeys = {"c"};
    return h;
}

// Sets the manuscript and run that the expected JSON shows in its manuscript and run objects; the
// manuscript id "Ab-12" is also the name of the summary's file.
Trail trailWith(std::vector<Trail::Check> checks, std::optional<Trail::Health> health) {
    Trail t = TrailTesting::minimalTrail();
    t.manuscript = Trail::ManuscriptInfo{"/Users/x/paper/main.tex", "Ab-12", "latex", std::nullopt};
    t.run = Trail::Run{"run-1", "1.2.0", "local", "model", false, TrailTesting::modelMethod()};
    t.checks = std::move(checks);
    t.health = std::move(health);
    return t;
}

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Rows by DOI, else library key, else cite key, in the order first met; the
// ref is the first one any of the row's checks has; totals count every check.
TEST(TrailSummary, RowsByPaperWithCountsAndHealthKinds) {
    // A family ref is written as its three parts joined by ":", here "desktop:main:42".
    const FamilyRef ref{"desktop", "main", "42"};
    Trail::Check carried = check("c004", "a", {"10.1000/x/y", std::nullopt, ref}, Verdict::notFound, Status::accepted);
    carried.userDecision.carriedOver = Trail::CarriedOver{"sha256:old", std::nullopt, 0.9};
    // Traced: c001 opens the DOI row with LIB1. c002 has no DOI, so it opens a row keyed by LIB1.
    // c003 has neither, so it opens a row by cite key "z" with no ids and no health. c004 joins
    // the DOI row and gives it its ref. c005's upper-case DOI does not match, so it opens a fourth
    // row. Decisions total accepted 2, rejected 1, pending 2 and carried 1.
    const Trail trail = trailWith(
        {
            check("c001", "a", {"10.1000/x/y", "LIB1", std::nullopt}, Verdict::supported, Status::accepted),
            check("c002", "b", {std::nullopt, "LIB1", std::nullopt}, Verdict::needsReview),  // same paper, other row
            check("c003", "z", {}, Verdict::unverifiable, Status::rejected),
            carried,  // the DOI row again, now with a ref; its library key stays the first check's
            check("c005", "b", {"10.1000/X/Y", std::nullopt, std::nullopt}, Verdict::supported),  // DOI as stored
        },
        healthOfAAndB());
    const TrailSummary summary(trail);
    // Top-level health counts as in findingCounts. A row's health is the sorted kinds of the cite
    // keys its checks use: the DOI row cites "a", while the LIB1 row and the upper-case row cite
    // "b".
    const Json expected = Json::parse(R"({
      "schema_version": 1,
      "manuscript": {"id": "Ab-12", "name": "main.tex", "format": "latex"},
      "run": {"id": "run-1", "tool_version": "1.2.0", "mode": "model", "complete": false},
      "verdicts": {"supported": 2, "needs_review": 1, "not_found": 1, "unverifiable": 1},
      "decisions": {"accepted": 2, "rejected": 1, "pending": 2, "carried": 1},
      "health": {"duplicate": 1, "metadata_differs": 1, "retracted": 2, "undefined_key": 1},
      "papers": [
        {"doi": "10.1000/x/y", "library_key": "LIB1", "ref": "desktop:main:42", "checks": 2,
         "verdicts": {"supported": 1, "needs_review": 0, "not_found": 1, "unverifiable": 0},
         "decisions": {"accepted": 2, "rejected": 0, "pending": 0, "carried": 1},
         "health": ["metadata_differs", "retracted"]},
        {"library_key": "LIB1", "checks": 1,
         "verdicts": {"supported": 0, "needs_review": 1, "not_found": 0, "unverifiable": 0},
         "decisions": {"accepted": 0, "rejected": 0, "pending": 1, "carried": 0},
         "health": ["retracted"]},
        {"checks": 1,
         "verdicts": {"supported": 0, "needs_review": 0, "not_found": 0, "unverifiable": 1},
         "decisions": {"accepted": 0, "rejected": 1, "pending": 0, "carried": 0}},
        {"doi": "10.1000/X/Y", "checks": 1,
         "verdicts": {"supported": 1, "needs_review": 0, "not_found": 0, "unverifiable": 0},
         "decisions": {"accepted": 0, "rejected": 0, "pending": 1, "carried": 0},
         "health": ["retracted"]}
      ]
    })");
    EXPECT_EQ(toJSON(summary), expected);
    // Pretty-printed with sorted keys, "/" as it is, read back unchanged.
    const std::string bytes = summary.encoded();
    // The encoded bytes are the expected JSON, dumped with an indent of 2 and followed by one
    // newline.
    EXPECT_EQ(bytes, QuorlatSupport::dumpJson(expected, {.indent = 2}) + "\n");
    // The DOI is found with its "/" unescaped.
    EXPECT_NE(bytes.find("\"10.1000/x/y\""), std::string::npos);
    EXPECT_EQ(QuorlatSupport::fromJSON<TrailSummary>(Json::parse(bytes)), summary);

    // Checks citing b and then a share one row and its kinds once each.
    const TrailSummary shared(
        trailWith({check("c001", "b", {"10.1/p", std::nullopt, std::nullopt}, Verdict::supported),
                   check("c002", "a", {"10.1/p", std::nullopt, std::nullopt}, Verdict::supported)},
                  healthOfAAndB()));
    // Both checks share the DOI "10.1/p", so they fall in one row; the union of b's and a's kinds
    // lists "retracted" once, after "metadata_differs".
    ASSERT_EQ(shared.papers.size(), 1u);
    EXPECT_EQ(shared.papers[0].checks, 2);
    EXPECT_EQ(shared.papers[0].health, (std::vector<std::string>{"metadata_differs", "retracted"}));
}

TEST(TrailSummary, HealthIsAbsentWhenThereIsNothingToCount) {
    const Trail::Check cited = check("c001", "a", {}, Verdict::supported);
    // No section: no health anywhere.
    const Json none = toJSON(TrailSummary(trailWith({cited}, std::nullopt)));
    EXPECT_FALSE(none.contains("health"));
    EXPECT_FALSE(none["papers"][0].contains("health"));
    // A section without findings: left out, never {} or [].
    Trail::Health empty;
    // The item has no findings, so the section has nothing to count.
    empty.items = {item("a", {})};
    const Json quiet = toJSON(TrailSummary(trailWith({cited}, empty)));
    EXPECT_FALSE(quiet.contains("health"));
    EXPECT_FALSE(quiet["papers"][0].contains("health"));
    // No checks: zero counts, no rows, and still the section's counts.
    const TrailSummary bare(trailWith({}, healthOfAAndB()));
    EXPECT_EQ(bare.verdicts, TrailSummary::Counts{});
    EXPECT_EQ(bare.decisions, TrailSummary::Decisions{});
    EXPECT_TRUE(bare.papers.empty());
    EXPECT_EQ(toJSON(bare)["papers"], Json::array());
    ASSERT_TRUE(bare.health);
    // The top-level health is a map from kind to count.
    EXPECT_EQ(bare.health->at("retracted"), 2);
}

TEST(TrailSummary, NameIsTheManuscriptFilesLastComponent) {
    const std::pair<std::string, std::string> cases[] = {
        {"/Users/x/paper/main.tex", "main.tex"}, {"main.tex", "main.tex"}, {"paper/", "paper"}, {"", ""}};
    for (const auto& [file, name] : cases) {
        Trail t = trailWith({}, std::nullopt);
        t.manuscript.file = file;
        EXPECT_EQ(TrailSummary(t).manuscript.name, name) << file;
    }
}

// Only identifiers of 1 to 64 ASCII letters, digits and "-" name a file;
// the same rule holds for the path, writing and removing.
TEST(TrailSummary, OnlyUsableIdentifiersNameAFile) {
    struct Case {
        std::optional<std::string> id;
        bool usable;
    };
    // Cases at the edges of the rule: exactly 64 and 65 characters, "_", ".", a non-ASCII letter,
    // a space, "/" and an empty or absent id.
    const Case cases[] = {
        {"Ab-12", true},
        {std::string(64, 'q'), true},
        {"463B7A28-440E-4E55-AE29-ECE9E55512BC", true},
        {"a_b", false},
        {"a.b", false},
        {"\xC3\xA9", false},  // é
        {"", false},
        {std::string(65, 'q'), false},
        {"../x", false},
        {"a b", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.value_or("<none>"));
        // Each case gets a fresh family folder, so a folder left by one case cannot affect the
        // next.
        const TestSupport::TempFolder family("quorlat-summary");
        Trail t = trailWith({}, std::nullopt);
        t.manuscript.id = c.id;
        const TrailSummary summary(t);
        // write returns the path it wrote, or nothing when the id is unusable.
        const auto written = summary.write(family.path());
        if (c.usable) {
            // A usable id gives "check/trails/<id>.json", relative to the family folder; the file
            // holds exactly the encoded bytes, and remove deletes it again.
            EXPECT_EQ(summary.relativePath(), "check/trails/" + *c.id + ".json");
            EXPECT_EQ(written, family.path() / "check" / "trails" / (*c.id + ".json"));
            EXPECT_EQ(fileText(family.path() / *summary.relativePath()), summary.encoded());
            TrailSummary::remove(*c.id, family.path());
            EXPECT_FALSE(fs::exists(*written));
        } else {
            // An unusable id has no path, writes nothing and creates no "check" folder.
            EXPECT_FALSE(summary.relativePath());
            EXPECT_FALSE(written);
            EXPECT_FALSE(fs::exists(family.path() / "check"));
            // An absent or empty id cannot name a lookalike file.
            if (!c.id || c.id->empty()) continue;
            // A file of that name is left alone by remove.
            fs::create_directories(family.path() / "check/trails");
            const fs::path lookalike = family.path() / "check/trails" / (*c.id + ".json");
            // With "/" the lookalike would land outside the trails folder, so it is skipped.
            if (c.id->find('/') != std::string::npos) continue;
            std::ofstream(lookalike) << "{}";
            TrailSummary::remove(*c.id, family.path());
            // remove with an unusable id leaves an existing file of that name in place.
            EXPECT_TRUE(fs::exists(lookalike));
        }
    }
}

TEST(TrailSummary, WritingReplacesTheWholeFileAndRemovingNeverFails) {
    const TestSupport::TempFolder family("quorlat-summary");
    Trail t = trailWith({check("c001", "a", {}, Verdict::supported)}, std::nullopt);
    // This is the first write; the second, with no checks, must land on the same path.
    const auto first = TrailSummary(t).write(family.path());
    ASSERT_TRUE(first);
    t.checks.clear();
    const TrailSummary second(t);
    EXPECT_EQ(second.write(family.path()), first);
    // The file holds only the second summary's bytes, with nothing of the first left over.
    EXPECT_EQ(fileText(*first), second.encoded());
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(first->parent_path())) files.push_back(entry.path());
    // The trails folder holds only the summary itself.
    EXPECT_EQ(files, std::vector<fs::path>{*first});  // no temporary file left behind

    TrailSummary::remove("Ab-12", family.path());
    EXPECT_FALSE(fs::exists(*first));
    // Removing a file that is already gone, or one under a family folder that does not exist, must
    // not throw.
    TrailSummary::remove("Ab-12", family.path());                     // already gone
    TrailSummary::remove("Ab-12", family.path() / "no-such-folder");  // no family folder at all
}

TEST(TrailSummary, WriteFailuresAreTheUnderlyingErrors) {
    const TestSupport::TempFolder family("quorlat-summary");
    const TrailSummary summary(trailWith({}, std::nullopt));
    // A plain file named "check" stops the folder from being made, and the filesystem error comes
    // through unchanged.
    std::ofstream(family.path() / "check") << "a file where the folder belongs";
    EXPECT_THROW(summary.write(family.path()), fs::filesystem_error);

    const TestSupport::TempFolder other("quorlat-summary");
    // A folder sitting where the summary file goes makes the atomic write fail with its own error
    // type.
    fs::create_directories(other.path() / "check/trails/Ab-12.json");  // a folder at the file's place
    EXPECT_THROW(summary.write(other.path()), QuorlatSupport::AtomicFile::Error);
}

// A "check" or "trails" folder that is a link to a folder elsewhere is
// never written into nor cleaned up; a link at the summary's own place is
// replaced by the summary, and what it pointed to stays as it was.
TEST(TrailSummary, LinksLeadingOutOfTheFamilyFolderAreNeverFollowed) {
    const TrailSummary summary(trailWith({}, std::nullopt));  // manuscript "Ab-12"
    // The link replaces either the trails folder or the check folder, so each level is tried.
    for (const char* link : {"check/trails", "check"}) {
        SCOPED_TRACE(link);
        const TestSupport::TempFolder family("quorlat-summary");
        const TestSupport::TempFolder elsewhere("quorlat-summary-elsewhere");
        const fs::path target = elsewhere.path() / "notes";
        // This is where the summary would land if the link were followed.
        const fs::path theirs = target / (std::string(link) == "check" ? "trails/Ab-12.json" : "Ab-12.json");
        fs::create_directories(theirs.parent_path());
        std::ofstream(theirs) << "the user's own file";
        fs::create_directories((family.path() / link).parent_path());
        fs::create_directory_symlink(target, family.path() / link);

        // write refuses with FamilySubfolder::Error, and remove quietly does nothing; the file
        // behind the link keeps its content.
        EXPECT_THROW(summary.write(family.path()), FamilySubfolder::Error);
        TrailSummary::remove("Ab-12", family.path());
        EXPECT_EQ(fileText(theirs), "the user's own file");
    }

    const TestSupport::TempFolder family("quorlat-summary");
    const TestSupport::TempFolder elsewhere("quorlat-summary-elsewhere");
    std::ofstream(elsewhere.path() / "target.json") << "the user's own file";
    fs::create_directories(family.path() / "check/trails");
    // A link at the summary's own place is replaced by a regular file, and the file it pointed to
    // is left as it was.
    fs::create_symlink(elsewhere.path() / "target.json", family.path() / "check/trails/Ab-12.json");
    const auto written = summary.write(family.path());
    ASSERT_TRUE(written);
    EXPECT_FALSE(fs::is_symlink(*written));
    EXPECT_EQ(fileText(*written), summary.encoded());
    EXPECT_EQ(fileText(elsewhere.path() / "target.json"), "the user's own file");
}

TEST(TrailSummary, DecodingNeedsTheRequiredKeysOnly) {
    const TrailSummary full(
        trailWith({check("c001", "a", {"10.1/p", "L", std::nullopt}, Verdict::supported)}, healthOfAAndB()));
    const Json json = toJSON(full);
    Json later = json;
    // A later schema version is read as it stands, not refused.
    later["schema_version"] = 7;
    EXPECT_EQ(QuorlatSupport::fromJSON<TrailSummary>(later).schemaVersion, 7);

    // Each of these keys, at the top level or nested, must be present; erasing any one of them
    // throws JsonError.
    const std::vector<std::vector<std::string>> required = {
        {"schema_version"}, {"manuscript"},         {"run"},       {"verdicts"},           {"decisions"},
        {"papers"},         {"manuscript", "name"}, {"run", "id"}, {"run", "tool_version"}};
    for (const auto& path : required) {
        Json broken = json;
        if (path.size() == 1)
            broken.erase(path[0]);
        else
            broken[path[0]].erase(path[1]);
        EXPECT_THROW(QuorlatSupport::fromJSON<TrailSummary>(broken), QuorlatSupport::JsonError) << path.back();
    }
    // Each row needs its checks, verdicts and decisions.
    for (const char* key : {"checks", "verdicts", "decisions"}) {
        Json broken = json;
        broken["papers"][0].erase(key);
        EXPECT_THROW(QuorlatSupport::fromJSON<TrailSummary>(broken), QuorlatSupport::JsonError) << key;
    }
    // Health, the manuscript id, the run mode, a row's DOI and a row's health may all be absent,
    // and are read back as empty.
    Json sparse = json;
    sparse.erase("health");
    sparse["manuscript"].erase("id");
    sparse["run"].erase("mode");
    sparse["papers"][0].erase("doi");
    sparse["papers"][0].erase("health");
    const TrailSummary read = QuorlatSupport::fromJSON<TrailSummary>(sparse);
    EXPECT_FALSE(read.health);
    EXPECT_FALSE(read.manuscript.id);
    EXPECT_FALSE(read.papers[0].doi);
}

// The family folder is the owner's only, and so is every folder made below
// it (made anew after a removal too); a folder that exists keeps its mode.
TEST(FamilySubfolder, FoldersItMakesAreTheOwnersOnly) {
    TestSupport::TempFolder family{"subfolder-modes"};
    const auto mode = [](const fs::path& path) {
        // Returns only the permission bits of the path; a failing stat fails the test.
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 0777;
    };
    // With umask 0, any bits left unset can only come from the code itself.
    const mode_t mask = ::umask(0);  // the widest umask: nothing is taken away
    // With the third argument true, open makes the missing folders along the relative path.
    ASSERT_TRUE(FamilySubfolder::open(family.path(), "check/trails", true));
    EXPECT_EQ(mode(family / "check"), 0700u);
    EXPECT_EQ(mode(family / "check" / "trails"), 0700u);
    // A folder made again after removal gets 0700 again.
    fs::remove_all(family / "check" / "trails");
    ASSERT_TRUE(FamilySubfolder::open(family.path(), "check/trails", true));
    EXPECT_EQ(mode(family / "check" / "trails"), 0700u);
    fs::create_directories(family / "check" / "text");
    // An existing folder set to 0750 keeps that mode, while the new folder made below it gets
    // 0700.
    fs::permissions(family / "check" / "text", fs::perms(0750));
    ASSERT_TRUE(FamilySubfolder::open(family.path(), "check/text/requests", true));
    EXPECT_EQ(mode(family / "check" / "text"), 0750u) << "an existing folder keeps its mode";
    EXPECT_EQ(mode(family / "check" / "text" / "requests"), 0700u);
    ::umask(mask);
}
