// Which PDF of a papers folder `quorlat-probe check` takes for each cited
// work, on this machine's real documents (R's zoo vignettes, copied at test
// time) and on a short extract: a PDF serves as a cited paper only as that
// paper itself, never as the manuscript being checked or as a paper that
// mentions the cited one in its abstract or its reference list; and the
// report names the file of every matched key.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/CheckCore/PDFLines/TestPDF.h"
#include "tests/Support/Files.h"
#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using ProbeRunner::quote;

namespace {

// The zoo package's vignettes: zoo.pdf (the package's paper, a revised
// version of its Journal of Statistical Software article) and
// zoo-design.pdf (two pages of design notes that cite that article, its
// DOI and RUnit in a reference list on their second page).
const fs::path zooDoc = "/usr/lib/R/site-library/zoo/doc";
const fs::path report = fs::path(QUORLAT_SOURCE_DIR) / "scripts/run-report.py";

std::string probe() { return quote(fs::absolute(ProbeRunner::probePath()).string()); }

// A LaTeX manuscript of one cited sentence with its bibliography.
void latexManuscript(const fs::path& folder, const std::string& bibEntry) {
    fs::create_directories(folder);
    TestSupport::writeFile(folder / "main.tex",
                           "\\documentclass{article}\n\\begin{document}\n"
                           "The zoo package works with any ordered index class having the prescribed methods "
                           "\\cite{zeileis2005}.\n\\bibliography{refs}\n\\end{document}\n");
    TestSupport::writeFile(folder / "refs.bib", bibEntry);
}

const std::string zooArticle = R"(@article{zeileis2005,
  author = {Achim Zeileis and Gabor Grothendieck},
  title = {zoo: S3 Infrastructure for Regular and Irregular Time Series},
  journal = {Journal of Statistical Software}, volume = {14}, number = {6}, pages = {1--27}, year = {2005},
  doi = {10.18637/jss.v014.i06}}
)";
const std::string zooArticleWithoutDOI = R"(@article{zeileis2005,
  author = {Achim Zeileis and Gabor Grothendieck},
  title = {zoo: S3 Infrastructure for Regular and Irregular Time Series},
  journal = {Journal of Statistical Software}, year = {2005}}
)";
const std::string zooVignette = R"(@article{zeileis2005,
  author = {Achim Zeileis and Gabor Grothendieck},
  title = {zoo: An S3 Class and Methods for Indexed Totally Ordered Observations},
  journal = {Journal of Statistical Software}, year = {2005}}
)";

// Lays out, under a work folder, a LaTeX manuscript citing `bibEntry` and
// a papers folder holding both of zoo's PDFs; gives the arguments of check.
std::function<std::string(const fs::path&)> citingBesideTheZooPapers(const std::string& bibEntry) {
    return [bibEntry](const fs::path& work) {
        latexManuscript(work / "project", bibEntry);
        fs::create_directories(work / "papers");
        fs::copy_file(zooDoc / "zoo-design.pdf", work / "papers/zoo-design.pdf");
        fs::copy_file(zooDoc / "zoo.pdf", work / "papers/zoo.pdf");
        return std::string("project/main.tex --papers papers");
    };
}

// A paper whose abstract names a follow-up of its author's by title and
// DOI (a short extract: title block, abstract, first lines of the body),
// and a manuscript that cites both.
void followUpProject(const fs::path& work) {
    fs::create_directories(work / "papers");
    TestPDF::Document paper;
    std::string page = TestPDF::text(72, 720, "Sediment Transport in Braided Gravel Streams", 16) +
                       TestPDF::text(72, 696, "P. J. Ashworth") + TestPDF::text(72, 670, "Abstract") +
                       TestPDF::text(72, 656, "Bedload in braided gravel streams moves in pulses that follow the") +
                       TestPDF::text(72, 644, "migration of bars. A follow-up paper on braided streams revisited") +
                       TestPDF::text(72, 632, "in a warming climate is available in Ashworth (2021),") +
                       TestPDF::text(72, 620, "doi:10.5555/braided.2021.") + TestPDF::text(72, 596, "1 Introduction") +
                       TestPDF::text(72, 582, "Gravel bars migrate downstream during floods and store sediment.");
    paper.pages = {TestPDF::Page(page)};
    TestPDF::save(work / "papers" / "ashworth2019.pdf", TestPDF::write(paper));
    fs::create_directories(work / "project");
    TestSupport::writeFile(work / "project" / "main.tex",
                           "\\documentclass{article}\n\\begin{document}\n"
                           "Bedload in braided gravel streams moves in pulses \\cite{sediment}.\n\n"
                           "Warming shortens the life of braided bars by half \\cite{revisited}.\n"
                           "\\bibliography{refs}\n\\end{document}\n");
    TestSupport::writeFile(work / "project" / "refs.bib", R"(@article{sediment,
  author = {Ashworth, Philip J.}, title = {Sediment transport in braided gravel streams}, year = {2019}}
@article{revisited,
  author = {Ashworth, Philip J.}, title = {Braided streams revisited in a warming climate}, year = {2021},
  doi = {10.5555/braided.2021}}
)");
}

// The key the PDF manuscript reader gives the entry of the zoo article.
std::string zooArticleKey(const fs::path& manuscript) {
    const auto out = ProbeRunner::run(probe() + " manuscript " + quote(manuscript.string()));
    EXPECT_EQ(out.status, 0);
    for (const auto& item : nlohmann::json::parse(out.out).value("references", nlohmann::json::array()))
        if (item.value("raw", "").find("S3 Infrastructure") != std::string::npos) return item.value("key", "");
    ADD_FAILURE() << "the reference list names no zoo article";
    return "";
}

struct Checked {
    std::map<std::string, std::string> matched;  // cited key -> file name
    std::vector<nlohmann::json> results;
    std::string events;
};

Checked check(const fs::path& work, const std::string& arguments) {
    const auto out = ProbeRunner::runCapturingErrors(
        "cd " + quote(work.string()) + " && " + probe() + " check " + arguments, work / "run");
    EXPECT_EQ(out.status, 0) << out.err;
    Checked run;
    run.events = out.out;
    for (const auto& event : ProbeRunner::jsonLines(out.out)) {
        if (event["event"] == "started")
            for (const auto& [key, file] : event["inputs"]["matchedPapers"].items())
                run.matched[key] = fs::path(file.get<std::string>()).filename().string();
        if (event["event"] == "ruled") run.results.push_back(event["result"]);
    }
    return run;
}

bool cites(const nlohmann::json& result, const std::string& key) {
    for (const auto& work : result["claim"]["works"])
        if (work.value("key", "") == key) return true;
    return false;
}

bool unverifiableWithoutPDF(const nlohmann::json& result) {
    return result["judgment"]["verdict"] == "unverifiable" &&
           result["judgment"]["issues"] == nlohmann::json::array({"no_pdf"});
}

}  // namespace

// On a papers folder holding the manuscript's own PDF, a paper that cites
// another and that other paper, every key gets its own paper or none, and
// no sentence is judged against its own manuscript.
TEST(ProbePaperMatching, EveryCitedWorkGetsItsOwnPaperOrNone) {
    if (!fs::exists(zooDoc / "zoo-design.pdf") || !fs::exists(zooDoc / "zoo.pdf"))
        GTEST_SKIP() << "r-cran-zoo is not installed";
    struct Case {
        const char* what;
        // Lays out the files under the work folder; gives the arguments of check.
        std::function<std::string(const fs::path&)> setUp;
        std::map<std::string, std::string> matched;
    };
    const Case cases[] = {
        {"a PDF manuscript beside a copy of itself and the zoo paper",
         [](const fs::path& work) {
             fs::create_directories(work / "project");
             fs::create_directories(work / "papers");
             fs::copy_file(zooDoc / "zoo-design.pdf", work / "project/zoo-design.pdf");
             fs::copy_file(zooDoc / "zoo-design.pdf", work / "papers/draft.pdf");
             fs::copy_file(zooDoc / "zoo.pdf", work / "papers/zoo.pdf");
             return "project/zoo-design.pdf --papers papers";
         },
         {}},
        {"a PDF manuscript in its own papers folder",
         [](const fs::path& work) {
             fs::create_directories(work / "project");
             fs::copy_file(zooDoc / "zoo-design.pdf", work / "project/zoo-design.pdf");
             fs::copy_file(zooDoc / "zoo.pdf", work / "project/zoo.pdf");
             return "project/zoo-design.pdf --papers project --papers project/zoo-design.pdf";
         },
         {}},
        {"the zoo article cited with its DOI, beside a note that cites it", citingBesideTheZooPapers(zooArticle), {}},
        {"the zoo article cited by its title alone", citingBesideTheZooPapers(zooArticleWithoutDOI), {}},
        {"the zoo paper cited by the title it bears",
         citingBesideTheZooPapers(zooVignette),
         {{"zeileis2005", "zoo.pdf"}}},
        {"a paper whose abstract names its follow-up",
         [](const fs::path& work) {
             followUpProject(work);
             return "project/main.tex --papers papers";
         },
         {{"sediment", "ashworth2019.pdf"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::TempFolder work("quorlat-matching");
        const Checked run = check(work.path(), c.setUp(work.path()));
        EXPECT_EQ(run.matched, c.matched) << run.events;
        ASSERT_FALSE(run.results.empty());
        for (const auto& result : run.results) {
            SCOPED_TRACE(result["claim"]["text"].get<std::string>());
            bool hasPaper = false;
            for (const auto& [key, file] : c.matched) hasPaper = hasPaper || cites(result, key);
            if (hasPaper) {
                EXPECT_NE(result["judgment"]["verdict"], "unverifiable");
            } else {
                EXPECT_TRUE(unverifiableWithoutPDF(result)) << result["judgment"];
            }
        }
    }
}

// A PDF manuscript's cited works carry the keys its reader gave them: the
// run names the PDF matched to such a key, and the report shows it beside
// the key, and says so of a key without one.
TEST(ProbePaperMatching, TheReportNamesThePDFOfEveryMatchedKey) {
    if (!fs::exists(zooDoc / "zoo-design.pdf") || !fs::exists(zooDoc / "zoo.pdf"))
        GTEST_SKIP() << "r-cran-zoo is not installed";
    TestSupport::TempFolder work("quorlat-matching");
    fs::create_directories(work / "project");
    fs::create_directories(work / "papers");
    fs::copy_file(zooDoc / "zoo-design.pdf", work / "project/zoo-design.pdf");
    const std::string key = zooArticleKey(work / "project/zoo-design.pdf");
    ASSERT_FALSE(key.empty());
    fs::copy_file(zooDoc / "zoo.pdf", work / "papers" / (key + ".pdf"));

    const Checked run = check(work.path(), "project/zoo-design.pdf --papers papers");
    EXPECT_EQ(run.matched, (std::map<std::string, std::string>{{key, key + ".pdf"}})) << run.events;
    std::set<std::string> keys;
    for (const auto& result : run.results)
        for (const auto& cited : result["claim"]["works"]) keys.insert(cited.value("key", ""));
    ASSERT_EQ(keys.count(key), 1u);
    ASSERT_GE(keys.size(), 2u) << "the notes cite RUnit too";

    const auto shown = ProbeRunner::runCapturingErrors("cd " + quote(work.path().string()) + " && " + probe() +
                                                           " check project/zoo-design.pdf --papers papers | python3 " +
                                                           quote(report.string()),
                                                       work / "report");
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find(key + ": " + key + ".pdf"), std::string::npos) << shown.out;
    for (const std::string& other : keys)
        if (other != key) {
            EXPECT_NE(shown.out.find(other + ": no PDF"), std::string::npos) << shown.out;
        }
}
