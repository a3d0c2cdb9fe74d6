// A large audit trail through two check runs of the sample: 228 MB of the
// sample's checks (three of them decided by the user) and 192,000 retired
// checks that hold decisions, made here (bench/big_trail.py) and removed at
// the end. A trail this version writes is one it reads again: the user's
// decisions come through both runs, and nothing is set aside.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CheckCore/Trail/TrailFile.h"
#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using CheckCore::Trail;
using CheckCore::TrailFile;
using ProbeRunner::quote;

namespace {

const fs::path sample = fs::path(QUORLAT_SOURCE_DIR) / "QuorlatCheck/Resources/samples";

struct SampleProject : TestSupport::TempFolder {
    SampleProject() : TempFolder("quorlat-large-trail") { fs::copy(sample, path(), fs::copy_options::recursive); }
    fs::path trail() const { return path() / "manuscript/main.tex.quorlat-check.json"; }
    ProbeRunner::Outcome check() const {
        return ProbeRunner::runCapturingErrors(quote(fs::absolute(ProbeRunner::probePath()).string()) + " check " +
                                                   quote((path() / "manuscript/main.tex").string()) + " --papers " +
                                                   quote((path() / "papers").string()),
                                               path() / "run");
    }
};

nlohmann::json finishedOf(const std::string& out) {
    for (const auto& event : ProbeRunner::jsonLines(out))
        if (event["event"] == "finished") return event;
    return {};
}

}  // namespace

TEST(LargeTrail, DecisionsComeThroughTwoRunsOfA228MegabyteTrail) {
    SampleProject project;
    const auto first = project.check();
    ASSERT_EQ(first.status, 0) << first.err;

    // Three decisions of the user on the sample's checks.
    TrailFile::Loaded written = TrailFile(project.trail()).load();
    ASSERT_TRUE(written.trail);
    Trail decided = *written.trail;
    ASSERT_GE(decided.checks.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        auto& decision = decided.checks[i].userDecision;
        decision.status = i == 1 ? Trail::UserDecision::Status::rejected : Trail::UserDecision::Status::accepted;
        decision.note = "decided " + std::to_string(i);
        decision.date = "2024-05-0" + std::to_string(i + 1) + "T10:00:00Z";
    }
    const fs::path base = project.path() / "base.json";
    { std::ofstream(base) << decided.encoded(); }
    // The trail another program might have grown: 192,000 retired decided
    // checks, compact, 228 MB.
    const auto made = ProbeRunner::run("python3 " + quote(QUORLAT_SOURCE_DIR "/bench/big_trail.py") + " retired " +
                                       quote(project.trail().string()) + " " + quote(base.string()) + " 192000");
    ASSERT_EQ(made.status, 0);
    const auto size = fs::file_size(project.trail());
    EXPECT_GT(size, 226u * 1000 * 1000);
    EXPECT_LT(size, TrailFile::maxBytes);

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const auto out = project.check();
        ASSERT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(out.err.find("moved aside"), std::string::npos) << out.err;
        const auto finished = finishedOf(out.out);
        ASSERT_TRUE(finished.contains("decisions")) << finished.dump();
        EXPECT_EQ(finished["decisions"].size(), 3u) << finished["decisions"].dump();

        // What was written is within what is read, and reads whole.
        EXPECT_LE(fs::file_size(project.trail()), TrailFile::maxBytes);
        const TrailFile::Loaded loaded = TrailFile(project.trail()).load();
        ASSERT_EQ(loaded.state, TrailFile::State::clean) << (loaded.problems.empty() ? "" : loaded.problems[0]);
        EXPECT_EQ(loaded.trail->retiredChecks.size(), 192000u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(loaded.trail->checks[i].userDecision.note, "decided " + std::to_string(i));
            EXPECT_EQ(loaded.trail->checks[i].userDecision.status, decided.checks[i].userDecision.status);
        }
    }
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(project.path() / "manuscript"))
        if (entry.path().filename().string().find(".unreadable-") != std::string::npos) aside.push_back(entry.path());
    EXPECT_TRUE(aside.empty());
}
