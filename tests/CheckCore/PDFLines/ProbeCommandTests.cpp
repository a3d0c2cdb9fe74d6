// The probe's pdf-lines and paper-text commands, run as processes.
#include <gtest/gtest.h>

#include "CheckCore/PDFLines/JSONForms.h"
#include "CheckCore/PDFLines/PDFLines.h"
#include "CheckCore/Records/JSONForms.h"
#include "CheckCore/Records/PaperText.h"
#include "TestPDF.h"
#include "tests/Support/ProbeRunner.h"

using namespace CheckCore;

namespace {

using ProbeRunner::Result;

// Runs the probe binary through the shell with the arguments joined into one command, so callers
// wrap paths in single quotes; stderr is sent to /dev/null, and the exit status and standard
// output come back.
Result probe(const std::string& arguments) {
    return ProbeRunner::run(ProbeRunner::probePath() + " " + arguments + " 2>/dev/null");
}

// Builds the path of a file among the PDF fixtures in the source tree.
std::string fixture(const std::string& name) { return std::string(QUORLAT_SOURCE_DIR) + "/tests/fixtures/pdf/" + name; }

TEST(ProbeCommands, PDFLinesAndPaperTextOfAFile) {
    TestSupport::TempFolder dir("quorlat-pdf");
    TestPDF::Document doc;
    std::string content;
    // Twelve lines of 61 characters each, 12 points apart from y 700 down to 568, give 732
    // characters on one page and clear the text-layer test.
    for (int i = 0; i < 12; ++i)
        content += TestPDF::text(72, 700 - 12 * i, "Words of a sentence that runs on over every line of this page");
    doc.pages.push_back(TestPDF::Page{content});
    doc.title = "Probe Title";
    TestPDF::save(dir / "probe.pdf", TestPDF::write(doc));

    // --runs asks for font runs, which the first line is then expected to carry.
    Result lines = probe("pdf-lines '" + (dir / "probe.pdf").string() + "' --runs");
    ASSERT_EQ(lines.status, 0);
    PDFLines v = PDFLines::fromJSONData(lines.out);
    EXPECT_EQ(v.pageCount, 1);
    EXPECT_EQ(v.title, "Probe Title");
    ASSERT_EQ(v.pages.size(), 1u);
    EXPECT_EQ(v.pages[0].lines.size(), 12u);
    EXPECT_TRUE(v.pages[0].lines[0].runs);

    // Without --lines the argument is a PDF, and its twelve evenly spaced lines are expected to
    // form one paragraph.
    Result text = probe("paper-text '" + (dir / "probe.pdf").string() + "'");
    ASSERT_EQ(text.status, 0);
    PaperText t = QuorlatSupport::fromJSON<PaperText>(QuorlatSupport::parseJson(text.out));
    EXPECT_EQ(t.source, PaperText::Source::pdfkit);
    ASSERT_EQ(t.paragraphs.size(), 1u);
    // The raw JSON must also spell the source as the string pdfkit, not only decode to the right
    // value.
    EXPECT_EQ(QuorlatSupport::parseJson(text.out)["source"], "pdfkit");
}

TEST(ProbeCommands, PaperTextOfALinesFixtureAndOfUnreadableFiles) {
    // Read from the same fixture, the result has the 13 paragraphs that the in-process small-paper
    // test lists.
    Result fromLines = probe("paper-text --lines '" + fixture("mini-paper.lines.json") + "'");
    ASSERT_EQ(fromLines.status, 0);
    EXPECT_EQ(QuorlatSupport::fromJSON<PaperText>(QuorlatSupport::parseJson(fromLines.out)).paragraphs.size(), 13u);

    TestSupport::TempFolder dir("quorlat-pdf");
    // A plain text file named .pdf cannot be opened as a PDF.
    TestPDF::save(dir / "notes.pdf", "plain text\n");
    Result notPDF = probe("paper-text '" + (dir / "notes.pdf").string() + "'");
    ASSERT_EQ(notPDF.status, 0) << "an unreadable paper is a result, not a failure";
    QuorlatSupport::Json j = QuorlatSupport::parseJson(notPDF.out);
    EXPECT_EQ(j["unreadable"], "cannot_open");
    EXPECT_EQ(j["pageCount"], 0);
    Result notPDFLines = probe("pdf-lines '" + (dir / "notes.pdf").string() + "'");
    EXPECT_EQ(QuorlatSupport::parseJson(notPDFLines.out)["unreadable"], "cannot_open");

    // Exit code 2 is expected for a missing path or a page limit that is not a whole number, and 1
    // for a lines file that fails to parse.
    EXPECT_EQ(probe("paper-text").status, 2);
    EXPECT_EQ(probe("pdf-lines a.pdf --max-pages 1.5").status, 2);
    EXPECT_EQ(probe("paper-text --lines '" + (dir / "notes.pdf").string() + "'").status, 1)
        << "a lines file that is not JSON fails with the JSON error";
}

}  // namespace

namespace {

// Strings of a line of JSON output, for the check-rules lines.
std::vector<QuorlatSupport::Json> jsonLines(const std::string& out) {
    // Parses each newline-separated line as its own JSON value; empty lines are skipped and a last
    // line without a newline is still read.
    std::vector<QuorlatSupport::Json> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        if (end > start) lines.push_back(QuorlatSupport::parseJson(out.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

}  // namespace

// A LaTeX manuscript against a folder of PDFs: the cited paper is found by
// its key and ranked; a key missing from the bibliography stays unknown.
TEST(ProbeCommands, CheckRulesAgainstAFolderOfPDFs) {
    TestSupport::TempFolder dir("quorlat-pdf");
    std::filesystem::create_directories(dir / "papers");
    TestPDF::Document doc;
    std::string content;
    // Six lines on one page, the first matching the manuscript's first claim almost word for word.
    const char* lines[] = {
        "Batch normalization reduced the training time by 40 percent",
        "across all of the image classification models that we tested",
        "in our experiments on the standard benchmark data sets, and the",
        "accuracy of every model stayed the same or improved slightly.",
        "We describe the normalization layer and its running statistics",
        "in the next section together with the settings of each run.",
    };
    for (int i = 0; i < 6; ++i) content += TestPDF::text(72, 700 - 12 * i, lines[i]);
    doc.pages.push_back(TestPDF::Page{content});
    TestPDF::save(dir / "papers/smith.pdf", TestPDF::write(doc));
    // Only smith is in the bibliography, so the ghost citation has no entry to look up.
    TestPDF::save(dir / "refs.bib", "@article{smith, title={Batch Normalization in Practice}, year={2020}}\n");
    TestPDF::save(dir / "paper.tex",
                  "Batch normalization reduced training time by 40 percent \\cite{smith}.\n"
                  "Dropout was never tested on these models \\cite{ghost}.\n");

    Result out = probe("check-rules '" + (dir / "paper.tex").string() + "' --papers '" + (dir / "papers").string() +
                       "' --bib '" + (dir / "refs.bib").string() + "'");
    ASSERT_EQ(out.status, 0);
    // One JSON line per citation, in the manuscript's order: smith first, then ghost.
    auto results = jsonLines(out.out);
    ASSERT_EQ(results.size(), 2u) << out.out;
    EXPECT_FALSE(results[0]["candidates"].empty()) << out.out;
    EXPECT_NE(results[0]["judgment"]["verdict"], "unverifiable") << out.out;
    EXPECT_EQ(results[1]["judgment"]["verdict"], "unverifiable");
    EXPECT_EQ(results[1]["judgment"]["issues"], QuorlatSupport::parseJson(R"(["unknown_key"])"));
    // Without --papers and --bib the command is expected to exit with 2.
    EXPECT_EQ(probe("check-rules '" + (dir / "paper.tex").string() + "'").status, 2);
}
