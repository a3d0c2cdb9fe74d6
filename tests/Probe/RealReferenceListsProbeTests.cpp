// Reference lists of real documents of this machine, read through the probe
// as the command line reads them, on copies made at test time: entries of
// one title that are different works (volumes, editions, yearly reports, an
// article and its retraction), references printed family name first with
// initials, and a bibliography the manuscript names outside its folder.
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/Support/Files.h"
#include "tests/Support/Gunzip.h"
#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using ProbeRunner::quote;
using TestSupport::copyUnpacked;

namespace {

const fs::path texliveBibtex = "/usr/share/doc/texlive-doc/bibtex";
const fs::path zooDoc = "/usr/lib/R/site-library/zoo/doc";
const fs::path parallelDoc = "/usr/lib/R/library/parallel/doc";
const fs::path runReport = fs::path(QUORLAT_SOURCE_DIR) / "scripts/run-report.py";

// Absolute, because one case changes into another folder before running the probe, where a
// relative path would no longer lead to it.
std::string probe() { return quote(fs::absolute(ProbeRunner::probePath()).string()); }

// The duplicate groups of a bibliography, each as the set of its keys.
std::vector<std::set<std::string>> duplicateGroups(const fs::path& bib) {
    // Standard error is not redirected, so r.out holds only what the probe writes to standard
    // output.
    const auto r = ProbeRunner::run(probe() + " local-checks --bib " + quote(bib.string()));
    // A failed status is recorded but not returned early, so the parse still runs, and
    // nlohmann::json::parse throws if the output is not JSON.
    EXPECT_EQ(r.status, 0) << r.out;
    const nlohmann::json out = nlohmann::json::parse(r.out);
    std::vector<std::set<std::string>> groups;
    // Each finding's keys become a set, so their order within a group does not matter.
    for (const auto& finding : out["duplicates"]) groups.push_back(finding["keys"].get<std::set<std::string>>());
    return groups;
}

// Whether some group holds two of the keys.
bool joinsAny(const std::vector<std::set<std::string>>& groups, const std::vector<std::string>& keys) {
    // With group {a, b, c}, the keys {a, b} give held 2 and true, while {a, x} give 1; keys spread
    // over different groups, one each, never count.
    for (const auto& group : groups) {
        std::size_t held = 0;
        for (const std::string& key : keys) held += group.count(key);
        if (held >= 2) return true;
    }
    return false;
}

// The first-author guess of every item of a PDF's reference list, by the
// item's text.
std::vector<std::pair<std::string, std::string>> firstAuthors(const fs::path& pdf, const fs::path& scratch) {
    // Two probe runs: "references" splits the PDF's list into items, then their raw texts, one per
    // line, go to "rawref" on standard input.
    const auto split = ProbeRunner::run(probe() + " references " + quote(pdf.string()));
    EXPECT_EQ(split.status, 0);
    std::string texts;
    std::vector<std::string> raws;
    const nlohmann::json list = nlohmann::json::parse(split.out);
    for (const auto& item : list["items"]) {
        raws.push_back(item["raw"].get<std::string>());
        texts += raws.back() + "\n";
    }
    // Each raw text ends with a newline; the size check below flags any mismatch between items and
    // printed lines.
    TestSupport::writeFile(scratch, texts);
    const auto parsed = ProbeRunner::run(probe() + " rawref < " + quote(scratch.string()));
    EXPECT_EQ(parsed.status, 0);
    const auto lines = ProbeRunner::lines(parsed.out);
    EXPECT_EQ(lines.size(), raws.size());
    std::vector<std::pair<std::string, std::string>> out;
    // Bounded by both sizes, so a mismatch never indexes past either list; pairs follow the order
    // of the items, and a missing guess gives an empty string.
    for (std::size_t i = 0; i < lines.size() && i < raws.size(); ++i)
        out.emplace_back(raws[i], nlohmann::json::parse(lines[i]).value("firstAuthorGuess", ""));
    return out;
}

// One installed document: needs are checked before check runs, and check gets a fresh temporary
// folder to copy into.
struct Case {
    const char* document;
    std::vector<fs::path> needs;  // files that must be installed
    std::function<void(const fs::path& folder)> check;
};

}  // namespace

TEST(ProbeRealReferenceLists, DocumentsOfThisMachine) {
    const std::vector<Case> cases = {
        {"econ-bst's example bibliography: three volumes of one handbook",
         {texliveBibtex / "econ-bst/econ-example.bib.gz"},
         [](const fs::path& folder) {
             const auto groups = duplicateGroups(copyUnpacked(texliveBibtex / "econ-bst/econ-example.bib.gz", folder));
             // The three volumes share one title but must not end up in any shared duplicate
             // group.
             EXPECT_FALSE(joinsAny(groups, {"jones84:_handb_inter_econom", "jones85:_handb_inter_econom",
                                            "jones97:_handb_inter_econom"}));
         }},
        {"apacite's examples: the APA manual's 3rd, 5th and 6th editions",
         {texliveBibtex / "apacite/apa5ex.bib.gz"},
         [](const fs::path& folder) {
             const auto groups = duplicateGroups(copyUnpacked(texliveBibtex / "apacite/apa5ex.bib.gz", folder));
             EXPECT_FALSE(joinsAny(groups, {"APAManual3", "APAManual5", "APAManual6"}));
             // One article entered twice, once with its web address.
             EXPECT_TRUE(joinsAny(groups, {"ex71-1", "ex71-2"}));
         }},
        {"economic's AER example: the World Development Reports of 1989 and 1990",
         {texliveBibtex / "economic/aer-cje-ex.bib.gz"},
         [](const fs::path& folder) {
             EXPECT_FALSE(joinsAny(duplicateGroups(copyUnpacked(texliveBibtex / "economic/aer-cje-ex.bib.gz", folder)),
                                   {"WDR-89", "WDR-90"}));
         }},
        {"vancouver's example: an article and its retraction notice",
         {texliveBibtex / "vancouver/vancouver.bib.gz"},
         [](const fs::path& folder) {
             EXPECT_FALSE(joinsAny(duplicateGroups(copyUnpacked(texliveBibtex / "vancouver/vancouver.bib.gz", folder)),
                                   {"feifel.moutier.ea:safety", "feifel.moutier.ea:safety*1"}));
         }},
        {"zoo's vignette: references in R's style, family name and initials",
         {zooDoc / "zoo.pdf"},
         [](const fs::path& folder) {
             const auto guesses = firstAuthors(copyUnpacked(zooDoc / "zoo.pdf", folder), folder / "raw.txt");
             // The positions below rely on the order of the PDF's list of twelve items.
             ASSERT_EQ(guesses.size(), 12u);
             // A guess of one character would be a lone initial rather than a family name.
             for (const auto& [raw, guess] : guesses) EXPECT_GT(guess.size(), 1u) << raw;
             EXPECT_EQ(guesses[1].second, "kleiber");  // Kleiber C, Zeileis A (2008)
             EXPECT_EQ(guesses[9].second, "zeileis");  // Zeileis A, Grothendieck G (2005)
         }},
        {"parallel's vignette: family names with several initials",
         {parallelDoc / "parallel.pdf"},
         [](const fs::path& folder) {
             for (const auto& [raw, guess] :
                  firstAuthors(copyUnpacked(parallelDoc / "parallel.pdf", folder), folder / "raw.txt"))
                 EXPECT_GT(guess.size(), 1u) << raw;
         }},
        {"econ-bst's customization examples: \\bibliography{../econ-example}",
         {texliveBibtex / "econ-bst/econ-example.bib.gz", texliveBibtex / "econ-bst/customization/econ-a.tex",
          texliveBibtex / "econ-bst/customization/cited-part.tex"},
         [](const fs::path& folder) {
             // The bibliography sits at the folder's root and both .tex files in "customization",
             // so the manuscript's ../econ-example points outside its own folder.
             copyUnpacked(texliveBibtex / "econ-bst/econ-example.bib.gz", folder);
             copyUnpacked(texliveBibtex / "econ-bst/customization/cited-part.tex", folder / "customization");
             const fs::path manuscript =
                 copyUnpacked(texliveBibtex / "econ-bst/customization/econ-a.tex", folder / "customization");
             // The probe runs from the manuscript's folder with a relative name and writes
             // events.json there; the report script runs only if check succeeded, reading those
             // events.
             const auto outcome = ProbeRunner::runCapturingErrors(
                 "cd " + quote(manuscript.parent_path().string()) + " && " + probe() +
                     " check econ-a.tex > events.json && python3 " + quote(runReport.string()) + " < events.json",
                 folder / "run");
             ASSERT_EQ(outcome.status, 0) << outcome.err;
             const auto lines = ProbeRunner::lines(outcome.out);
             const std::string told =
                 "Reference list: none (econ-a.tex names ../econ-example, which lies outside the manuscript's "
                 "folder and was not read: give it with --bib)";
             // The exact sentence must be one whole line of the report.
             EXPECT_NE(std::find(lines.begin(), lines.end(), told), lines.end()) << outcome.out;
             // As the application opens it.
             const auto opened = ProbeRunner::run(probe() + " open " + quote(manuscript.string()));
             ASSERT_EQ(opened.status, 0);
             // The open subcommand reports the name as the manuscript writes it, not a resolved
             // path.
             EXPECT_EQ(nlohmann::json::parse(opened.out)["loaded"]["outsideBibliography"],
                       nlohmann::json({"../econ-example"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        bool installed = true;
        for (const fs::path& file : c.needs) installed = installed && fs::exists(file);
        if (!installed) {
            // Treated as a failure rather than a skip; the loop then goes on with the next case.
            ADD_FAILURE() << c.document << " is not installed (scripts/install-deps --test)";
            continue;
        }
        const TestSupport::TempFolder folder("quorlat-real-lists");
        // Each case gets its own folder, so copies made by one case never meet another's.
        c.check(folder.path());
    }
}
