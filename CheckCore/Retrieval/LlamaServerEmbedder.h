#pragma once
// An embedding client for a local model server (such as the llama.cpp
// server) through its "v1/embeddings" endpoint: one POST per call with the
// texts as {"input": [...]}, the vectors read from "data"[i]["embedding"]
// at "data"[i]["index"].
//
// Plain http is accepted only for loopback hosts (127.0.0.0/8, ::1,
// localhost); any other host needs https. Redirects are not followed.

#include <array>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CheckCore/Retrieval/ModelServerExchange.h"
#include "CheckCore/Retrieval/TextEmbedder.h"
#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

class LlamaServerEmbedder : public TextEmbedder {
public:
    enum class Failure {
        http,       // status other than 200 (0: no HTTP answer); status() and body() say more
        shape,      // a status-200 reply whose JSON is not of the expected form
        transport,  // the exchange itself failed: refused, timed out, reset, too large
        insecure,   // the URL is not https, nor http to a loopback host, or is malformed
    };

    class Error : public QuorlatSupport::Error<Failure> {
    public:
        Error(Failure failure, const std::string& message, long status = 0, std::string body = {})
            : QuorlatSupport::Error<Failure>(failure, message), status_(status), body_(std::move(body)) {}
        // For http: the HTTP status (0 when the answer was not HTTP) and the
        // first 300 bytes of the reply as text.
        long status() const noexcept { return status_; }
        const std::string& body() const noexcept { return body_; }

    private:
        long status_;
        std::string body_;
    };

    // Replies larger than this are a transport failure.
    static constexpr std::size_t maxReplyBytes = ModelServerExchange::maxReplyBytes;

    LlamaServerEmbedder(std::string name, std::string baseURL, double timeout)
        : name_(std::move(name)), baseURL_(std::move(baseURL)), timeout_(timeout) {}

    std::string name() const override { return name_; }
    const std::string& baseURL() const noexcept { return baseURL_; }
    // Seconds without progress before the exchange is given up.
    double timeout() const noexcept { return timeout_; }

    // One vector per text, in order; a text the reply gives no vector keeps
    // an empty one. Throws Error, QuorlatSupport::JsonError (a reply that is not
    // JSON) or QuorlatSupport::Cancelled.
    std::vector<std::vector<float>> embed(const std::vector<std::string>& texts, std::stop_token stop) override;

    // The endpoint URL: baseURL with the path component "v1/embeddings"
    // appended. Throws Error(insecure) for a URL this client will not use.
    std::string endpoint() const;

    // Reads a status-200 reply body for `count` inputs (exposed for tests).
    static std::vector<std::vector<float>> parseReply(const std::string& body, std::size_t count);

private:
    std::string name_;
    std::string baseURL_;
    double timeout_;
};

using QuorlatSupport::caseName;

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::LlamaServerEmbedder::Failure> {
    using V = CheckCore::LlamaServerEmbedder::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 4> table{{
        {V::http, "http"},
        {V::shape, "shape"},
        {V::transport, "transport"},
        {V::insecure, "insecure"},
    }};
};
