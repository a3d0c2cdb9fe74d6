// quorlat-probe references FILE.pdf: the split reference list as JSON.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace {

const std::string numericExample = "/usr/share/doc/texlive-doc/latex/biblatex/examples/30-style-numeric-biber.pdf";

}  // namespace

TEST(ProbeReferences, PrintsHeadingStylesAndItems) {
    if (!std::filesystem::exists(numericExample)) GTEST_SKIP() << numericExample << " is not installed";
    const auto r = ProbeRunner::run(ProbeRunner::quote(ProbeRunner::probePath()) + " references " +
                                    ProbeRunner::quote(numericExample));
    ASSERT_EQ(r.status, 0);
    const nlohmann::json out = nlohmann::json::parse(r.out);
    EXPECT_EQ(out["headingFound"], true);
    EXPECT_EQ(out["styles"], nlohmann::json::parse(R"(["numbered"])"));
    EXPECT_EQ(out["lineCount"], 32);
    ASSERT_EQ(out["items"].size(), 9u);
    EXPECT_EQ(out["items"][0], nlohmann::json::parse(R"({"authors":[],"key":"[1]","raw":"[1] Robert L. Augustine. )"
                                                     R"(Heterogeneous catalysis for the synthetic chemist. New York: )"
                                                     R"(Marcel Dekker, 1995."})"));
    // Sorted keys, one line.
    EXPECT_EQ(r.out.find("{\"headingFound\":true,\"items\":["), 0u);
}

TEST(ProbeReferences, RefusesWhatIsNoPDF) {
    const TestSupport::TempFolder dir("quorlat-references");
    const auto file = dir.path() / "notes.pdf";
    std::ofstream(file) << "not a PDF at all";
    const auto bad = ProbeRunner::runCapturingErrors(
        ProbeRunner::quote(ProbeRunner::probePath()) + " references " + ProbeRunner::quote(file.string()), file);
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.out.empty());
    EXPECT_NE(bad.err.find("cannot_open"), std::string::npos) << bad.err;

    const auto usage = ProbeRunner::runCapturingErrors(ProbeRunner::quote(ProbeRunner::probePath()) + " references",
                                                       dir.path() / "usage");
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("references FILE.pdf"), std::string::npos) << usage.err;
}
