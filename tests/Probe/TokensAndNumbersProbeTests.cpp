#include <gtest/gtest.h>

#include "tests/Support/ProbeRunner.h"

using ProbeRunner::quote;
using ProbeRunner::run;

namespace {

ProbeRunner::Result probeWithInput(const std::string& subcommand, const std::string& input) {
    return run("printf '%s' " + quote(input) + " | " + quote(ProbeRunner::probePath()) + " " + subcommand);
}

}  // namespace

TEST(ProbeTokens, PrintsTokensAndTermsOfStandardInput) {
    auto r = probeWithInput("tokens", "State-of-the-art models (e.g., COVID-19).");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, R"({"terms":["stat","art","stateoftheart","model","covid","19","covid19"],)"
                     R"("tokens":["state","of","the","art","stateoftheart","models","e","g","covid","19","covid19"]})"
                     "\n");
    auto empty = probeWithInput("tokens", "");
    EXPECT_EQ(empty.out, "{\"terms\":[],\"tokens\":[]}\n");
}

TEST(ProbeNumbers, PrintsTheMentionsOfStandardInput) {
    auto r = probeWithInput("numbers", "In 2019, 45 % of 1,234.5 patients");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, R"([{"decimals":0,"percent":false,"raw":"2019","value":2019.0,"yearLike":true},)"
                     R"({"decimals":0,"percent":true,"raw":"45%","value":45.0,"yearLike":false},)"
                     R"({"decimals":1,"percent":false,"raw":"1,234.5","value":1234.5,"yearLike":false}])"
                     "\n");
    EXPECT_EQ(probeWithInput("numbers", "no numbers here").out, "[]\n");
    EXPECT_EQ(probeWithInput("numbers extra", "1").status, 2);
}
