// quorlat-probe check --model-file: the model stage runs on this machine
// through the application's model judge, on-device text model and runtime.
// A scripted model answers every question with one chosen text, so what it
// says must come back as the trail's model answers; a second run reuses
// them without loading the model, and an answer that is no JSON leaves the
// rule judge's verdict.

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/QuorlatCheck/OnDeviceModel/Runtime/Models.h"
#include "tests/Support/CheckerProject.h"
#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using ProbeRunner::quote;

namespace {

using namespace ModelRuntimeTests;

const std::string engine = "model:qwen3-4b-instruct-2507-q4km+numbers-shown+hedges+hedge-question-1+paraphrase";

struct Project : TestSupport::CheckerProject {
    Project() : CheckerProject("quorlat-model-file") {}
};

std::vector<nlohmann::json> judgedEvents(const std::string& out) {
    std::vector<nlohmann::json> judged;
    for (const auto& e : ProbeRunner::jsonLines(out))
        if (e["event"] == "judged") judged.push_back(e);
    return judged;
}

}  // namespace

TEST(ProbeCheckModelFile, TheScriptedAnswersBecomeTheTrailsModelAnswersAndAreReused) {
    // "partial" with the second passage: needs review, whatever the rules
    // said. (A scripted model says each token once.)
    const std::vector<std::int32_t> answer = qwen2().tokenize(R"({"verdict":"partial","passage":2})");
    ASSERT_EQ(std::set<std::int32_t>(answer.begin(), answer.end()).size(), answer.size());
    const std::string model = scripted(answer);
    Project project;
    const std::string options = "--model-file " + quote(model) + " --threads 1";

    const auto first = project.check(options);
    ASSERT_EQ(first.status, 0) << first.err;
    const auto events = ProbeRunner::jsonLines(first.out);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front()["mode"], "model");
    const auto judged = judgedEvents(first.out);
    ASSERT_EQ(judged.size(), 2u);  // the claim citing an unknown key has no paper
    for (const auto& e : judged) {
        const auto& judgment = e["result"]["judgment"];
        EXPECT_EQ(judgment["engine"], engine);
        EXPECT_EQ(judgment["verdict"], "needs_review");
        EXPECT_EQ(judgment["modelAnswer"], (nlohmann::json{{"verdict", "partial"}, {"passage", 2}}));
        EXPECT_EQ(e["reused"], false);
    }
    std::int64_t answered = 0;
    const nlohmann::json trail = project.trail();
    for (const auto& check : trail["checks"]) {
        if (!check.contains("model_answer")) continue;
        ++answered;
        EXPECT_EQ(check["model_answer"]["verdict"], "partial");
        EXPECT_EQ(check["model_answer"]["passage"], 2);
        EXPECT_EQ(check["verdict"], "needs_review");
    }
    EXPECT_EQ(answered, 2);

    // The second run finds every question answered in the trail: a model
    // file that is no model any more is never loaded.
    const fs::path emptied = project.path() / "emptied.gguf";
    std::ofstream(emptied) << "not a model";
    const auto second = project.check("--model-file " + quote(emptied.string()));
    ASSERT_EQ(second.status, 0) << second.err;
    const auto again = judgedEvents(second.out);
    ASSERT_EQ(again.size(), 2u);
    for (const auto& e : again) {
        EXPECT_EQ(e["reused"], true);
        EXPECT_EQ(e["result"]["judgment"]["engine"], engine);
        EXPECT_EQ(e["result"]["judgment"]["modelAnswer"]["verdict"], "partial");
    }
}

TEST(ProbeCheckModelFile, AnAnswerThatIsNoJSONKeepsTheRuleVerdict) {
    const std::string garbage = scripted(qwen2().tokenize("Sorry, I cannot tell."));
    Project project;
    const auto outcome = project.check("--model-file " + quote(garbage) + " --threads 1");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::map<std::int64_t, std::string> ruled;
    for (const auto& e : ProbeRunner::jsonLines(outcome.out))
        if (e["event"] == "ruled") ruled[e["index"].get<std::int64_t>()] = e["result"]["judgment"]["verdict"];
    const auto judged = judgedEvents(outcome.out);
    ASSERT_EQ(judged.size(), 2u);
    for (const auto& e : judged) {
        const auto& judgment = e["result"]["judgment"];
        EXPECT_EQ(judgment["engine"], engine + "(fallback)");
        EXPECT_FALSE(judgment.contains("modelAnswer"));
        ASSERT_TRUE(ruled.count(e["index"].get<std::int64_t>()));
        EXPECT_EQ(judgment["verdict"], ruled[e["index"].get<std::int64_t>()]);
    }
    const nlohmann::json trail = project.trail();
    for (const auto& check : trail["checks"]) EXPECT_FALSE(check.contains("model_answer"));
}

TEST(ProbeCheckModelFile, MistakesInTheOptionsAreToldAndNothingRuns) {
    Project project;
    struct Case {
        std::string options;
        int status;
        std::string told;
    };
    for (const Case& c :
         {Case{"--model-file " + quote((project.path() / "none.gguf").string()), 1, "no model file"},
          Case{"--threads 2", 2, "--threads goes with --model-file"},
          Case{"--model-file m.gguf --threads many", 2, "--threads needs a count"},
          Case{"--model-file m.gguf --model-server http://127.0.0.1:9 --model m", 2, "exclude each other"}}) {
        SCOPED_TRACE(c.options);
        const auto outcome = project.check(c.options);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_NE(outcome.err.find(c.told), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(project.path() / "manuscript.tex.quorlat-check.json"));
    }
}
