// quorlat-probe rawref: one raw-reference JSON object per input line.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ProbeRunner.h"
#include "ReferenceHealth/Support/Json.h"

namespace {

struct RawRefRun {
    int status = -1;
    std::vector<std::string> lines;
};

RawRefRun runRawRef(const std::string& input) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorlat-rawref-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    ::close(fd);
    {
        std::ofstream out(pattern, std::ios::binary);
        out << input;
    }
    const auto result = ProbeRunner::run(ProbeRunner::quote(ProbeRunner::probePath()) + " rawref < " +
                                         ProbeRunner::quote(pattern));
    std::filesystem::remove(pattern);
    RawRefRun run;
    run.status = result.status;
    std::size_t start = 0;
    for (std::size_t end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1)
        run.lines.push_back(result.out.substr(start, end - start));
    if (start < result.out.size()) run.lines.push_back(result.out.substr(start));
    return run;
}

TEST(ProbeRawRef, PrintsOneJSONLinePerReference) {
    const RawRefRun run = runRawRef(
        "[12] Alpha, A., & Beta, B. (2019). Learning to rank references. Journal of Tests, 3(2), 1-10. "
        "doi:10.1000/XYZ\r\n"
        "\n"
        "   \n"
        "Anna Alpha, Beta Carla");
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 2u);

    EXPECT_EQ(run.lines[0],
              R"({"dois":["10.1000/xyz"],"firstAuthorGuess":"alpha","label":"12",)"
              R"("text":"Alpha, A., & Beta, B. (2019). Learning to rank references. Journal of Tests, 3(2), 1-10. )"
              R"(doi:10.1000/XYZ","titleGuess":"Learning to rank references","years":[2019]})");
    Support::Json second = Support::parseJson(run.lines[1]);
    EXPECT_EQ(second.at("firstAuthorGuess"), "alpha");
    EXPECT_FALSE(second.contains("label"));
    EXPECT_EQ(second.at("dois"), Support::Json::array());
}

}  // namespace
