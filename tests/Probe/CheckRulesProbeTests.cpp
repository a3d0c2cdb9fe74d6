// quorlat-probe check-rules: one check result per claim as JSON lines, from
// a manuscript, a bibliography and a folder of structured paper texts.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuorlatSupport/Json.h"
#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

const fs::path fixtures = fs::path(QUORLAT_SOURCE_DIR) / "tests" / "fixtures" / "checker";

struct CheckRulesRun {
    int status = -1;
    std::vector<QuorlatSupport::Json> lines;
};

CheckRulesRun checkRules(const fs::path& texts) {
    const auto result = ProbeRunner::run(ProbeRunner::quote(ProbeRunner::probePath()) + " check-rules " +
                                         ProbeRunner::quote((fixtures / "manuscript.tex").string()) + " --texts " +
                                         ProbeRunner::quote(texts.string()) + " --bib " +
                                         ProbeRunner::quote((fixtures / "references.bib").string()));
    return CheckRulesRun{result.status, ProbeRunner::jsonLines(result.out)};
}

}  // namespace

TEST(ProbeCheckRules, PrintsOneResultPerClaim) {
    const CheckRulesRun run = checkRules(fixtures / "texts");
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 3u);
    const std::vector<std::pair<std::string, QuorlatSupport::Json>> expected{
        {"supported", QuorlatSupport::Json::array()},
        {"needs_review", QuorlatSupport::Json::array({"number_mismatch"})},
        {"unverifiable", QuorlatSupport::Json::array({"unknown_key"})},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const QuorlatSupport::Json& line = run.lines[i];
        for (const char* key : {"claim", "references", "candidates", "judgment", "seconds"})
            EXPECT_TRUE(line.contains(key)) << key;
        EXPECT_EQ(line["claim"]["index"], static_cast<int>(i));
        EXPECT_EQ(line["judgment"]["verdict"], expected[i].first);
        EXPECT_EQ(line["judgment"]["issues"], expected[i].second);
    }
    EXPECT_EQ(run.lines[0]["candidates"][0]["key"], "smith2020");
}

TEST(ProbeCheckRules, TextsReachedThroughLinksOutOfTheFolderAreNotRead) {
    const TestSupport::TempFolder temp("quorlat-texts");
    const fs::path& folder = temp.path();
    fs::create_directory(folder / "texts");
    fs::copy_file(fixtures / "texts" / "jones2019.ast.json", folder / "outside.ast.json");
    fs::create_symlink(folder / "outside.ast.json", folder / "texts" / "jones2019.ast.json");
    std::ofstream(folder / "texts" / "smith2020.ast.json") << "{\"blocks\": [";

    const CheckRulesRun run = checkRules(folder / "texts");
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 3u);
    EXPECT_EQ(run.lines[0]["judgment"]["issues"], QuorlatSupport::Json::array({"unreadable_pdf"}));
    EXPECT_EQ(run.lines[1]["judgment"]["issues"], QuorlatSupport::Json::array({"no_pdf", "unreadable_pdf"}));
    EXPECT_EQ(run.lines[1]["judgment"]["verdict"], "unverifiable");
}

TEST(ProbeCheckRules, RequiresATextsFolder) {
    const auto result = ProbeRunner::run(ProbeRunner::quote(ProbeRunner::probePath()) + " check-rules " +
                                         ProbeRunner::quote((fixtures / "manuscript.tex").string()) + " 2>/dev/null");
    EXPECT_EQ(result.status, 2);
}
