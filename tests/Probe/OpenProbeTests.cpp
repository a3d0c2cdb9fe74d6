// quorlat-probe open: the detected source and the loaded manuscript's
// summary for a folder, a zip archive and files, and the failures by name.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"
#include "tests/Support/ZipFixture.h"

namespace fs = std::filesystem;
using ProbeRunner::quote;

namespace {

const fs::path sample = fs::path(QUORLAT_SOURCE_DIR) / "QuorlatCheck/Resources/samples";

std::string probe() { return quote(fs::absolute(ProbeRunner::probePath()).string()); }

}  // namespace

TEST(OpenProbe, FolderArchiveAndFilesGiveTheSameManuscript) {
    TestSupport::TempFolder folder("quorlat-open");
    const std::string main =
        "\\documentclass{article}\n\\begin{document}\nTrees cool streets \\cite{a}.\n"
        "Green roofs cool the flats below them \\cite{b}.\n\\end{document}\n";
    const std::string bib = "@article{a, title={A}}\n@article{b, title={B}}\n@article{c, title={C}}\n";
    folder.write("project/paper.tex", main + "\\bibliography{refs}");
    folder.write("project/refs.bib", bib);
    folder.write("project.zip", ZipFixture::archive({ZipFixture::deflated("p/paper.tex", main),
                                                     ZipFixture::deflated("p/refs.bib", bib),
                                                     ZipFixture::stored("__MACOSX/p/._paper.tex", "fork")}));
    struct Case {
        std::string arguments;
        std::string openedAs;
        std::string main;
        std::string bib;
    } cases[] = {
        {quote((folder / "project").string()), "folder", "paper.tex", "refs.bib"},
        {quote((folder / "project.zip").string()), "zip", "p/paper.tex", "p/refs.bib"},
        {quote((folder / "project/refs.bib").string()) + " " + quote((folder / "project/paper.tex").string()), "files",
         (folder / "project/paper.tex").string(), (folder / "project/refs.bib").string()},
    };
    for (const Case& c : cases) {
        const auto out = ProbeRunner::run(probe() + " open " + c.arguments);
        ASSERT_EQ(out.status, 0) << c.openedAs;
        const nlohmann::json json = nlohmann::json::parse(out.out);
        EXPECT_EQ(json["source"]["openedAs"], c.openedAs);
        EXPECT_EQ(json["source"]["kind"], "latex");
        EXPECT_EQ(json["source"]["main"], c.main);
        EXPECT_EQ(json["source"]["bibs"], nlohmann::json::array({c.bib}));
        EXPECT_EQ(json["source"]["folder"].is_null(), c.openedAs == "files");
        EXPECT_EQ(json["loaded"]["claims"], 2);
        EXPECT_EQ(json["loaded"]["references"], 3);
        EXPECT_EQ(json["loaded"]["health"], 3);
        EXPECT_EQ(json["loaded"]["language"], "en");
        EXPECT_EQ(json["loaded"]["warnings"], nlohmann::json::array());
    }
}

TEST(OpenProbe, FailuresAreNamed) {
    TestSupport::TempFolder folder("quorlat-open");
    folder.write("refs.bib", "");
    folder.write("evil.zip", ZipFixture::archive({ZipFixture::stored("../evil.tex", "x")}));
    folder.write("empty.zip", ZipFixture::archive({}));
    folder.write("bad.md", "\xFF\xFE");
    fs::create_directory(folder / "empty");
    const std::pair<std::string, std::string> cases[] = {
        {"refs.bib", "noManuscript"}, {"empty", "emptyFolder"}, {"empty.zip", "emptyFolder"},
        {"evil.zip", "unsafePath"},   {"bad.md", "unreadable"},
    };
    for (const auto& [argument, failure] : cases) {
        const auto outcome =
            ProbeRunner::runCapturingErrors(probe() + " open " + quote((folder / argument).string()), folder / "run");
        EXPECT_EQ(outcome.status, 1) << argument;
        EXPECT_TRUE(outcome.err.starts_with(failure)) << argument << ": " << outcome.err;
    }
    EXPECT_FALSE(fs::exists(folder.path().parent_path() / "evil.tex"));

    // An archive that holds only another archive is told by its own name,
    // never by the folder it was unpacked into for the while.
    const std::string inner = ZipFixture::archive({ZipFixture::deflated("paper.tex", "\\cite{a} text.")});
    folder.write("nested.zip", ZipFixture::archive({ZipFixture::stored("inner.zip", inner)}));
    const auto nested =
        ProbeRunner::runCapturingErrors(probe() + " open " + quote((folder / "nested.zip").string()), folder / "run");
    EXPECT_EQ(nested.status, 1);
    EXPECT_TRUE(nested.err.starts_with("emptyFolder")) << nested.err;
    EXPECT_NE(nested.err.find((folder / "nested.zip").string()), std::string::npos) << nested.err;
    EXPECT_EQ(nested.err.find("/source"), std::string::npos) << nested.err;
}
