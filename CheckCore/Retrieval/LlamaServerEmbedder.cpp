/*
 * Sends a batch of texts to a model server's embeddings endpoint and turns the JSON reply into one
 * float vector per text. embed builds the {"input": [...]} body and hands the POST to
 * ModelServerExchange. It converts that exchange's errors into this client's Error through
 * rethrow. A non-200 status becomes an http failure, and a 200 body goes through parseReply, which
 * puts each vector in the slot named by its "index". endpoint only resolves the URL through the
 * same exchange, so a bad URL gives the same insecure failure as a call to embed would.
 */
#include "CheckCore/Retrieval/LlamaServerEmbedder.h"

#include <cmath>

#include "CheckCore/Retrieval/ModelServerExchange.h"
#include "QuorlatSupport/Cancellation.h"
#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

namespace {

using Failure = LlamaServerEmbedder::Failure;
using EmbedderError = LlamaServerEmbedder::Error;

constexpr std::string_view endpointPath = "v1/embeddings";

// The exchange's failure as this client's.
[[noreturn]] void rethrow(const ModelServerExchange::Error& e) {
    // Any exchange failure other than insecure is reported as transport; the exchange's message is
    // kept as it is.
    throw EmbedderError(e.failure() == ModelServerExchange::Failure::insecure ? Failure::insecure : Failure::transport,
                        e.what());
}

}  // namespace

std::string LlamaServerEmbedder::endpoint() const {
    try {
        return ModelServerExchange::endpoint(baseURL_, endpointPath);
    } catch (const ModelServerExchange::Error& e) {
        // rethrow is [[noreturn]], so control never falls off the end of this non-void function.
        rethrow(e);
    }
}

std::vector<std::vector<float>> LlamaServerEmbedder::embed(const std::vector<std::string>& texts,
                                                           std::stop_token stop) {
    // Checked before any work, so a stop that was already requested costs no JSON building and no
    // connection.
    QuorlatSupport::throwIfCancelled(stop);
    QuorlatSupport::Json input = QuorlatSupport::Json::array();
    for (const auto& t : texts) input.push_back(t);
    QuorlatSupport::Json payload = QuorlatSupport::Json::object();
    payload["input"] = std::move(input);
    // body must stay alive through the post call, because the exchange hands curl a pointer to its
    // bytes.
    const std::string body = QuorlatSupport::dumpJson(payload);

    ModelServerExchange::Reply reply;
    try {
        reply = ModelServerExchange::post(baseURL_, endpointPath, body, timeout_, stop);
    } catch (const ModelServerExchange::Error& e) {
        rethrow(e);
    }
    // Any status but 200, including 0 for a non-HTTP answer, is an http failure. The 300-byte cut
    // can split a multi-byte character, which is why it goes through sanitizeUTF8.
    if (reply.status != 200) {
        std::string start = QuorlatSupport::sanitizeUTF8(std::string_view(reply.body).substr(0, 300));
        throw EmbedderError(Failure::http, "HTTP status " + std::to_string(reply.status) + " from " + reply.url,
                            reply.status, std::move(start));
    }
    // texts.size() fixes the result length, so a reply with fewer items leaves empty vectors
    // rather than a shorter result.
    return parseReply(reply.body, texts.size());
}

std::vector<std::vector<float>> LlamaServerEmbedder::parseReply(const std::string& body, std::size_t count) {
    QuorlatSupport::Json json = QuorlatSupport::parseJson(body);
    // Each rejected form becomes a shape failure with its reason; a body that is not JSON at all
    // is thrown by parseJson before this point.
    auto shape = [](const std::string& why) { return EmbedderError(Failure::shape, "unexpected reply: " + why); };
    if (!json.is_object()) throw shape("not an object");
    auto data = json.find("data");
    if (data == json.end() || !data->is_array()) throw shape("no \"data\" array");
    // Slots start empty. A slot that no item names stays empty, and an item that repeats an index
    // replaces the earlier vector.
    std::vector<std::vector<float>> result(count);
    for (const auto& item : *data) {
        if (!item.is_object()) throw shape("a \"data\" item is not an object");
        auto index = item.find("index");
        if (index == item.end() || !index->is_number_integer()) throw shape("an item without an integer \"index\"");
        std::size_t at = 0;
        // An integer may parse as unsigned or signed. Each branch checks bounds before the cast,
        // so with count 3 both index 3 and index -1 are rejected as out of range.
        if (index->is_number_unsigned()) {
            auto u = index->get<std::uint64_t>();
            if (u >= count) throw shape("index out of range");
            at = static_cast<std::size_t>(u);
        } else {
            auto i = index->get<std::int64_t>();
            if (i < 0 || static_cast<std::uint64_t>(i) >= count) throw shape("index out of range");
            at = static_cast<std::size_t>(i);
        }
        auto embedding = item.find("embedding");
        if (embedding == item.end() || !embedding->is_array()) throw shape("an item without an \"embedding\" array");
        std::vector<float> vector;
        vector.reserve(embedding->size());
        for (const auto& x : *embedding) {
            if (!x.is_number()) throw shape("an embedding component is not a number");
            // Narrowing to float: a double such as 1e300 becomes infinity here, which the
            // finiteness check then rejects.
            auto f = static_cast<float>(x.get<double>());
            // A component outside single precision (or written as one)
            // would poison every similarity with this vector.
            if (!std::isfinite(f)) throw shape("an embedding component is not finite");
            vector.push_back(f);
        }
        result[at] = std::move(vector);
    }
    return result;
}

}  // namespace CheckCore
