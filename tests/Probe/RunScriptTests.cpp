// scripts/run --report as its user meets it: wrong arguments show the
// script's own usage before anything is installed or built, and what the
// check says about an input is told as the script's own message, naming the
// file. The script runs from a copy of the tree whose install and build
// steps are stand-ins (they note that they ran) and whose probe is the one
// built.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Support/Files.h"
#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using ProbeRunner::quote;
using TestSupport::writeScript;

namespace {

const fs::path source = QUORLAT_SOURCE_DIR;

// root/scripts/run and run-report.py as they are, root/scripts/install-deps
// and build as stand-ins, root/build/bin/quorlat-probe the built probe; the
// runs start in work/.
struct RunTree : TestSupport::TempFolder {
    fs::path root = path() / "root";
    fs::path work = path() / "work";
    fs::path steps = path() / "steps.log";
    RunTree() : TempFolder("quorlat-run-script") {
        fs::create_directories(root / "scripts");
        fs::create_directories(root / "build" / "bin");
        fs::create_directories(work);
        fs::copy_file(source / "scripts/run", root / "scripts/run");
        fs::copy_file(source / "scripts/run-report.py", root / "scripts/run-report.py");
        writeScript(root / "scripts/install-deps", "echo install-deps >> " + quote(steps.string()) + "\n");
        writeScript(root / "scripts/build",
                    "echo build >> " + quote(steps.string()) + "\necho 'ninja: no work to do.'\n");
        fs::create_symlink(fs::absolute(ProbeRunner::probePath()), root / "build/bin/quorlat-probe");
    }
    ProbeRunner::Outcome run(const std::string& arguments) const {
        return ProbeRunner::runCapturingErrors("cd " + quote(work.string()) +
                                                   " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                                   quote((root / "scripts/run").string()) + " " + arguments,
                                               path() / "run");
    }
    bool stepsRan() const { return fs::exists(steps); }
};

}  // namespace

TEST(RunScript, WrongArgumentsShowTheScriptsOwnUsageBeforeAnythingIsBuilt) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"--report --bogus", "unexpected argument --bogus"},
        {"--report paper.tex --model-file x.gguf", "unexpected argument --model-file"},
        {"--report a.tex b.tex", "unexpected argument b.tex (one manuscript at a time: a.tex)"},
        {"--report a.tex --papers", "--papers needs a folder of PDFs, or one PDF"},
        {"--report a.tex --bib --papers p", "--bib needs one or more .bib files"},
        {"--report --papers p", "expected MANUSCRIPT"},
    };
    const RunTree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto outcome = tree.run(c.arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        const std::vector<std::string> lines = ProbeRunner::lines(outcome.err);
        ASSERT_GE(lines.size(), 3u) << outcome.err;
        EXPECT_EQ(lines[0], std::string("run: ") + c.message);
        EXPECT_EQ(lines[1], "usage:");
        EXPECT_NE(outcome.err.find("  scripts/run --report MANUSCRIPT [--papers DIR|PDF]... [--bib FILE...]\n"),
                  std::string::npos)
            << outcome.err;
        EXPECT_EQ(outcome.err.find("quorlat-probe"), std::string::npos) << outcome.err;
        EXPECT_FALSE(tree.stepsRan()) << "nothing is installed or built for wrong arguments";
    }
}

// The check's own sentence, as this script's message: the file named, what
// is wrong in words, no tool the user did not run and no case name; with
// --json as well.
TEST(RunScript, AnInputTheCheckCannotReadIsToldAsTheScriptsOwnMessage) {
    const RunTree tree;
    std::ofstream(tree.work / "paper.pdf") << "Plain notes, not a PDF.\n";
    for (const std::string json : {"", "--json "}) {
        SCOPED_TRACE(json);
        const auto outcome = tree.run("--report " + json + "paper.pdf");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        const std::vector<std::string> lines = ProbeRunner::lines(outcome.err);
        ASSERT_FALSE(lines.empty()) << outcome.err;
        EXPECT_EQ(lines.back(), "run: paper.pdf: not a PDF file (it does not open as a PDF document)");
        EXPECT_EQ(outcome.err.find("quorlat-probe"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("cannotOpen"), std::string::npos) << outcome.err;
    }
    EXPECT_FALSE(fs::exists(tree.work / "paper.pdf.quorlat-check.json"));
}
