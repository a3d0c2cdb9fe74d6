// quorlat-probe trail merge and trail summary, run as a process on trail
// files.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "CheckCore/Trail/Trail.h"
#include "CheckCore/Trail/TrailSummary.h"
#include "tests/CheckCore/Trail/TrailTesting.h"
#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using CheckCore::Trail;
using ProbeRunner::quote;

namespace {

fs::path goldenTrail() { return fs::path(QUORLAT_SOURCE_DIR) / "tests/fixtures/trail/full.quorlat-check.json"; }

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string probe() { return quote(ProbeRunner::probePath()); }

}  // namespace

TEST(ProbeTrail, MergePrintsTheMergedTrail) {
    const TestSupport::TempFolder dir("quorlat-probe-trail");
    const std::string golden = TrailTesting::fixture("full.quorlat-check.json");
    const std::string a = quote(goldenTrail().string());
    // With itself: the same bytes.
    const auto self = ProbeRunner::run(probe() + " trail merge " + a + " " + a);
    EXPECT_EQ(self.status, 0);
    EXPECT_EQ(self.out, golden);

    // A later decision in the other trail wins, and its own check is added.
    Trail other = Trail::decode(golden);
    other.checks[0].userDecision.status = Trail::UserDecision::Status::rejected;
    other.checks[0].userDecision.date = "2025-01-01";
    other.checks.push_back(TrailTesting::minimalCheck("c001", "sha256:new"));
    writeText(dir / "other.json", other.encoded());
    const auto merged = ProbeRunner::run(probe() + " trail merge " + a + " " + quote((dir / "other.json").string()));
    ASSERT_EQ(merged.status, 0);
    const Trail out = Trail::decode(merged.out);
    EXPECT_EQ(out, Trail::decode(golden).merged(other));
    ASSERT_EQ(out.checks.size(), 3u);
    EXPECT_EQ(out.checks[0].userDecision.date, "2025-01-01");
    EXPECT_EQ(out.checks[2].id, "c003");
}

TEST(ProbeTrail, SummaryWritesTheFileAndPrintsItsPath) {
    const TestSupport::TempFolder dir("quorlat-probe-trail");
    const auto r = ProbeRunner::run(probe() + " trail summary " + quote(goldenTrail().string()) + " --family " +
                                    quote(dir.path().string()));
    ASSERT_EQ(r.status, 0);
    const fs::path file = dir.path() / "check/trails/3F2A-11.json";
    EXPECT_EQ(nlohmann::json::parse(r.out), file.string());
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(written,
              CheckCore::TrailSummary(Trail::decode(TrailTesting::fixture("full.quorlat-check.json"))).encoded());
}

TEST(ProbeTrail, RefusesWhatItCannotUse) {
    const TestSupport::TempFolder dir("quorlat-probe-trail");
    writeText(dir / "not-a-trail.json", "[1, 2]");
    Trail anonymous = TrailTesting::minimalTrail();
    anonymous.manuscript.id = "not usable";
    writeText(dir / "anonymous.json", anonymous.encoded());
    const std::string family = " --family " + quote((dir / "family").string());
    // A family folder whose trails folder is a link to a folder elsewhere.
    fs::create_directories(dir / "linked/check");
    fs::create_directories(dir / "outside");
    fs::create_directory_symlink(dir / "outside", dir / "linked/check/trails");
    const std::string linked = " --family " + quote((dir / "linked").string());
    struct Case {
        std::string arguments;
        int status;
    };
    const Case cases[] = {
        {"trail merge " + quote((dir / "not-a-trail.json").string()) + " " + quote(goldenTrail().string()), 1},
        {"trail merge " + quote(goldenTrail().string()), 2},
        {"trail summary " + quote(goldenTrail().string()), 2},
        {"trail summary " + quote((dir / "anonymous.json").string()) + family, 1},
        {"trail summary " + quote(goldenTrail().string()) + linked, 1},
        {"trail split", 2},
    };
    for (const auto& c : cases) {
        const auto r = ProbeRunner::runCapturingErrors(probe() + " " + c.arguments, dir / "err");
        EXPECT_EQ(r.status, c.status) << c.arguments;
        EXPECT_TRUE(r.out.empty()) << c.arguments;
        EXPECT_FALSE(r.err.empty()) << c.arguments;
    }
    EXPECT_FALSE(fs::exists(dir / "family/check/trails"));
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
    const auto r = ProbeRunner::runCapturingErrors(probe() + " trail summary " + quote(goldenTrail().string()) + linked,
                                                   dir / "err");
    EXPECT_NE(r.err.find("leads out of the family folder"), std::string::npos) << r.err;
}

TEST(ProbeTrail, MovePrintsItsOutcomeOrTheFailureCase) {
    const TestSupport::TempFolder dir("quorlat-probe-trail");
    const std::string golden = TrailTesting::fixture("full.quorlat-check.json");
    fs::create_directories(dir / "app");
    fs::create_directories(dir / "paper");
    const fs::path from = dir / "app" / "main.tex.quorlat-check.json";
    const fs::path to = dir / "paper" / "main.tex.quorlat-check.json";
    const std::string move = probe() + " trail move " + quote(from.string()) + " " + quote(to.string());

    // Nothing there yet; then moved; then nothing left to move.
    auto r = ProbeRunner::run(move);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(nlohmann::json::parse(r.out), (nlohmann::json{{"outcome", "nothingToMove"}}));
    writeText(from, golden);
    r = ProbeRunner::run(move);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(nlohmann::json::parse(r.out), (nlohmann::json{{"outcome", "moved"}}));
    EXPECT_FALSE(fs::exists(from));
    std::ifstream moved(to, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), golden);

    // A file beside that is not a trail: the case name on standard error.
    writeText(from, golden);
    writeText(to, "not a trail");
    const auto failed = ProbeRunner::runCapturingErrors(move, dir / "err");
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.out.empty());
    EXPECT_EQ(failed.err.rfind("besideUnreadable", 0), 0U) << failed.err;
    EXPECT_TRUE(fs::exists(from));
}
