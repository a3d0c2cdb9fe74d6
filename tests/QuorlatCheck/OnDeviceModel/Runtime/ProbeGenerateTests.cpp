// quorlat-probe generate over a scripted model.
#include <gtest/gtest.h>

#include "tests/QuorlatCheck/OnDeviceModel/Runtime/Models.h"
#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace {

using namespace ModelRuntimeTests;

// The script is five single tokens, which the model says in order before its <|im_end|>; joined
// they read {"p":7}. The test expects a count of 5, so the closing end token is not counted among
// the generated tokens.
TEST(ProbeGenerate, PrintsTheAnswerWithCountsAndTimes) {
    const std::string model = scripted(ids({"{\"", "p", "\":", "7", "}"}));
    const auto r =
        ProbeRunner::run("printf 'the claim' | " + ProbeRunner::quote(ProbeRunner::probePath()) + " generate --model " +
                         ProbeRunner::quote(model) + " --system 'Judge.' --threads 1 --max-tokens 20");
    ASSERT_EQ(r.status, 0) << r.out;
    const auto out = nlohmann::json::parse(r.out);
    EXPECT_EQ(out["text"], "{\"p\":7}");
    EXPECT_EQ(out["generatedTokens"], 5);
    // Only a lower bound is checked: the prompt holds the template's markers around 'Judge.' and
    // the piped 'the claim', so it is longer than ten tokens, but the exact count depends on the
    // template.
    EXPECT_GT(out["promptTokens"].get<int>(), 10);
    EXPECT_GE(out["promptSeconds"].get<double>(), 0.0);
    EXPECT_GE(out["generateSeconds"].get<double>(), 0.0);
}

TEST(ProbeGenerate, AnUnusableModelIsAFailureWithItsCaseName) {
    TestSupport::TempFolder folder;
    // The model file does not exist, so loading fails. The run must exit with status 1 and name
    // the failure case modelLoadFailed in its error output.
    const auto outcome = ProbeRunner::runCapturingErrors(
        "echo u | " + ProbeRunner::quote(ProbeRunner::probePath()) + " generate --model " +
            ProbeRunner::quote((folder.path() / "missing.gguf").string()) + " --system s",
        folder.path() / "probe");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("modelLoadFailed"), std::string::npos) << outcome.err;
}

}  // namespace
