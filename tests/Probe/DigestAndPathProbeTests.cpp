#include <filesystem>
#include <fstream>
#include <random>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using ProbeRunner::quote;
using ProbeRunner::run;

namespace {

std::string firstWord(const std::string& s) { return s.substr(0, s.find_first_of(" \n")); }

}  // namespace

// The probe's digest equals sha256sum for every length from 0 to 300 (all
// padding cases), from a file and from standard input, and for a large file.
TEST(ProbeSha256, EqualsSha256sumForEveryShortLengthAndALargeFile) {
    const TestSupport::TempFolder dir("quorlat-probe");
    std::mt19937 random(42);
    const std::string probe = quote(ProbeRunner::probePath());
    for (int n = 0; n <= 300; ++n) {
        fs::path file = dir.path() / ("in" + std::to_string(n));
        {
            std::ofstream out(file, std::ios::binary);
            for (int i = 0; i < n; ++i) out.put(static_cast<char>(random() & 0xff));
        }
        auto ours = run(probe + " sha256 " + quote(file.string()));
        auto theirs = run("sha256sum " + quote(file.string()));
        ASSERT_EQ(ours.status, 0);
        EXPECT_EQ(firstWord(ours.out), firstWord(theirs.out)) << n << " bytes";
        if (n % 50 == 0) {
            auto piped = run(probe + " sha256 < " + quote(file.string()));
            EXPECT_EQ(firstWord(piped.out), firstWord(theirs.out)) << n << " bytes from standard input";
        }
    }
    fs::path big = dir.path() / "big";
    {
        std::ofstream out(big, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (int m = 0; m < 24; ++m) {
            for (auto& c : block) c = static_cast<char>(random() & 0xff);
            out.write(block.data(), static_cast<std::streamsize>(block.size()) - m);  // an odd total length
        }
    }
    EXPECT_EQ(firstWord(run(probe + " sha256 " + quote(big.string())).out),
              firstWord(run("sha256sum " + quote(big.string())).out));
}

// A folder or a special file is refused with the probe's ordinary failure,
// without reading (a FIFO without a writer does not block).
TEST(ProbeSha256, RefusesWhatIsNotARegularFile) {
    const TestSupport::TempFolder dir("quorlat-probe");
    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string probe = quote(ProbeRunner::probePath());
    for (const fs::path& path : {dir.path(), fifo, fs::path("/dev/null")}) {
        SCOPED_TRACE(path.string());
        auto out = run(probe + " sha256 " + quote(path.string()) + " 2>&1");
        EXPECT_EQ(out.status, 1);
        EXPECT_EQ(out.out, "notRegularFile: " + path.string() + ": not a regular file\n");
    }
}

TEST(ProbeDOI, NormalizeAndFind) {
    const std::string probe = quote(ProbeRunner::probePath());
    EXPECT_EQ(run(probe + " doi normalize '  doi:10.1000/ABC.  '").out, "\"10.1000/abc\"\n");
    EXPECT_EQ(run(probe + " doi normalize '(10.1000/x)'").out, "null\n");
    EXPECT_EQ(run("printf 'see 10.1000/abc, and 10.1000/abc. and 10.123/x' | " + probe + " doi find").out,
              "[\"10.1000/abc\",\"10.1000/abc\"]\n");
    EXPECT_EQ(run(probe + " doi frobnicate 2>/dev/null").status, 2);
}

TEST(ProbeInside, PrintsTrueOrFalse) {
    const TestSupport::TempFolder dir("quorlat-probe");
    fs::create_directories(dir.path() / "project");
    fs::create_directory_symlink("/etc", dir.path() / "project/etc");
    const std::string probe = quote(ProbeRunner::probePath());
    const std::string folder = quote((dir.path() / "project").string());
    EXPECT_EQ(run(probe + " inside " + quote((dir.path() / "project/a.tex").string()) + " " + folder).out, "true\n");
    EXPECT_EQ(run(probe + " inside " + quote((dir.path() / "project/etc/passwd").string()) + " " + folder).out,
              "false\n");
}
