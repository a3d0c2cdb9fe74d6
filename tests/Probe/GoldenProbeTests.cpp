#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using ProbeRunner::quote;

namespace {

const fs::path projectFolder = fs::path(QUORLAT_SOURCE_DIR) / "tests/golden";

std::string golden(const fs::path& folder, const std::string& extra = "") {
    return quote(fs::absolute(ProbeRunner::probePath()).string()) + " golden " + quote(folder.string()) + extra;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(GoldenProbe, ProjectFolderMatchesWithStatusZeroAndNoOutput) {
    TestSupport::TempFolder scratch("quorlat-golden-probe");
    const auto out = ProbeRunner::runCapturingErrors(golden(projectFolder), scratch.path() / "run");
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, "");
}

// A copy whose stored expectations were edited prints the mismatch lines
// and exits 1; --write puts the fresh outcome back and the folder matches.
TEST(GoldenProbe, MismatchesArePrintedAndWriteRestoresTheFile) {
    TestSupport::TempFolder scratch("quorlat-golden-probe");
    const fs::path folder = scratch.path() / "golden";
    fs::copy(projectFolder, folder, fs::copy_options::recursive);
    const std::string original = readAll(folder / "expected.json");

    nlohmann::json stored = nlohmann::json::parse(original);
    stored["rules_version"] = 2;
    stored["cases"][0]["rule_verdict"] = "not_found";
    std::ofstream(folder / "expected.json") << stored.dump(2);

    const auto mismatch = ProbeRunner::run(golden(folder));
    EXPECT_EQ(mismatch.status, 1);
    const auto lines = ProbeRunner::lines(mismatch.out);
    ASSERT_EQ(lines.size(), 2u) << mismatch.out;
    EXPECT_EQ(lines[0], "rules_version 2 \u2192 3");
    EXPECT_EQ(lines[1], "supported: rule not_found [] \u2192 supported []");

    EXPECT_EQ(ProbeRunner::run(golden(folder, " --write")).status, 0);
    EXPECT_EQ(readAll(folder / "expected.json"), original);
    EXPECT_EQ(ProbeRunner::run(golden(folder)).status, 0);
}

// A broken case file is reported on standard error with status 1, and a
// rewrite leaves the stored file as it was.
TEST(GoldenProbe, BrokenInputsAreReportedNotCrashedOn) {
    TestSupport::TempFolder scratch("quorlat-golden-probe");
    const fs::path folder = scratch.path() / "golden";
    fs::copy(projectFolder, folder, fs::copy_options::recursive);
    const std::string original = readAll(folder / "expected.json");
    std::ofstream(folder / "cases.json") << R"({"version": 1, "description": "d", "cases": [{"id": "a", "keys": []}]})";

    for (const std::string extra : {"", " --write"}) {
        SCOPED_TRACE(extra);
        const auto out = ProbeRunner::runCapturingErrors(golden(folder, extra), scratch.path() / "run");
        EXPECT_EQ(out.status, 1);
        EXPECT_NE(out.err.find("keyNotFound"), std::string::npos) << out.err;
        EXPECT_NE(out.err.find("claim"), std::string::npos) << out.err;
    }
    EXPECT_EQ(readAll(folder / "expected.json"), original);

    const auto notFolder = ProbeRunner::runCapturingErrors(golden(folder / "cases.json"), scratch.path() / "run");
    EXPECT_EQ(notFolder.status, 1);
    EXPECT_NE(notFolder.err.find("not a folder"), std::string::npos) << notFolder.err;

    fs::remove(folder / "expected.json");
    fs::copy_file(projectFolder / "cases.json", folder / "cases.json", fs::copy_options::overwrite_existing);
    const auto noExpected = ProbeRunner::runCapturingErrors(golden(folder), scratch.path() / "run");
    EXPECT_EQ(noExpected.status, 1);
    EXPECT_NE(noExpected.err.find("--write"), std::string::npos) << noExpected.err;
    EXPECT_EQ(ProbeRunner::run(golden(folder, " --write")).status, 0);
    EXPECT_EQ(readAll(folder / "expected.json"), original);
}
