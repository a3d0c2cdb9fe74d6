/*
 * These tests exercise the probe's check command with a --family folder, where the probe leaves
 * text requests for sibling applications and later reads their answers. Project copies the checker
 * fixture into a temporary folder beside an empty family folder. Each check call runs the probe
 * from inside the project with XDG_DATA_HOME pointing into the same temporary folder. So runs on
 * one Project share state, such as a text received earlier, while separate Projects stay apart.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using nlohmann::json;
using ProbeRunner::quote;
using ProbeRunner::run;

namespace {

struct Project : TestSupport::TempFolder {
    Project() : TempFolder("quorlat-check-family") {
        fs::copy(fs::path(QUORLAT_SOURCE_DIR) / "tests/fixtures/checker", path() / "project",
                 fs::copy_options::recursive);
        fs::create_directories(path() / "family");
    }

    std::vector<json> check() const {
        // The command first changes into the project so that manuscript.tex and the relative
        // --texts and --bib paths resolve. For the same reason the probe path is made absolute.
        auto out = run(
            "cd " + quote((path() / "project").string()) + " && XDG_DATA_HOME=" + quote((path() / "data").string()) +
            " " + quote(fs::absolute(ProbeRunner::probePath()).string()) +
            " check manuscript.tex --texts texts --bib references.bib --family " + quote((path() / "family").string()));
        EXPECT_EQ(out.status, 0);
        return ProbeRunner::jsonLines(out.out);
    }
};

// This assumes the first event is "started"; its inputs.family holds the asked, received and live
// counts.
json started(const std::vector<json>& events) { return events.front()["inputs"]["family"]; }

// This returns the verdict of the ruled event for claim 0, or an empty string when no such event
// was printed.
std::string firstVerdict(const std::vector<json>& events) {
    for (const auto& e : events)
        if (e["event"] == "ruled" && e["index"] == 0) return e["result"]["judgment"]["verdict"];
    return "";
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

}  // namespace

// A paper whose text only a sibling application provides: the first run
// asks for it, the sibling answers into the family folder, and the next
// runs find the text on the shelf.
TEST(ProbeCheck, FamilyFolderServesATextOnlyASiblingProvided) {
    Project project;
    // The blocks are read before the file is removed, so the sibling's answer can supply the same
    // text.
    json blocks = json::parse(std::ifstream(project / "project/texts/smith2020.ast.json"))["blocks"];
    // Without this file the probe has no local text for the paper and must ask the family.
    fs::remove(project / "project/texts/smith2020.ast.json");

    const auto first = project.check();
    EXPECT_EQ(started(first)["asked"], 1);
    EXPECT_EQ(started(first)["received"], 0);
    EXPECT_NE(firstVerdict(first), "supported");
    std::vector<fs::path> requests;
    // Exactly one request file is expected, naming the one paper that lacks a text.
    for (const auto& item : fs::directory_iterator(project / "family/check/text/requests")) requests.push_back(item);
    ASSERT_EQ(requests.size(), 1u);
    const json request = json::parse(std::ifstream(requests[0]));
    ASSERT_EQ(request["papers"].size(), 1u);
    EXPECT_EQ(request["papers"][0]["doi"], "10.1000/sepsis.2020");

    // The PDF reader sibling answers with the paper's text.
    for (auto& block : blocks)
        if (!block.contains("sectionPath")) block["sectionPath"] = json::array();
    // The same hash goes into the text file and the answer, so both refer to the same content.
    const std::string sha(40, 'e');
    const json text = {{"version", 1},       {"schemaVersion", 4},           {"ref", "lumsey:personal:smith"},
                       {"contentSha1", sha}, {"doi", "10.1000/sepsis.2020"}, {"updatedAt", "2026-12-01T10:00:00Z"},
                       {"blocks", blocks}};
    // The answer's "file" member names this path relative to the sibling's folder.
    write(project / "family/check/text/lumsey/papers/smith.json", text.dump());
    // "request" ties the answer to the request id, and "complete" marks that no more papers will
    // follow.
    const json answer = {{"version", 1},
                         {"request", request["id"]},
                         {"edition", "lumsey"},
                         {"updatedAt", "2026-12-01T10:00:00Z"},
                         {"complete", true},
                         {"papers",
                          {{{"index", 0},
                            {"ref", "lumsey:personal:smith"},
                            {"status", "ready"},
                            {"file", "papers/smith.json"},
                            {"contentSha1", sha}}}}};
    // The answer file is named after the request id.
    write(project / ("family/check/text/lumsey/answers/" + request["id"].get<std::string>() + ".json"), answer.dump());

    const auto second = project.check();
    EXPECT_EQ(started(second)["received"], 1);
    EXPECT_EQ(firstVerdict(second), "supported");
    // A request by DOI waits for the other siblings' answers.
    EXPECT_EQ(started(second)["live"], 1);
    // The request is not removed after one answer, because a DOI request stays open for other
    // siblings.
    EXPECT_TRUE(fs::exists(requests[0]));

    // The shelf keeps the text for later runs.
    const auto third = project.check();
    // The text now comes from the shelf, so nothing is asked and nothing new is received, yet the
    // verdict stays supported.
    EXPECT_EQ(started(third)["received"], 0);
    EXPECT_EQ(started(third)["asked"], 0);
    EXPECT_EQ(firstVerdict(third), "supported");
}
