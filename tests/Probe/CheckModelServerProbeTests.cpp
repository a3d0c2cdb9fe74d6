// quorlat-probe check with --model-server and --model: the model stage runs
// through a local chat-completions server (here one on 127.0.0.1 inside the
// test), its answers land in the trail, and a second run reuses them
// without asking again.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../CheckCore/Retrieval/LoopbackServer.h"
#include "tests/Support/CheckerProject.h"
#include "tests/Support/ProbeRunner.h"
#include "tests/Support/TempFolder.h"

namespace fs = std::filesystem;
using CheckCoreTest::LoopbackServer;
using ProbeRunner::quote;

namespace {

const char* const verdictSystemStart = "You check citations in a manuscript before submission.";

// Supports every sentence with its first passage; answers the hedge
// question with no hedge.
LoopbackServer::Reply answer(const std::string& body) {
    const auto request = nlohmann::json::parse(body);
    const std::string system = request["messages"][0]["content"];
    const std::string content = system.rfind(verdictSystemStart, 0) == 0
                                    ? R"(Verdict: {"verdict":"supported","passage":1,"reason":"Passage 1 says so."})"
                                    : R"({"paper_hedge":"","sentence_hedged":false})";
    nlohmann::json message = {{"role", "assistant"}, {"content", content}};
    nlohmann::json choice = nlohmann::json::object();
    choice["message"] = message;
    nlohmann::json reply = nlohmann::json::object();
    reply["choices"] = nlohmann::json::array({choice});
    return {200, reply.dump()};
}

struct Project : TestSupport::CheckerProject {
    Project() : CheckerProject("quorlat-model-check") {}
};

std::vector<nlohmann::json> eventsNamed(const std::vector<nlohmann::json>& events, const std::string& name) {
    std::vector<nlohmann::json> out;
    for (const auto& e : events)
        if (e["event"] == name) out.push_back(e);
    return out;
}

}  // namespace

TEST(ProbeCheckModelServer, RunsTheModelStageThroughTheServerAndReusesItsAnswers) {
    LoopbackServer server(answer, "/v1/chat/completions");
    Project project;
    const std::string options = "--model-server " + quote(server.baseURL()) + " --model test-model";

    const auto first = project.check(options);
    ASSERT_EQ(first.status, 0) << first.err;
    const auto events = ProbeRunner::jsonLines(first.out);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front()["mode"], "model");
    EXPECT_EQ(events.front()["reason"], "model");
    const auto judged = eventsNamed(events, "judged");
    ASSERT_EQ(judged.size(), 2u);  // the claim citing an unknown key has no paper
    for (const auto& e : judged) {
        const auto& judgment = e["result"]["judgment"];
        EXPECT_EQ(judgment["engine"], "model:test-model+numbers-shown+hedges+hedge-question-1+paraphrase");
        EXPECT_EQ(judgment["modelAnswer"]["verdict"], "supported");
        EXPECT_EQ(judgment["modelAnswer"]["reason"], "Passage 1 says so.");
        EXPECT_TRUE(judgment.contains("inputHash")) << judgment.dump();
        EXPECT_EQ(e["reused"], false);
    }
    EXPECT_EQ(events.back()["mode"], "model");
    EXPECT_EQ(events.back()["complete"], true);
    // A verdict question per judged claim, and a hedge question after each
    // "supported" that the rule checks left standing.
    const std::size_t asked = server.bodies().size();
    EXPECT_GE(asked, 2u);
    EXPECT_LE(asked, 4u);
    for (const auto& body : server.bodies()) {
        const auto request = nlohmann::json::parse(body);
        EXPECT_EQ(request["temperature"], 0);
        EXPECT_TRUE(request.contains("response_format"));
    }

    // The second run finds the same questions answered in the trail.
    const auto second = project.check(options);
    ASSERT_EQ(second.status, 0) << second.err;
    const auto again = eventsNamed(ProbeRunner::jsonLines(second.out), "judged");
    ASSERT_EQ(again.size(), 2u);
    for (const auto& e : again) EXPECT_EQ(e["reused"], true);
    EXPECT_EQ(server.bodies().size(), asked);
}

TEST(ProbeCheckModelServer, RefusesIncompleteOrInsecureServerOptions) {
    Project project;
    const auto lone = project.check("--model-server http://127.0.0.1:9");
    EXPECT_EQ(lone.status, 2);
    EXPECT_NE(lone.err.find("--model-server URL and --model NAME go together"), std::string::npos) << lone.err;

    const auto remote = project.check("--model-server http://models.example.org --model m");
    EXPECT_EQ(remote.status, 1);
    EXPECT_NE(remote.err.find("https"), std::string::npos) << remote.err;
    EXPECT_FALSE(fs::exists(project.path() / "manuscript.tex.quorlat-check.json"));

    // A server that is not there leaves every claim to the rule judge.
    const auto absent = project.check("--model-server http://127.0.0.1:9 --model m");
    ASSERT_EQ(absent.status, 0) << absent.err;
    for (const auto& e : eventsNamed(ProbeRunner::jsonLines(absent.out), "judged"))
        EXPECT_EQ(e["result"]["judgment"]["engine"],
                  "model:m+numbers-shown+hedges+hedge-question-1+paraphrase(fallback)");
}
