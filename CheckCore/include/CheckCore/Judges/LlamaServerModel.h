#pragma once
// A text model served by a local model server (such as the llama.cpp
// server) through its chat-completions endpoint, "v1/chat/completions"
// below the base URL: one POST per answer, the system and user texts as two
// messages, greedy sampling with a fixed seed, the server's prompt cache
// off, and the schema, when given, as a constrained response format. The
// answer is the first choice's message content, unchanged.
//
// Plain http is accepted only for loopback hosts; any other host needs
// https. Replies are capped at ModelServerExchange::maxReplyBytes; a
// requested stop ends the exchange. There is no retry.

#include <array>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "CheckCore/Judges/TextModel.h"
#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

class LlamaServerModel : public TextModel {
public:
    enum class Failure {
        http,       // status other than 200 (0: no HTTP answer); status() and body() say more
        noContent,  // a status-200 reply without a first choice's message content text
        transport,  // the exchange itself failed: refused, timed out, reset, too large
        insecure,   // the URL is not https, nor http to a loopback host, or is malformed
    };

    class Error : public QuorlatSupport::Error<Failure> {
    public:
        Error(Failure failure, const std::string& message, long status = 0, std::string body = {})
            : QuorlatSupport::Error<Failure>(failure, message), status_(status), body_(std::move(body)) {}
        // For http: the HTTP status (0 when the answer was not HTTP) and the
        // first 300 bytes of the reply as text (a character cut at the end
        // or malformed becomes U+FFFD).
        long status() const noexcept { return status_; }
        const std::string& body() const noexcept { return body_; }

    private:
        long status_;
        std::string body_;
    };

    LlamaServerModel(std::string name, std::string baseURL, double timeout)
        : name_(std::move(name)), baseURL_(std::move(baseURL)), timeout_(timeout) {}

    std::string name() const override { return name_; }
    const std::string& baseURL() const noexcept { return baseURL_; }
    // Seconds without progress before the exchange is given up.
    double timeout() const noexcept { return timeout_; }

    // The content of the server's answer. Throws Error, QuorlatSupport::JsonError
    // (a status-200 reply that is not JSON) or QuorlatSupport::Cancelled.
    std::string generate(const std::string& system, const std::string& user, const std::optional<std::string>& schema,
                         std::int64_t maxTokens, std::stop_token stop) override;

    // The endpoint URL: baseURL with the path components
    // "v1/chat/completions" appended. Throws Error(insecure) for a URL this
    // client will not use.
    std::string endpoint() const;

    // The request body, byte for byte: {"messages":[...],"temperature":0,
    // "seed":1,"max_tokens":N,"cache_prompt":false} with, when a schema is
    // given, "response_format" carrying the schema text as it stands.
    static std::string requestBody(std::string_view system, std::string_view user,
                                   const std::optional<std::string>& schema, std::int64_t maxTokens);

    // The content of a status-200 reply body. Throws QuorlatSupport::JsonError or
    // Error(noContent).
    static std::string parseReply(std::string_view body);

private:
    std::string name_;
    std::string baseURL_;
    double timeout_;
};

using QuorlatSupport::caseName;

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::LlamaServerModel::Failure> {
    using V = CheckCore::LlamaServerModel::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 4> table{{
        {V::http, "http"},
        {V::noContent, "noContent"},
        {V::transport, "transport"},
        {V::insecure, "insecure"},
    }};
};
