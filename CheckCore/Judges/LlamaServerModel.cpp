/*
 * Sends one chat-completion request to the v1/chat/completions path under the base URL and returns
 * the text of the first choice's message. generate first checks for a stop and builds the body
 * with requestBody. It then posts the body through ModelServerExchange with the configured timeout
 * and turns any exchange error into this client's insecure or transport failure. A non-200 status
 * becomes an http failure carrying the status and the start of the body. A 200 reply goes to
 * parseReply, which reads choices[0].message.content.
 */
#include "CheckCore/Judges/LlamaServerModel.h"

#include "CheckCore/Retrieval/ModelServerExchange.h"
#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

namespace {

using Failure = LlamaServerModel::Failure;
using ModelError = LlamaServerModel::Error;

// The same path is joined to baseURL_ by ModelServerExchange both in endpoint and in each post, so
// the URL shown and the URL used agree.
constexpr std::string_view endpointPath = "v1/chat/completions";

// The exchange's failure as this client's.
[[noreturn]] void rethrow(const ModelServerExchange::Error& e) {
    // Only the insecure failure keeps its kind; every other exchange failure is reported as
    // transport, with the exchange's message kept.
    throw ModelError(e.failure() == ModelServerExchange::Failure::insecure ? Failure::insecure : Failure::transport,
                     e.what());
}

}  // namespace

std::string LlamaServerModel::endpoint() const {
    try {
        // Errors from building the URL surface as this client's Error, the same as in generate.
        return ModelServerExchange::endpoint(baseURL_, endpointPath);
    } catch (const ModelServerExchange::Error& e) {
        rethrow(e);
    }
}

std::string LlamaServerModel::requestBody(std::string_view system, std::string_view user,
                                          const std::optional<std::string>& schema, std::int64_t maxTokens) {
    // Each message's members come out sorted: "content" before "role".
    QuorlatSupport::Json messages = QuorlatSupport::Json::array();
    messages.push_back(QuorlatSupport::Json{{"role", "system"}, {"content", std::string(system)}});
    messages.push_back(QuorlatSupport::Json{{"role", "user"}, {"content", std::string(user)}});

    // The top-level object is assembled as text, so its members stay in this order and the schema,
    // already JSON text, is spliced in as given without being parsed or checked.
    std::string body = R"({"messages":)";
    body += QuorlatSupport::dumpJson(messages);
    // Temperature 0 and a fixed seed ask for the same output for the same body.
    body += R"(,"temperature":0,"seed":1,"max_tokens":)";
    body += std::to_string(maxTokens);
    body += R"(,"cache_prompt":false)";
    // With a schema the reply is constrained by a strict json_schema response format named
    // "answer"; without one, no response_format member is written.
    if (schema) {
        body += R"(,"response_format":{"type":"json_schema","json_schema":{"name":"answer","strict":true,"schema":)";
        body += *schema;
        body += "}}";
    }
    body += "}";
    return body;
}

std::string LlamaServerModel::parseReply(std::string_view body) {
    const QuorlatSupport::Json json = QuorlatSupport::parseJson(body);
    const auto noContent = [] { return ModelError(Failure::noContent, "the reply has no message content"); };
    if (!json.is_object()) throw noContent();
    const auto choices = json.find("choices");
    // An empty choices array counts as no content, like a missing one; only the first choice is
    // ever read.
    if (choices == json.end() || !choices->is_array() || choices->empty()) throw noContent();
    const QuorlatSupport::Json& first = choices->front();
    if (!first.is_object()) throw noContent();
    const auto message = first.find("message");
    if (message == first.end() || !message->is_object()) throw noContent();
    const auto content = message->find("content");
    if (content == message->end() || !content->is_string()) throw noContent();
    return content->get<std::string>();
}

std::string LlamaServerModel::generate(const std::string& system, const std::string& user,
                                       const std::optional<std::string>& schema, std::int64_t maxTokens,
                                       std::stop_token stop) {
    // A stop requested before the call throws here, before any body is built or sent.
    QuorlatSupport::throwIfCancelled(stop);
    const std::string body = requestBody(system, user, schema, maxTokens);
    ModelServerExchange::Reply reply;
    try {
        reply = ModelServerExchange::post(baseURL_, endpointPath, body, timeout_, stop);
    } catch (const ModelServerExchange::Error& e) {
        rethrow(e);
    }
    if (reply.status != 200) {
        // Only the first 300 bytes are kept, and they are repaired to valid UTF-8 because the cut
        // may split a multi-byte character.
        std::string start = QuorlatSupport::sanitizeUTF8(std::string_view(reply.body).substr(0, 300));
        throw ModelError(Failure::http, "HTTP status " + std::to_string(reply.status) + " from " + reply.url,
                         reply.status, std::move(start));
    }
    // A 200 reply can still fail: invalid JSON raises whatever parseJson throws, and well-formed
    // JSON without a string at choices[0].message.content throws noContent.
    return parseReply(reply.body);
}

}  // namespace CheckCore
