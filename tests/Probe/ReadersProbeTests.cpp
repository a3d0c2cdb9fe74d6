// The probe's reader subcommands on the reader fixtures: the whole printed
// JSON is compared with the expected files (claim texts, source texts,
// works with locators, files and line numbers, warnings; references).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "QuorlatSupport/Json.h"
#include "tests/Support/ProbeRunner.h"

namespace {

const std::string fixtures = std::string(QUORLAT_SOURCE_DIR) + "/tests/fixtures/readers/";

struct Output {
    int status;
    std::string text;
};

// Standard output and error of one probe run.
Output probe(const std::string& arguments) {
    auto r = ProbeRunner::run(ProbeRunner::quote(ProbeRunner::probePath()) + " " + arguments + " 2>&1");
    return {r.status, r.out};
}

QuorlatSupport::Json expected(const std::string& name) {
    std::ifstream in(fixtures + name);
    std::stringstream text;
    text << in.rdbuf();
    return QuorlatSupport::parseJson(text.str());
}

TEST(ReadersProbe, ManuscriptOfALaTeXProject) {
    auto out = probe("manuscript " + fixtures + "project/main.tex");
    ASSERT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(QuorlatSupport::parseJson(out.text), expected("project.expected.json"));
}

// Literal "\verb" text, a stray dollar and an environment never closed in
// an included file: the warning names the file and line where the unread
// text begins.
TEST(ReadersProbe, ManuscriptWithLiteralTextAndTextLeftUnread) {
    auto out = probe("manuscript " + fixtures + "literal/main.tex");
    ASSERT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(QuorlatSupport::parseJson(out.text), expected("literal.expected.json"));
}

TEST(ReadersProbe, ManuscriptOfAMarkdownFile) {
    auto out = probe("manuscript " + fixtures + "paper.md");
    ASSERT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(QuorlatSupport::parseJson(out.text), expected("paper.expected.json"));
}

TEST(ReadersProbe, BibReadsFilesInOrderAsOneBibliography) {
    auto out = probe("bib " + fixtures + "project/refs.bib");
    ASSERT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(QuorlatSupport::parseJson(out.text), expected("refs.expected.json"));
}

TEST(ReadersProbe, FailuresNameTheirCase) {
    auto missing = probe("manuscript " + fixtures + "absent.tex");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.text.rfind("cannotOpen", 0), 0u) << missing.text;
    // A kind no reader takes is told in one sentence naming the kinds read.
    auto odt = probe("manuscript " + fixtures + "paper.odt");
    EXPECT_EQ(odt.status, 1);
    EXPECT_NE(odt.text.find("paper.odt: not a manuscript this check reads; give a LaTeX (.tex, .ltx), Markdown (.md, "
                            ".markdown), Word (.docx) or PDF (.pdf) file"),
              std::string::npos)
        << odt.text;
    EXPECT_EQ(odt.text.find("usage"), std::string::npos) << odt.text;
    EXPECT_EQ(probe("bib").status, 2);
}

}  // namespace
