// quorlat-probe rawref: one raw-reference JSON object per input line.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuorlatSupport/Json.h"
#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace {

struct RawRefRun {
    int status = -1;
    std::vector<std::string> lines;
};

// The input goes through a file opened in binary mode and reaches the probe through a shell
// redirect, so its bytes, including the CRLF and the missing final newline, arrive unchanged on
// standard input.
RawRefRun runRawRef(const std::string& input) {
    const TestSupport::TempFolder dir("quorlat-rawref");
    const auto file = dir.path() / "input";
    std::ofstream(file, std::ios::binary) << input;
    const auto result = ProbeRunner::run(ProbeRunner::quote(ProbeRunner::probePath()) + " rawref < " +
                                         ProbeRunner::quote(file.string()));
    return RawRefRun{result.status, ProbeRunner::lines(result.out)};
}

TEST(ProbeRawRef, PrintsOneJSONLinePerReference) {
    // Four input lines: a labelled reference ending in CRLF, an empty line, a whitespace-only line
    // and an unlabelled reference with no final newline; only two outputs are expected, so blank
    // lines give none.
    const RawRefRun run = runRawRef(
        "[12] Alpha, A., & Beta, B. (2019). Learning to rank references. Journal of Tests, 3(2), 1-10. "
        "doi:10.1000/XYZ\r\n"
        "\n"
        "   \n"
        "Anna Alpha, Beta Carla");
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 2u);

    // Compared as an exact string, this pins the key order, the lowercased DOI and author, the
    // label without brackets and the dropped trailing carriage return.
    EXPECT_EQ(run.lines[0],
              R"({"dois":["10.1000/xyz"],"firstAuthorGuess":"alpha","label":"12",)"
              R"("text":"Alpha, A., & Beta, B. (2019). Learning to rank references. Journal of Tests, 3(2), 1-10. )"
              R"(doi:10.1000/XYZ","titleGuess":"Learning to rank references","years":[2019]})");
    QuorlatSupport::Json second = QuorlatSupport::parseJson(run.lines[1]);
    EXPECT_EQ(second.at("firstAuthorGuess"), "alpha");
    // Without a bracketed label the key is absent, while "dois" is still present as an empty
    // array.
    EXPECT_FALSE(second.contains("label"));
    EXPECT_EQ(second.at("dois"), QuorlatSupport::Json::array());
}

}  // namespace
