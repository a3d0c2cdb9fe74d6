/*
 * These tests run the probe's check command in rules mode over a copy of the checker fixture, then
 * inspect the JSON-lines events and the trail written beside the manuscript. Project wraps the run
 * and reading and writing the trail, so a test can edit the trail between runs as a user would.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using ProbeRunner::quote;
using ProbeRunner::run;

namespace {

struct Project : TestSupport::TempFolder {
    Project() : TempFolder("quorlat-check") {
        fs::copy(fs::path(QUORLAT_SOURCE_DIR) / "tests/fixtures/checker", path(), fs::copy_options::recursive);
    }

    std::vector<nlohmann::json> check() const {
        auto out =
            run("cd " + quote(path().string()) + " && " + quote(fs::absolute(ProbeRunner::probePath()).string()) +
                " check manuscript.tex --texts texts --bib references.bib");
        // EXPECT rather than ASSERT still returns the parsed events, so later checks report what
        // went wrong.
        EXPECT_EQ(out.status, 0);
        return ProbeRunner::jsonLines(out.out);
    }
    nlohmann::json trail() const {
        std::ifstream in(path() / "manuscript.tex.quorlat-check.json");
        return nlohmann::json::parse(in);
    }
    void writeTrail(const nlohmann::json& trail) const {
        // The trail is written back indented, replacing the file the next run reads.
        std::ofstream(path() / "manuscript.tex.quorlat-check.json") << trail.dump(2);
    }
};

std::vector<std::string> names(const std::vector<nlohmann::json>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e["event"]);
    return out;
}

}  // namespace

// A rules-mode run prints its events in order and writes the trail beside
// the manuscript; a second run reuses it, keeping check ids and the user's
// decisions.
TEST(ProbeCheck, RunsTheSessionWritesTheTrailAndReusesIt) {
    Project project;
    auto first = project.check();
    auto eventNames = names(first);
    ASSERT_GE(eventNames.size(), 8u);
    EXPECT_EQ(eventNames.front(), "started");
    EXPECT_EQ(eventNames.back(), "finished");
    // The fixture has three claims, so there is one ruled event per claim, one health event and
    // two saves.
    EXPECT_EQ(std::count(eventNames.begin(), eventNames.end(), "ruled"), 3);
    EXPECT_EQ(std::count(eventNames.begin(), eventNames.end(), "health"), 1);
    EXPECT_EQ(std::count(eventNames.begin(), eventNames.end(), "saved"), 2);
    std::vector<std::string> verdicts;
    for (const auto& e : first)
        if (e["event"] == "ruled") verdicts.push_back(e["result"]["judgment"]["verdict"]);
    // Verdicts come out in claim order.
    EXPECT_EQ(verdicts, (std::vector<std::string>{"supported", "needs_review", "unverifiable"}));
    EXPECT_EQ(first.back()["complete"], true);

    auto trail = project.trail();
    ASSERT_EQ(trail["checks"].size(), 3u);
    // A decision recorded on the second check must survive the rerun.
    trail["checks"][1]["user_decision"] = {
        {"status", "accepted"}, {"note", "checked by hand"}, {"date", "2026-12-16T08:00:00Z"}};
    project.writeTrail(trail);

    auto second = project.check();
    EXPECT_EQ(second.back()["complete"], true);
    auto again = project.trail();
    ASSERT_EQ(again["checks"].size(), 3u);
    // Check ids are kept by position across runs.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(again["checks"][i]["id"], trail["checks"][i]["id"]);
    EXPECT_EQ(again["checks"][1]["user_decision"]["status"], "accepted");
    EXPECT_EQ(again["checks"][1]["user_decision"]["note"], "checked by hand");
}
