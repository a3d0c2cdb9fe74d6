#include <gtest/gtest.h>

#include "CheckCore/Golden/Golden.h"

using CheckCore::Golden;

namespace {

const std::filesystem::path folder = std::filesystem::path(QUORLAT_SOURCE_DIR) / "tests/golden";

}  // namespace

// The project's own golden folder reproduces its stored expectations. When a
// change to retrieval, judging, hashing or prompts is meant, rewrite them
// with `quorlat-probe golden tests/golden --write` and review the diff.
TEST(ProjectGoldenFolder, RunMatchesItsExpectations) {
    const auto lines = Golden::verify(folder);
    for (const std::string& line : lines) ADD_FAILURE() << line;
}

// The cases were written one per rule outcome; the stored file must keep
// saying so, or the folder no longer guards what it was made for.
TEST(ProjectGoldenFolder, EachCaseShowsTheOutcomeItWasWrittenFor) {
    const Golden::Expected stored = Golden::readExpected(folder / "expected.json");
    struct Outcome {
        std::string verdict;
        std::vector<std::string> issues;
    };
    const std::map<std::string, Outcome> expected = {
        {"supported", {"supported", {}}},
        {"number-mismatch", {"needs_review", {"number_mismatch"}}},
        {"stronger-wording", {"needs_review", {"stronger_wording"}}},
        {"dropped-hedge", {"needs_review", {"hedge_removed"}}},
        {"not-found", {"not_found", {"low_overlap"}}},
        // The cited paper is not in the folder: nothing to judge it on.
        {"unverifiable", {"unverifiable", {"no_pdf"}}},
        {"two-papers", {"not_found", {"low_overlap", "number_mismatch"}}},
        {"given-candidates", {"supported", {}}},
    };
    ASSERT_EQ(stored.cases.size(), expected.size());
    for (const auto& c : stored.cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(expected.count(c.id));
        EXPECT_EQ(c.ruleVerdict, expected.at(c.id).verdict);
        EXPECT_EQ(c.ruleIssues, expected.at(c.id).issues);
    }
    // The PDF manuscript input and the Markdown manuscript say the same
    // three things; their claims cite the same keys.
    ASSERT_EQ(stored.manuscripts.size(), 2u);
    EXPECT_EQ(stored.manuscripts[0].file, "field-notes.pdf");
    EXPECT_EQ(stored.manuscripts[1].file, "review.md");
    for (const auto& manuscript : stored.manuscripts) {
        SCOPED_TRACE(manuscript.file);
        ASSERT_EQ(manuscript.claims.size(), 3u);
        EXPECT_EQ(manuscript.claims[0].keys, std::vector<std::string>{"trial2021"});
        EXPECT_EQ(manuscript.claims[1].keys, (std::vector<std::string>{"alpine2020", "trial2021"}));
        EXPECT_EQ(manuscript.claims[2].keys, std::vector<std::string>{"sleep2019"});
    }
}
