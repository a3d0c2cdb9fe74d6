#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using ProbeRunner::quote;
using ProbeRunner::run;

namespace {

const fs::path sample = fs::path(QUORLAT_SOURCE_DIR) / "QuorlatCheck/Resources/samples";

std::string probe() { return quote(fs::absolute(ProbeRunner::probePath()).string()); }

std::string sampleArguments(const fs::path& root) {
    return quote((root / "manuscript/main.tex").string()) + " --papers " + quote((root / "papers").string()) +
           " --bib " + quote((root / "manuscript/references.bib").string());
}

}  // namespace

// The built-in sample shows every kind of rule finding, each on the sentence
// written for it.
TEST(Sample, EverySentenceGetsTheFindingItWasWrittenFor) {
    const auto out = run(probe() + " check-rules " + sampleArguments(sample));
    ASSERT_EQ(out.status, 0);
    struct Expected {
        const char* verdict;
        std::vector<std::string> issues;
    };
    const std::vector<Expected> expected = {
        {"supported", {}},
        {"supported", {}},
        {"needs_review", {"stronger_wording", "hedge_removed"}},
        {"needs_review", {"number_mismatch"}},
        {"supported", {}},
        {"unverifiable", {"no_pdf"}},
        {"supported", {}},
        {"not_found", {"low_overlap"}},
        {"unverifiable", {"unknown_key"}},
    };
    const std::vector<nlohmann::json> results = ProbeRunner::jsonLines(out.out);
    ASSERT_EQ(results.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(results[i]["claim"]["text"].get<std::string>());
        const auto& judgment = results[i]["judgment"];
        EXPECT_EQ(judgment["verdict"], expected[i].verdict);
        std::vector<std::string> issues;
        if (judgment.contains("issues")) issues = judgment["issues"].get<std::vector<std::string>>();
        EXPECT_EQ(issues, expected[i].issues);
    }
}

// What the run script prints for the sample, whole: per sentence its
// verdict, issues, the matched sentences of the cited paper; then the
// reference list, the counts and the trail's place. A rerun after the user
// decided on two sentences shows the decisions beside them and says what
// the trail carried over. The runs start in the copy, so paths are stable.
TEST(Sample, RunReportOfACopyAndOfItsRerunMatchTheGoldenReports) {
    const TestSupport::TempFolder temp("quorlat-sample");
    const fs::path& copy = temp.path();
    fs::copy(sample, copy, fs::copy_options::recursive);
    const fs::path goldens = fs::path(QUORLAT_SOURCE_DIR) / "tests/fixtures/run";
    const std::string command = "cd " + quote(copy.string()) + " && " + probe() +
                                " check manuscript/main.tex --papers papers | python3 " +
                                quote((fs::path(QUORLAT_SOURCE_DIR) / "scripts/run-report.py").string());
    const auto golden = [&](const char* name) {
        std::ifstream in(goldens / name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    const auto first = run(command);
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(first.out, golden("sample-report.txt"));

    const fs::path trailFile = copy / "manuscript/main.tex.quorlat-check.json";
    ASSERT_TRUE(fs::exists(trailFile));
    nlohmann::json trail;
    std::ifstream(trailFile) >> trail;
    trail["checks"][2]["user_decision"] = {
        {"status", "accepted"}, {"note", "the paper hedges; wording changed"}, {"date", "2026-12-16T08:00:00Z"}};
    trail["checks"][7]["user_decision"] = {{"status", "rejected"}, {"note", ""}, {"date", "2026-12-16T08:05:00Z"}};
    std::ofstream(trailFile) << trail.dump(2);

    const auto rerun = run(command);
    ASSERT_EQ(rerun.status, 0);
    EXPECT_EQ(rerun.out, golden("sample-rerun.txt"));
}
