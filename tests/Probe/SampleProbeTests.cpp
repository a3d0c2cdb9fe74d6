#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ProbeRunner.h"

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

// What the run script prints for the sample: one line per sentence, the
// reference list's undefined key, the counts and the trail's place.
TEST(Sample, RunReportSummarisesACheckOfACopy) {
    const ProbeRunner::TempDir temp("quorlat-sample");
    const fs::path& copy = temp.path;
    fs::copy(sample, copy, fs::copy_options::recursive);
    const auto out = run(probe() + " check " + sampleArguments(copy) + " | python3 " +
                         quote((fs::path(QUORLAT_SOURCE_DIR) / "scripts/run-report.py").string()));
    const bool trailWritten = fs::exists(copy / "manuscript/main.tex.quorlat-check.json");
    ASSERT_EQ(out.status, 0);
    EXPECT_NE(out.out.find("Checking 9 cited sentences"), std::string::npos) << out.out;
    EXPECT_NE(out.out.find("undefined keys: nguyen2023"), std::string::npos) << out.out;
    EXPECT_NE(out.out.find("Result: 2 needs review, 1 not found, 4 supported, 2 unverifiable"), std::string::npos)
        << out.out;
    EXPECT_NE(out.out.find("Audit trail: "), std::string::npos) << out.out;
    EXPECT_TRUE(trailWritten);
}
