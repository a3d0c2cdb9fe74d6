#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/Support/FakeServices.h"
#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using ProbeRunner::quote;
using ProbeRunner::run;

namespace {

struct Folder : TestSupport::TempFolder {
    Folder() : TempFolder("quorlat-health") {}
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(path() / name) << text;
        return quote((path() / name).string());
    }
};

const char* bib =
    "@article{found, title={Cold fusion in a teacup}, author={Smith, Ann}, year=2015, doi={10.5555/retracted.2015.7}}\n"
    "@article{lost, title={A paper nobody has ever seen}, author={Doe, John}, year=2001, doi={10.5555/lost.1}}\n";

}  // namespace

TEST(ProbeHealth, OfflinePrintsTheReportWithoutRequests) {
    Folder f;
    const auto refs = f.write("refs.bib", bib);
    auto out = run(quote(ProbeRunner::probePath()) + " health " + refs + " --offline 2>/dev/null");
    ASSERT_EQ(out.status, 0);
    auto report = nlohmann::json::parse(out.out);
    EXPECT_EQ(report["online"], false);
    EXPECT_EQ(report["stop"], "network_off");
    ASSERT_EQ(report["items"].size(), 2u);
    EXPECT_EQ(report["items"][0]["existence"], "not_checked");
}

TEST(ProbeHealth, OnlineAgainstTheGivenServiceAddresses) {
    ReferenceHealthTest::FakeServices fake;
    const auto e = fake.endpoints();
    Folder f;
    const auto refs = f.write("refs.bib", bib);
    auto out = run(quote(ProbeRunner::probePath()) + " health " + refs + " --crossref " + quote(e.crossref) +
                   " --openalex " + quote(e.openAlex) + " --doi-resolver " + quote(e.doiResolver) + " 2>/dev/null");
    ASSERT_EQ(out.status, 0);
    auto report = nlohmann::json::parse(out.out);
    EXPECT_EQ(report["online"], true);
    ASSERT_EQ(report["items"].size(), 2u);
    EXPECT_EQ(report["items"][0]["existence"], "found");
    EXPECT_EQ(report["items"][0]["findings"][0]["kind"], "retracted");
    EXPECT_EQ(report["items"][1]["existence"], "not_found");
    EXPECT_FALSE(fake.requests().empty());
}
