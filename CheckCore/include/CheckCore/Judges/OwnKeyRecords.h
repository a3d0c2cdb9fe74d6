#pragma once
// What passes between the own-key judge, the hosted-model dialect and
// whatever carries a request: the prompt, the service's reply reduced to
// what the judge and the accounts need, its token usage, the failures of
// the whole path, the body hash that names a request, and the one-operation
// transport interface (HTTP client, answer cache and run gate stack on it).

#include <array>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

struct OwnKeyPrompt {
    std::string system;
    // The cited papers' texts, each already numbered, in sending order.
    std::vector<std::string> papers;
    std::string question;
    // JSON schema of the expected answer, as JSON text.
    std::string schema;

    // A prompt about one paper.
    static OwnKeyPrompt about(std::string system, std::string paper, std::string question, std::string schema) {
        return OwnKeyPrompt{std::move(system), {std::move(paper)}, std::move(question), std::move(schema)};
    }

    bool operator==(const OwnKeyPrompt&) const = default;
};

struct OwnKeyUsage {
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t cacheCreationInputTokens = 0;
    std::int64_t cacheReadInputTokens = 0;

    // Member by member; a sum beyond the 64-bit range stays at the bound
    // (counts come from outside and must not wrap).
    OwnKeyUsage operator+(const OwnKeyUsage& other) const noexcept;
    OwnKeyUsage& operator+=(const OwnKeyUsage& other) noexcept { return *this = *this + other; }

    bool operator==(const OwnKeyUsage&) const = default;
    std::size_t hash() const;
};

// a + b with the result held at the 64-bit bounds.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) noexcept;

struct OwnKeyReply {
    enum class Stop { answered, refused, truncated, other };

    Stop stop = Stop::other;
    std::optional<std::string> stopReason;  // the service's own, unchanged
    std::optional<std::string> text;        // none for a refusal
    std::optional<std::string> model;       // the model that answered
    bool servedByFallback = false;
    std::optional<std::string> refusalCategory;
    OwnKeyUsage usage;
    // Came from stored answers, not from the service; never written.
    bool fromCache = false;

    bool operator==(const OwnKeyReply&) const = default;
    std::size_t hash() const;
};

using QuorlatSupport::caseName;
std::optional<OwnKeyReply::Stop> ownKeyStop(std::string_view name) noexcept;

// A failure of the own-key path. The texts of http and network failures
// have already been redacted by whoever made them: they never hold the key.
class OwnKeyError : public QuorlatSupport::FailureBase {
public:
    enum class Failure { http, network, malformedResponse, notInCache };

    static OwnKeyError http(int status, std::optional<std::string> type, std::string message) {
        return OwnKeyError(Failure::http, status, std::move(type), std::move(message));
    }
    static OwnKeyError network(std::string message) {
        return OwnKeyError(Failure::network, 0, std::nullopt, std::move(message));
    }
    static OwnKeyError malformedResponse() { return OwnKeyError(Failure::malformedResponse, 0, std::nullopt, {}); }
    static OwnKeyError notInCache() { return OwnKeyError(Failure::notInCache, 0, std::nullopt, {}); }

    Failure failure() const noexcept { return failure_; }
    int status() const noexcept { return status_; }  // http only, else 0
    const std::optional<std::string>& type() const noexcept { return type_; }
    const std::string& message() const noexcept { return message_; }

    // The text shown to the user ("HTTP 529 overloaded_error: ...").
    std::string description() const { return what(); }
    // The short code an unjudged reason is made of: "http-529", "network",
    // "malformed", "not-in-cache".
    std::string code() const;
    // A 4xx status that the HTTP client does not retry.
    bool isClientError() const noexcept;

    bool operator==(const OwnKeyError& other) const {
        return failure_ == other.failure_ && status_ == other.status_ && type_ == other.type_ &&
               message_ == other.message_;
    }

private:
    OwnKeyError(Failure failure, int status, std::optional<std::string> type, std::string message);
    Failure failure_;
    int status_;
    std::optional<std::string> type_;
    std::string message_;
};

using QuorlatSupport::caseName;

struct OwnKeyBody {
    OwnKeyBody() = delete;
    // "sha256:" and the 64 lower-case hex digits of the body's digest.
    static std::string hash(std::string_view body);
};

// Told of every attempt a transport makes to send one body, so that the
// run's accounts hold a reservation for each attempt the service may bill
// (the run gate reserves before an attempt and settles after it).
class OwnKeyAttempts {
public:
    virtual ~OwnKeyAttempts() = default;
    // Before attempt `number` (from 1) goes out. May throw to refuse the
    // whole send, which the transport passes on unchanged with nothing sent.
    // False refuses a retry only: the attempt is not sent and the send ends
    // with the failure of the attempt before.
    virtual bool admit(int number) = 0;
    // An admitted attempt brought a reply.
    virtual void answered(const OwnKeyReply& reply) = 0;
    // An admitted attempt brought no reply; `mayBeBilled` when the request
    // may have reached the service (which may then charge for it).
    virtual void failed(bool mayBeBilled) = 0;
};

class OwnKeyTransport {
public:
    virtual ~OwnKeyTransport() = default;
    // Sends one request body. Throws OwnKeyError for every failure of the
    // service or of the path to it, QuorlatSupport::Cancelled when `stop` was
    // requested; a transport may add refusals of its own.
    virtual OwnKeyReply send(const std::string& body, std::stop_token stop) = 0;
    // The same, telling `attempts` of every attempt. This default sends once
    // and counts a failure as possibly billed unless the service answered
    // with an error status (or a stored answer was missing); a transport that
    // retries tells each attempt itself.
    virtual OwnKeyReply send(const std::string& body, std::stop_token stop, OwnKeyAttempts& attempts);
};

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::OwnKeyReply::Stop> {
    using V = CheckCore::OwnKeyReply::Stop;
    static constexpr std::array<std::pair<V, std::string_view>, 4> table{{
        {V::answered, "answered"},
        {V::refused, "refused"},
        {V::truncated, "truncated"},
        {V::other, "other"},
    }};
};

template <>
struct QuorlatSupport::RawValues<CheckCore::OwnKeyError::Failure> {
    using V = CheckCore::OwnKeyError::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 4> table{{
        {V::http, "http"},
        {V::network, "network"},
        {V::malformedResponse, "malformedResponse"},
        {V::notInCache, "notInCache"},
    }};
};
