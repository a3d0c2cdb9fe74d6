// The chat-completions client against a loopback server that speaks the
// endpoint's JSON: exact request bytes with and without a schema, the
// content read back, HTTP errors with the start of their body, replies
// without content, base paths, insecure URLs, the reply cap and
// cancellation; and a model judge asking through it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stop_token>
#include <thread>

#include "../Retrieval/LoopbackServer.h"
#include "CheckCore/Judges/LlamaServerModel.h"
#include "CheckCore/Judges/ModelJudge.h"
#include "CheckCore/Retrieval/ModelServerExchange.h"
#include "JudgeFixtures.h"
#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/Json.h"

using namespace CheckCore;
using CheckCoreTest::LoopbackServer;
using Failure = LlamaServerModel::Failure;

namespace {

// Each loopback server below is given this path. The base-path test shows that a request sent to
// any other path ends in Failure::http.
const std::string chatPath = "/v1/chat/completions";

// A reply as a llama.cpp server gives it.
LoopbackServer::Reply content(const std::string& text) {
    // The client returns only choices[0].message.content. The id, object, model and usage members
    // are present but are not returned.
    QuorlatSupport::Json reply = {
        {"id", "chatcmpl-1"},
        {"object", "chat.completion"},
        {"model", "test"},
        {"choices",
         QuorlatSupport::Json::array({QuorlatSupport::Json{
             {"index", 0}, {"finish_reason", "stop"}, {"message", {{"role", "assistant"}, {"content", text}}}}})},
        {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 3}}},
    };
    return {200, QuorlatSupport::dumpJson(reply)};
}

// The stop test passes 30 instead of the default, so that only the stop request ends its exchange.
LlamaServerModel client(const LoopbackServer& server, double timeout = 5) {
    return LlamaServerModel("test-model", server.baseURL(), timeout);
}

// Returns the failure kind of the LlamaServerModel::Error that f throws, and other exception types
// propagate. If nothing throws, the test is marked failed and transport is returned only so that
// the function yields a value.
Failure failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const LlamaServerModel::Error& e) {
        return e.failure();
    }
    ADD_FAILURE() << "no failure";
    return Failure::transport;
}

}  // namespace

TEST(LlamaServerModel, SendsTheExactBodyWithASchema) {
    LoopbackServer server([](const std::string&) { return content(R"({"verdict":"supported"})"); }, chatPath);
    // The escaped slash in "a\/b" reaches the server unchanged, which shows the schema text is
    // placed into the body as it is given.
    const std::string schema = R"({"type":"object","properties":{"a\/b":{"type":"string"}}})";
    // The prompts hold a quote, a backslash, a newline, a non-ASCII character and a slash. Below,
    // the first three arrive escaped, é is sent as raw UTF-8 and the slash is left bare.
    const std::string answer =
        client(server).generate("Sys \"quoted\"\\ text\nline 2", "User text: caf\u00e9 / 1", schema, 400, {});
    EXPECT_EQ(answer, R"({"verdict":"supported"})");
    ASSERT_EQ(server.bodies().size(), 1u);
    // The body is checked byte for byte: content comes before role in each message, then
    // temperature 0, seed 1, max_tokens and cache_prompt false. Last is a response_format wrapper
    // that names the schema "answer" with strict true.
    EXPECT_EQ(server.bodies()[0],
              R"({"messages":[{"content":"Sys \"quoted\"\\ text\nline 2","role":"system"},)"
              "{\"content\":\"User text: caf\u00e9 / 1\",\"role\":\"user\"}],"
              R"("temperature":0,"seed":1,"max_tokens":400,"cache_prompt":false,)"
              R"("response_format":{"type":"json_schema","json_schema":{"name":"answer","strict":true,"schema":)"
              R"({"type":"object","properties":{"a\/b":{"type":"string"}}}}}})");
    EXPECT_EQ(server.contentTypes()[0], "application/json");
    // The body is JSON whose schema member is the schema text itself.
    const QuorlatSupport::Json sent = QuorlatSupport::parseJson(server.bodies()[0]);
    // Parsing both sides checks that the embedded schema is JSON equal to the given one.
    EXPECT_EQ(sent["response_format"]["json_schema"]["schema"], QuorlatSupport::parseJson(schema));
}

TEST(LlamaServerModel, SendsNoResponseFormatWithoutASchema) {
    // Surrounding whitespace is kept, so callers receive exactly the content text.
    LoopbackServer server([](const std::string&) { return content("  plain text, not trimmed \n"); }, chatPath);
    EXPECT_EQ(client(server).generate("S", "U", std::nullopt, 120, {}), "  plain text, not trimmed \n");
    ASSERT_EQ(server.bodies().size(), 1u);
    // Without a schema the response_format member is left out entirely.
    EXPECT_EQ(server.bodies()[0], R"({"messages":[{"content":"S","role":"system"},{"content":"U","role":"user"}],)"
                                  R"("temperature":0,"seed":1,"max_tokens":120,"cache_prompt":false})");
}

TEST(LlamaServerModel, ANonSuccessStatusCarriesTheStartOfTheBody) {
    // The body is longer than 300 bytes, so the first case shows the cut to its first 300.
    const std::string html = "<html><body>" + std::string(400, 'x') + "</body></html>";
    struct Case {
        int status;
        std::string body;
        std::string start;
    };
    // Each row gives a status, the body sent and the part expected back from Error::body(). A
    // short body comes back whole and an empty one stays empty. In the fourth row, 299 bytes plus
    // the first byte of the two-byte é make 300.
    const Case cases[] = {
        {503, html, html.substr(0, 300)},
        {404, "File Not Found", "File Not Found"},
        {500, "", ""},
        // A character cut at the 300th byte becomes a replacement character.
        {400, std::string(299, 'a') + "\u00e9tail", std::string(299, 'a') + "\uFFFD"},
        // A success status other than 200 is no answer either.
        {201, R"({"choices":[{"message":{"content":"x"}}]})", R"({"choices":[{"message":{"content":"x"}}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LoopbackServer server(
            [&](const std::string&) {
                // Every case uses the same content type, so the outcome depends on the status
                // alone. Even 201 with a well-formed reply fails.
                return LoopbackServer::Reply{c.status, c.body, "text/html"};
            },
            chatPath);
        try {
            client(server).generate("S", "U", std::nullopt, 10, {});
            ADD_FAILURE() << "expected an http failure";
        } catch (const LlamaServerModel::Error& e) {
            EXPECT_EQ(e.failure(), Failure::http);
            EXPECT_EQ(e.status(), c.status);
            EXPECT_EQ(e.body(), c.start);
        }
    }
}

TEST(LlamaServerModel, RepliesWithoutContentText) {
    // Each reply parses as JSON but has no string at choices[0].message.content. The list covers
    // null or missing content, an array, a string message, the completion-style text member, an
    // empty or object-valued choices, a string choice, an error object, a top-level array and a
    // top-level string.
    const char* replies[] = {
        R"({"choices":[{"message":{"role":"assistant","content":null}}]})",
        R"({"choices":[{"message":{"role":"assistant"}}]})",
        R"({"choices":[{"message":{"content":["a"]}}]})",
        R"({"choices":[{"message":"text"}]})",
        R"({"choices":[{"text":"completion form"}]})",
        R"({"choices":[]})",
        R"({"choices":{"0":{"message":{"content":"x"}}}})",
        R"({"choices":["x"]})",
        R"({"error":{"message":"loading model"}})",
        R"(["choices"])",
        R"("content")",
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        // parseReply is static, so these cases need no server.
        EXPECT_EQ(failureOf([&] { LlamaServerModel::parseReply(reply); }), Failure::noContent);
    }
    // Only the first choice counts.
    EXPECT_EQ(LlamaServerModel::parseReply(
                  R"({"choices":[{"message":{"content":"first"}},{"message":{"content":"second"}}]})"),
              "first");
    // Through the wire; and a body that is not JSON is the parser's error.
    LoopbackServer server(
        [](const std::string&) {
            return LoopbackServer::Reply{200, R"({"choices":[{"message":{"content":null}}]})"};
        },
        chatPath);
    EXPECT_EQ(failureOf([&] { client(server).generate("S", "U", std::nullopt, 10, {}); }), Failure::noContent);
    // A 200 reply whose body is HTML fails while being parsed as JSON. It throws
    // QuorlatSupport::JsonError rather than a LlamaServerModel::Error.
    LoopbackServer html(
        [](const std::string&) {
            return LoopbackServer::Reply{200, "<html>ok</html>", "text/html"};
        },
        chatPath);
    EXPECT_THROW(client(html).generate("S", "U", std::nullopt, 10, {}), QuorlatSupport::JsonError);
}

TEST(LlamaServerModel, TheEndpointIsAppendedToTheBasePath) {
    LoopbackServer server([](const std::string&) { return content("under a base path"); }, "/llm/v1/chat/completions");
    // With or without a trailing slash, the base path is joined to the endpoint with exactly one
    // slash.
    for (const std::string& base : {server.baseURL() + "/llm", server.baseURL() + "/llm/"}) {
        SCOPED_TRACE(base);
        LlamaServerModel model("m", base, 5);
        EXPECT_EQ(model.endpoint(), server.baseURL() + "/llm/v1/chat/completions");
        EXPECT_EQ(model.generate("S", "U", std::nullopt, 10, {}), "under a base path");
    }
    // A base without a path gets the endpoint right after the host.
    EXPECT_EQ(LlamaServerModel("m", "https://models.example.org", 5).endpoint(),
              "https://models.example.org/v1/chat/completions");
    // Without the base path the server has nothing there.
    EXPECT_EQ(failureOf([&] { client(server).generate("S", "U", std::nullopt, 10, {}); }), Failure::http);
}

TEST(LlamaServerModel, PlainHttpOnlyToThisMachine) {
    // Plain http to another host, a lookalike of localhost, another scheme and text that is not a
    // URL are all refused. Each is refused with Failure::insecure both when the endpoint is built
    // and when generate is called.
    for (const char* base : {"http://models.example.org", "http://10.0.0.1:8080", "http://localhost.example.org",
                             "ftp://127.0.0.1/", "not a url"}) {
        SCOPED_TRACE(base);
        LlamaServerModel model("m", base, 1);
        EXPECT_EQ(failureOf([&] { model.endpoint(); }), Failure::insecure);
        EXPECT_EQ(failureOf([&] { model.generate("S", "U", std::nullopt, 10, {}); }), Failure::insecure);
    }
}

TEST(LlamaServerModel, TransportFailures) {
    int port;
    {
        // This server is destroyed when the block ends, leaving a port that nothing should be
        // listening on.
        LoopbackServer gone([](const std::string&) { return content("x"); }, chatPath);
        port = gone.port();
    }
    LlamaServerModel absent("m", "http://127.0.0.1:" + std::to_string(port), 2);
    EXPECT_EQ(failureOf([&] { absent.generate("S", "U", std::nullopt, 10, {}); }), Failure::transport);

    // A reply beyond the cap is refused while it arrives (the exchange's
    // cap, lowered here; sent as is, not compressed).
    LoopbackServer big(
        [](const std::string&) {
            return LoopbackServer::Reply{200, std::string(5000, 'a'), "application/octet-stream"};
        },
        chatPath);
    try {
        // The last argument is the reply cap. At 4999 it is one byte short of the 5000-byte body,
        // so the exchange fails as a transport failure whose message says the reply is too large.
        ModelServerExchange::post(big.baseURL(), "v1/chat/completions", "{}", 5, {}, 4999);
        ADD_FAILURE() << "expected a transport failure";
    } catch (const ModelServerExchange::Error& e) {
        EXPECT_EQ(e.failure(), ModelServerExchange::Failure::transport);
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
    // With the cap equal to the body size, all 5000 bytes arrive, so a reply exactly at the cap is
    // accepted.
    EXPECT_EQ(ModelServerExchange::post(big.baseURL(), "v1/chat/completions", "{}", 5, {}, 5000).body.size(), 5000u);
}

TEST(LlamaServerModel, AStopRequestEndsTheExchange) {
    std::atomic<bool> asked{false}, released{false};
    LoopbackServer slow(
        [&](const std::string&) {
            asked = true;
            // The handler waits up to 500 rounds of 10 ms unless it is released sooner. This keeps
            // the exchange open for the stop to arrive.
            for (int i = 0; i < 500 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return content("late");
        },
        chatPath);
    std::stop_source source;
    // The stop is requested only after the server has the request, so it interrupts an exchange
    // that is already in flight.
    std::thread stopper([&] {
        while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        source.request_stop();
    });
    // Cancellation surfaces as QuorlatSupport::Cancelled, not as a LlamaServerModel::Error.
    EXPECT_THROW(client(slow, 30).generate("S", "U", std::nullopt, 10, source.get_token()), QuorlatSupport::Cancelled);
    stopper.join();
    // Releasing ends the handler's wait on the abandoned request.
    released = true;
    // Asked after the stop, nothing is sent.
    const std::size_t sent = slow.bodies().size();
    // The token is already stopped, so this call throws and the server records no further body.
    EXPECT_THROW(client(slow, 30).generate("S", "U", std::nullopt, 10, source.get_token()), QuorlatSupport::Cancelled);
    EXPECT_EQ(slow.bodies().size(), sent);
}

TEST(LlamaServerModel, AModelJudgeAsksThroughTheServer) {
    // The server answers the verdict question, then the hedge question.
    LoopbackServer server(
        [](const std::string& body) {
            const QuorlatSupport::Json request = QuorlatSupport::parseJson(body);
            const std::string system = request["messages"][0]["content"].get<std::string>();
            // The handler tells the two questions apart by the system message of each request.
            if (system == ModelJudge::systemPrompt())
                return content("Answer: {\"verdict\":\"supported\",\"passage\":1,\"reason\":\"Stated.\"}");
            return content(R"({"paper_hedge":"","sentence_hedged":false})");
        },
        chatPath);
    // standard sets the options whose names appear in the engine string checked below.
    ModelJudge judge = ModelJudge::standard(std::make_shared<LlamaServerModel>("served", server.baseURL(), 10));
    const Claim c = CheckCoreTest::claim("Walking was linked to better sleep.");
    const std::vector<Candidate> shown{CheckCoreTest::candidate("Walking was linked to better sleep in our cohort.")};
    const Judgment j = judge.judge(c, shown, {}, {});
    EXPECT_EQ(j.verdict, Verdict::supported);
    // The engine string names the served model and the options of standard. Because the hedge
    // question was asked, modelAnswer carries a hedge.
    EXPECT_EQ(j.engine, "model:served+numbers-shown+hedges+hedge-question-1+paraphrase");
    ASSERT_TRUE(j.modelAnswer && j.modelAnswer->hedge);
    ASSERT_EQ(server.bodies().size(), 2u);
    const ModelJudge::Question q = judge.verdictPrompt(c, shown);
    // The first request is exactly requestBody for the verdict question, with 400 as its token
    // cap.
    EXPECT_EQ(server.bodies()[0], LlamaServerModel::requestBody(q.system, q.user, q.schema, 400));

    // A server that fails leaves the claim to the rule judge.
    LoopbackServer down(
        [](const std::string&) {
            return LoopbackServer::Reply{503, "loading model", "text/plain"};
        },
        chatPath);
    // Only the model is swapped, so every other option of the judge stays as it was.
    judge.model = std::make_shared<LlamaServerModel>("served", down.baseURL(), 10);
    // A 503 makes the judge fall back, and the engine then reads the judge's own engine with
    // "(fallback)" appended.
    EXPECT_EQ(judge.judge(c, shown, {}, {}).engine, judge.engine() + "(fallback)");
}
