// The embedding client against a loopback server that speaks the
// embeddings endpoint's JSON: request form, vectors by index, error
// replies, malformed replies, insecure URLs, time-outs and cancellation.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CheckCore/Retrieval/EmbeddingStore.h"
#include "CheckCore/Retrieval/LlamaServerEmbedder.h"
#include "LoopbackServer.h"
#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/Json.h"

using namespace CheckCore;
using CheckCoreTest::LoopbackServer;
using Failure = LlamaServerEmbedder::Failure;

namespace {

// The reply a real server gives: one item per input, embedding
// [length of the text, position], items in the order `order` gives.
LoopbackServer::Reply answer(const std::string& body, bool reversed = false) {
    // The reply is built from the request itself, so each vector shows which input it belongs to
    // and at which position it was sent.
    QuorlatSupport::Json request = QuorlatSupport::parseJson(body);
    QuorlatSupport::Json data = QuorlatSupport::Json::array();
    const auto& input = request["input"];
    for (std::size_t i = 0; i < input.size(); ++i) {
        QuorlatSupport::Json item = QuorlatSupport::Json::object();
        item["object"] = "embedding";
        item["index"] = i;
        // The first component is the input's byte length, for example "bbb" gives 3.
        item["embedding"] = {static_cast<double>(input[i].get<std::string>().size()), static_cast<double>(i)};
        data.push_back(item);
    }
    // Reversing the items checks that the client places vectors by their "index" field, not by
    // their position in the reply.
    if (reversed) std::reverse(data.begin(), data.end());
    QuorlatSupport::Json reply = QuorlatSupport::Json::object();
    reply["object"] = "list";
    reply["model"] = "test";
    reply["data"] = data;
    reply["usage"] = {{"prompt_tokens", 3}, {"total_tokens", 3}};
    return {200, QuorlatSupport::dumpJson(reply)};
}

// Builds a client for model "test" against the loopback server, with a timeout of 5 unless the
// test passes another.
LlamaServerEmbedder client(const LoopbackServer& server, double timeout = 5) {
    return LlamaServerEmbedder("test", server.baseURL(), timeout);
}

// Returns the failure kind of a LlamaServerEmbedder::Error; any other exception escapes to the
// test, and a call that throws nothing is recorded as a test failure.
Failure failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const LlamaServerEmbedder::Error& e) {
        return e.failure();
    }
    ADD_FAILURE() << "no failure";
    return Failure::transport;
}

}  // namespace

TEST(LlamaServerEmbedder, SendsTheTextsAsInputAndPlacesVectorsByIndex) {
    LoopbackServer server([](const std::string& body) { return answer(body, /*reversed=*/true); });
    auto vectors = client(server).embed({"a", "bbb", "cc"}, {});
    // Items arrive as indexes 2, 1, 0 and are put back in input order: "a" gives {1,0}, "bbb"
    // gives {3,1}, "cc" gives {2,2}.
    EXPECT_EQ(vectors, (std::vector<std::vector<float>>{{1, 0}, {3, 1}, {2, 2}}));
    ASSERT_EQ(server.bodies().size(), 1u);
    // The body holds only the "input" array; the model name given to the client is not sent.
    EXPECT_EQ(server.bodies()[0], R"({"input":["a","bbb","cc"]})");
    EXPECT_EQ(server.contentTypes()[0], "application/json");
}

TEST(LlamaServerEmbedder, AMissingIndexLeavesAnEmptyVectorAndALaterDuplicateWins) {
    LoopbackServer server([](const std::string&) {
        return LoopbackServer::Reply{
            200, R"({"data":[{"index":0,"embedding":[1]},{"index":2,"embedding":[5]},{"index":0,"embedding":[7,8]}]})"};
    });
    auto vectors = client(server).embed({"x", "y", "z"}, {});
    // Index 1 never arrives, so its slot stays empty; index 0 appears twice and the later {7,8}
    // replaces {1}.
    EXPECT_EQ(vectors, (std::vector<std::vector<float>>{{7, 8}, {}, {5}}));
}

TEST(LlamaServerEmbedder, ANonSuccessStatusCarriesTheStartOfTheBody) {
    std::string html = "<html>" + std::string(400, 'x') + "</html>";
    LoopbackServer server([&](const std::string&) { return LoopbackServer::Reply{500, html, "text/html"}; });
    try {
        client(server).embed({"a"}, {});
        FAIL() << "expected an http failure";
    } catch (const LlamaServerEmbedder::Error& e) {
        EXPECT_EQ(e.failure(), Failure::http);
        EXPECT_EQ(e.status(), 500);
        // The 413-byte HTML body is kept only up to its first 300 bytes.
        EXPECT_EQ(e.body(), html.substr(0, 300));
    }
}

TEST(LlamaServerEmbedder, ABodyCutInsideACharacterEndsWithAReplacementCharacter) {
    // 299 ASCII bytes, then "é" (two bytes) straddling the 300-byte cut.
    std::string body = std::string(299, 'a') + "\u00e9" + "tail";
    LoopbackServer server([&](const std::string&) { return LoopbackServer::Reply{404, body, "text/plain"}; });
    try {
        client(server).embed({"a"}, {});
        FAIL();
    } catch (const LlamaServerEmbedder::Error& e) {
        EXPECT_EQ(e.status(), 404);
        // The cut at 300 bytes falls inside the two-byte character, so the partial byte becomes
        // U+FFFD and the body ends up 302 bytes long.
        EXPECT_EQ(e.body(), std::string(299, 'a') + "\uFFFD");
    }
}

TEST(LlamaServerEmbedder, MalformedRepliesAreShapeFailures) {
    // Each reply is parsed for two texts; every structural fault gives shape. An index must be a
    // JSON integer in 0..1, so "0", 0.0, 2, -1 and 2^64-1 all fail, and every component must be a
    // number within single-precision range.
    const char* replies[] = {
        R"([1,2])",
        R"({"embeddings":[]})",
        R"({"data":{"index":0}})",
        R"({"data":[[0.1]]})",
        R"({"data":[{"embedding":[1]}]})",
        R"({"data":[{"index":"0","embedding":[1]}]})",
        R"({"data":[{"index":0.0,"embedding":[1]}]})",
        R"({"data":[{"index":2,"embedding":[1]}]})",  // index equals the number of texts
        R"({"data":[{"index":-1,"embedding":[1]}]})",
        R"({"data":[{"index":18446744073709551615,"embedding":[1]}]})",
        R"({"data":[{"index":0}]})",
        R"({"data":[{"index":0,"embedding":"1,2"}]})",
        R"({"data":[{"index":0,"embedding":[1,"2"]}]})",
        R"({"data":[{"index":0,"embedding":[1,null]}]})",
        R"({"data":[{"index":0,"embedding":[true]}]})",
        // Components that are not finite in single precision.
        R"({"data":[{"index":0,"embedding":[1e39]}]})",
        R"({"data":[{"index":0,"embedding":[-3.5e38]}]})",
        // A good item first does not save the reply.
        R"({"data":[{"index":0,"embedding":[1]},{"index":1,"embedding":[1e300]}]})",
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        // parseReply can be called without a server.
        EXPECT_EQ(failureOf([&] { LlamaServerEmbedder::parseReply(reply, 2); }), Failure::shape);
    }
    // And the same through the wire for one of them.
    LoopbackServer server([](const std::string&) {
        return LoopbackServer::Reply{200, R"({"data":[{"index":1,"embedding":[1e39]}]})"};
    });
    // The out-of-range component is refused through embed() just as through parseReply, even
    // though its index is valid.
    EXPECT_EQ(failureOf([&] { client(server).embed({"a", "b"}, {}); }), Failure::shape);
}

TEST(LlamaServerEmbedder, AReplyThatIsNotJSONIsTheParsersError) {
    // A number beyond double precision is refused by the parser itself.
    EXPECT_THROW(LlamaServerEmbedder::parseReply(R"({"data":[{"index":0,"embedding":[1e400]}]})", 1),
                 QuorlatSupport::JsonError);
    LoopbackServer server([](const std::string&) { return LoopbackServer::Reply{200, "ok", "text/plain"}; });
    try {
        client(server).embed({"a"}, {});
        FAIL();
    } catch (const QuorlatSupport::JsonError& e) {
        // A 200 reply that is not JSON surfaces as the parser's JsonError, not as a
        // LlamaServerEmbedder::Error.
        EXPECT_EQ(e.failure(), QuorlatSupport::JsonFailure::invalidJSON);
    }
}

TEST(LlamaServerEmbedder, PlainHttpOnlyToThisMachine) {
    struct Case {
        const char* base;
        const char* endpoint;  // nullptr: refused
    };
    // "/v1/embeddings" is appended to the base after dropping one trailing slash, and any path
    // prefix is kept. Plain http is accepted only for localhost (in any case), 127.x.x.x or [::1];
    // https is accepted for any host. A host that merely starts with "localhost", other schemes
    // and non-URLs are refused.
    const Case cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1/embeddings"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/v1/embeddings"},
        {"http://localhost:8080/api", "http://localhost:8080/api/v1/embeddings"},
        {"http://LOCALHOST:8080/api/", "http://LOCALHOST:8080/api/v1/embeddings"},
        {"http://127.8.9.10:1", "http://127.8.9.10:1/v1/embeddings"},
        {"http://[::1]:8080", "http://[::1]:8080/v1/embeddings"},
        {"https://models.example.org/llm", "https://models.example.org/llm/v1/embeddings"},
        {"http://models.example.org", nullptr},
        {"http://10.0.0.1:8080", nullptr},
        {"http://128.0.0.1", nullptr},
        {"http://localhost.example.org", nullptr},
        {"ftp://127.0.0.1/", nullptr},
        {"file:///tmp/x", nullptr},
        {"not a url", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        // Construction succeeds even with a refused base; the refusal comes from endpoint() and
        // from embed().
        LlamaServerEmbedder e("x", c.base, 1);
        if (c.endpoint) {
            EXPECT_EQ(e.endpoint(), c.endpoint);
        } else {
            EXPECT_EQ(failureOf([&] { e.endpoint(); }), Failure::insecure);
            EXPECT_EQ(failureOf([&] { e.embed({"a"}, {}); }), Failure::insecure);
        }
    }
}

TEST(LlamaServerEmbedder, NoServerIsATransportFailure) {
    int port;
    {
        LoopbackServer gone([](const std::string& b) { return answer(b); });
        // The server is destroyed here, so nothing listens on its port any more.
        port = gone.port();
    }
    LlamaServerEmbedder e("x", "http://127.0.0.1:" + std::to_string(port), 2);
    EXPECT_EQ(failureOf([&] { e.embed({"a"}, {}); }), Failure::transport);
}

TEST(LlamaServerEmbedder, ASilentServerTimesOut) {
    LoopbackServer server([](const std::string& b) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return answer(b);
    });
    // The server sleeps 2.5 while the client waits 0.3; a time-out is reported as a transport
    // failure, with no kind of its own.
    EXPECT_EQ(failureOf([&] { client(server, 0.3).embed({"a"}, {}); }), Failure::transport);
}

TEST(LlamaServerEmbedder, CancellationPropagatesAsCancelled) {
    LoopbackServer server([](const std::string& b) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return answer(b);
    });
    std::stop_source before;
    before.request_stop();
    EXPECT_THROW(client(server).embed({"a"}, before.get_token()), QuorlatSupport::Cancelled);
    // A stop requested before the call throws Cancelled before any request reaches the server.
    EXPECT_TRUE(server.bodies().empty());

    std::stop_source during;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        during.request_stop();
    });
    // The stop arrives about 100 ms into the server's 1500 ms sleep, so the call in flight is
    // interrupted and ends with Cancelled.
    EXPECT_THROW(client(server).embed({"a"}, during.get_token()), QuorlatSupport::Cancelled);
    canceller.join();
}

TEST(LlamaServerEmbedder, FillsAStoreAndLeavesTextsWithoutAVectorToBeAskedAgain) {
    // The first reply drops the second text; the next call asks for it again.
    int calls = 0;
    LoopbackServer server([&](const std::string& body) {
        ++calls;
        // The first reply covers only index 0, with [3,4].
        if (calls == 1) return LoopbackServer::Reply{200, R"({"data":[{"index":0,"embedding":[3,4]}]})"};
        return answer(body);
    });
    auto embedder = client(server);
    EmbeddingStore store;
    std::vector<EmbeddingRequest> requests{{EmbeddingRequest::Role::passage, "first"},
                                           {EmbeddingRequest::Role::passage, "second"}};
    store.embed(requests, embedder, 32);
    EXPECT_EQ(store.count(), 1u);
    // The stored vector is kept at unit length: [3,4] becomes {0.6,0.8}.
    EXPECT_EQ(store.vector(requests[0].id), (std::vector<float>{0.6f, 0.8f}));
    EXPECT_FALSE(store.contains(requests[1].id));

    store.embed(requests, embedder, 32);
    ASSERT_EQ(server.bodies().size(), 2u);
    // The second call sends only the text the store still lacks.
    EXPECT_EQ(server.bodies()[1], R"({"input":["second"]})");
    EXPECT_TRUE(store.contains(requests[1].id));
}
