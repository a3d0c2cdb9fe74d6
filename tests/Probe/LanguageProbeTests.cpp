// ui-language, content-language and scrub.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/Support/ProbeRunner.h"

using ProbeRunner::quote;
using ProbeRunner::run;

namespace {

ProbeRunner::Result probeWithInput(const std::string& subcommand, const std::string& input) {
    return run("printf '%s' " + quote(input) + " | " + quote(ProbeRunner::probePath()) + " " + subcommand);
}

}  // namespace

TEST(ProbeUILanguage, PrintsTheInterfaceLanguageOfEachIdentifier) {
    const auto r = run(quote(ProbeRunner::probePath()) + " ui-language pt_PT zh-HK nn-NO iw Base '' ' de ' sr-Latn");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[\"pt-PT\",\"zh-Hant\",\"nb\",\"he\",null,null,\"de\",null]\n");
    EXPECT_EQ(run(quote(ProbeRunner::probePath()) + " ui-language 2>/dev/null").status, 2);
}

TEST(ProbeContentLanguage, PrintsDirectionAndLanguage) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"12 (שלום) עולם", R"({"direction":"rtl","language":null})"},
        {"Hello مرحبا", R"({"direction":"ltr","language":null})"},
        {"  12, 13 ", R"({"direction":null,"language":null})"},
        {"The results were replicated in three independent cohorts across two continents.",
         R"({"direction":"ltr","language":"en"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = probeWithInput("content-language", c.text);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(c.expected) + "\n");
    }
}

TEST(ProbeScrub, PrintsTheTextAsAReportWouldCarryIt) {
    const auto r = probeWithInput("scrub", "open '/home/alice/thesis.tex' with /usr/bin/xdg-open, key sk-ant-abcdef12");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "open '<path>' with /usr/bin/xdg-open, key sk-ant-[キーを伏せた]");
}

// A Persian thesis from TeX Live, read by the LaTeX reader: each cited
// sentence is right to left and Persian.
TEST(ProbeContentLanguage, CitedSentencesOfAPersianThesis) {
    const std::string thesis = "/usr/share/doc/texlive-doc/xelatex/tabriz-thesis/tabriz-thesis.tex";
    if (!std::filesystem::exists(thesis)) GTEST_SKIP() << thesis << " is not installed";
    const auto read = run(quote(ProbeRunner::probePath()) + " manuscript " + quote(thesis));
    ASSERT_EQ(read.status, 0);
    const auto claims = nlohmann::json::parse(read.out)["claims"];
    ASSERT_FALSE(claims.empty());
    for (const auto& claim : claims) {
        const auto r = probeWithInput("content-language", claim["text"].get<std::string>());
        EXPECT_EQ(r.out, "{\"direction\":\"rtl\",\"language\":\"fa\"}\n") << claim["text"];
    }
}
