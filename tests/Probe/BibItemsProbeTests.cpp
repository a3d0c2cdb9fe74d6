/*
 * These tests run the probe's bib-items and local-checks commands on .bib files written into a
 * temporary folder and check the JSON printed to stdout. Folder writes each file and returns its
 * quoted path, ready to splice into the shell command that run executes.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using ProbeRunner::quote;
using ProbeRunner::run;

namespace {

struct Folder : TestSupport::TempFolder {
    Folder() : TempFolder("quorlat-bibitems") {}
    std::string write(const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before any probe reads it.
        std::ofstream(path() / name) << text;
        return quote((path() / name).string());
    }
};

}  // namespace

// Macros of an earlier file serve the later ones, and every entry becomes an
// item.
TEST(ProbeBibItems, ReadsFilesInOrderAsOneBibliography) {
    Folder f;
    const auto abbreviations = f.write("abbrv.bib", "@string{jcp = \"J. Comput. Phys.\"}\n");
    const auto entries = f.write("refs.bib",
                                 "@article{a, title={Fast Solvers}, author={Smith, Jane and Doe, John}, "
                                 "journal=jcp, year=2020, doi={10.1000/ABC}}\n"
                                 "@misc{b, title={Notes}}\n");
    // The abbreviations file comes first so that jcp is defined by the time refs.bib uses it.
    auto out = run(quote(ProbeRunner::probePath()) + " bib-items " + abbreviations + " " + entries);
    ASSERT_EQ(out.status, 0);
    auto items = nlohmann::json::parse(out.out);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["key"], "a");
    EXPECT_EQ(items[0]["journal"], "J. Comput. Phys.");
    // The author field is split at "and" into one string per person.
    EXPECT_EQ(items[0]["authors"], nlohmann::json::parse(R"(["Smith, Jane", "Doe, John"])"));
    EXPECT_EQ(items[1]["key"], "b");
}

TEST(ProbeLocalChecks, DuplicatesAndKeyMismatches) {
    Folder f;
    // "one" and "two" differ in DOI only by case (x vs X), so the single expected duplicate shows
    // that DOIs are compared without regard to case.
    const auto bib =
        f.write("refs.bib",
                "@article{one, title={Same Work}, author={Smith, Jane}, doi={10.1000/x}, year=2020}\n"
                "@article{two, title={Same Work Again}, author={Smith, Jane}, doi={10.1000/X}, year=2020}\n"
                "@book{three, title={Other}, author={Roe, R.}, year=1999}\n");
    const std::string probe = quote(ProbeRunner::probePath());
    struct Case {
        std::string arguments;
        nlohmann::json undefined;
        nlohmann::json unused;
    } cases[] = {
        {"", nlohmann::json::array(), nlohmann::json::array()},  // nothing cited: no key checks
        {" --cited one,zeta,two", {"zeta"}, {"three"}},
    };
    for (const auto& c : cases) {
        auto out = run(probe + " local-checks --bib " + bib + c.arguments);
        ASSERT_EQ(out.status, 0) << c.arguments;
        auto result = nlohmann::json::parse(out.out);
        // Duplicate detection does not depend on the citation arguments, so both cases expect the
        // same pair.
        ASSERT_EQ(result["duplicates"].size(), 1u) << out.out;
        EXPECT_EQ(result["duplicates"][0]["keys"], nlohmann::json::parse(R"(["one", "two"])"));
        EXPECT_EQ(result["undefined"], c.undefined) << c.arguments;
        EXPECT_EQ(result["unused"], c.unused) << c.arguments;
    }
    // The keys cited here are one and missing, so missing is undefined and two and three are
    // unused, listed in sorted order.
    const auto manuscript = f.write("paper.tex", "Solvers are fast \\cite{one,missing}.\n");
    auto out = run(probe + " local-checks --bib " + bib + " --manuscript " + manuscript);
    auto result = nlohmann::json::parse(out.out);
    EXPECT_EQ(result["undefined"], nlohmann::json::parse(R"(["missing"])"));
    EXPECT_EQ(result["unused"], nlohmann::json::parse(R"(["three", "two"])"));
    // Without --bib the probe exits with status 2; stderr is discarded so the usage text does not
    // clutter the test output.
    EXPECT_EQ(run(probe + " local-checks --cited a 2>/dev/null").status, 2);
}
