// Real documents read through the probe as a reader of the printed page
// reads them: Debian's own files copied at test time (BibTeX's
// documentation bibliography, an economics style guide as a PDF) and short
// extracts of Markdown files (Node.js documentation, pandoc's output) where
// a few lines show what was misread.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "QuorlatSupport/Json.h"
#include "tests/Support/Files.h"
#include "tests/Support/Gunzip.h"
#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using QuorlatSupport::Json;

namespace {

const fs::path extracts = fs::path(QUORLAT_SOURCE_DIR) / "tests/fixtures/readers/as-written";
const fs::path bibtexDocs = "/usr/share/doc/texlive-doc/bibtex";

// One document to read: its description labels the trace, its files are copied before the run, and
// check receives the parsed output.
struct Case {
    const char* what;
    std::vector<fs::path> files;  // copied into one folder; the first is the probe's input
    std::string command;          // the subcommand and its options ("%0": the first file's copy)
    std::function<void(const Json&)> check;
};

// Every claim of a manuscript as "line or page: text [keys]".
std::vector<std::string> claims(const Json& manuscript) {
    std::vector<std::string> out;
    for (const auto& claim : manuscript.at("claims")) {
        std::string keys;
        // Keys are joined with commas and no space, in the order of the claim's works.
        for (const auto& work : claim.at("works")) keys += (keys.empty() ? "" : ",") + work.at("key").get<std::string>();
        const auto& location = claim.at("location");
        // A line number is used when present, else the page (as for PDF input); at() throws if the
        // location has neither.
        const Json& number = location.contains("line") ? location.at("line") : location.at("page");
        out.push_back(std::to_string(number.get<int>()) + ": " + claim.at("text").get<std::string>() + " [" + keys +
                      "]");
    }
    return out;
}

std::string titleOf(const Json& references, const std::string& key) {
    for (const auto& r : references)
        if (r.at("key") == key) return r.value("title", "");
    return "(no entry " + key + ")";
}

TEST(ReadAsWrittenProbe, RealDocumentsReadAsPrinted) {
    const std::vector<Case> cases = {
        {"an entry written \"@\", a line break and \"MaNuAl (scribe,\" is read, so its key is defined",
         {bibtexDocs / "base/btxhak.tex.gz", bibtexDocs / "base/btxdoc.bib"},
         "local-checks --manuscript %0 --bib %1",
         [](const Json& out) {
             EXPECT_EQ(out.at("undefined"), Json::array());
             // These keys of the bibliography are expected to be reported as never cited.
             EXPECT_EQ(out.at("unused"), Json::parse(R"(["btxhak", "chicago", "fake-database-key"])"));
         }},
        {"the TeX logos in titles print their names",
         {bibtexDocs / "base/btxdoc.bib"},
         "bib",
         [](const Json& out) {
             EXPECT_EQ(titleOf(out, "texbook"), "The TeXbook");
             EXPECT_EQ(titleOf(out, "btxdoc"), "BibTeXing");
             EXPECT_EQ(titleOf(out, "btxhak"), "Designing BibTeX Styles");
             EXPECT_EQ(titleOf(out, "latex"), "LaTeX: A Document Preparation System");
             EXPECT_EQ(titleOf(out, "scribe"), "Scribe Document Production System User Manual");
         }},
        {"a glyph without a character gives no U+FFFD in a PDF's claims and references",
         {bibtexDocs / "econ-bst/econ-example.pdf"},
         "manuscript",
         [](const Json& out) {
             const std::string text = out.dump();
             // The UTF-8 bytes of U+FFFD, searched for anywhere in the dumped output.
             EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos);
             EXPECT_NE(text.find("Ray R Robson (2018)"), std::string::npos);
         }},
        {"code spans, web addresses and link definitions never cite; bare mentions do",
         {extracts / "nodejs-offboarding.md"},
         "manuscript",
         [](const Json& out) {
             // Only the line with a bare mention yields a claim; the full output is printed if it
             // differs.
             EXPECT_EQ(claims(out), (std::vector<std::string>{
                                        "12: For example, if someone is removed from the cited work, they should "
                                        "also be removed from the Build WG README.md file in the repository. "
                                        "[nodejs/build]"}))
                 << out.dump();
         }},
        {"link markup reads as the link's text",
         {extracts / "nodejs-lines.md"},
         "manuscript",
         [](const Json& out) {
             EXPECT_EQ(claims(out),
                       (std::vector<std::string>{
                           "3: [0db0e53753] - doc: add the cited work and the cited work to release team (Rod Vagg) "
                           "#2455 [jasnell,sam-github]",
                           "4: Juan José Arboleda the cited work #32906 [juanarbol]",
                           "6: Packages such as https://npm.im/@c and obj[@@d] are no citations, unlike the cited "
                           "work. [ruyadorno,a]"}))
                 << out.dump();
         }},
        {"pandoc's displayed mathematics on a line with text, and a footnote",
         {extracts / "pandoc-display.md"},
         "manuscript",
         [](const Json& out) {
             // Displayed mathematics and the footnote must be read without any warning.
             EXPECT_EQ(out.at("warnings"), Json::array());
             EXPECT_EQ(claims(out),
                       (std::vector<std::string>{
                           "1: Prior work found that the energy of a body at rest is [knuth84]",
                           "2: This result was confirmed by, who computed where a is the acceleration. "
                           "[lamport86,texbook]",
                           "4: It ends here. [strunk]", "6: Which cites. [btxdoc]"}))
                 << out.dump();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool present = true;
        // Every listed file must exist; a missing one stops the checks that follow.
        for (const fs::path& file : c.files) present = present && fs::exists(file);
        if (!present) {
            // A missing system document counts as a failure rather than a skip, and the remaining
            // cases still run.
            ADD_FAILURE() << "missing " << c.files.front() << " (scripts/install-deps --test installs it)";
            continue;
        }
        // Copies: a check may write beside its input, and the documents are the system's.
        const TestSupport::TempFolder folder("quorlat-as-written");
        std::vector<std::string> copies;
        // Debian keeps larger documents compressed: the copy is the document itself.
        for (const fs::path& file : c.files)
            copies.push_back(ProbeRunner::quote(TestSupport::copyUnpacked(file, folder.path()).string()));
        // "%0", "%1": the copies of the files; without them the first file ends the command.
        std::string command = c.command;
        // Each placeholder is two characters, "%" and one digit, so this holds for up to ten
        // files; every occurrence of a placeholder is replaced.
        for (std::size_t k = 0; k < copies.size(); ++k)
            for (std::size_t at; (at = command.find("%" + std::to_string(k))) != std::string::npos;)
                command.replace(at, 2, copies[k]);
        // With no placeholder in it, the command is unchanged and the first copy is appended as
        // its last argument, so "bib" becomes "bib '<folder>/btxdoc.bib'".
        if (command == c.command) command += " " + copies.front();
        // Standard error is merged into the output, so any text written there reaches the JSON
        // parse, and the status message shows all of it.
        auto r = ProbeRunner::run(ProbeRunner::quote(ProbeRunner::probePath()) + " " + command + " 2>&1");
        ASSERT_EQ(r.status, 0) << r.out;
        c.check(QuorlatSupport::parseJson(r.out));
    }
}

}  // namespace
