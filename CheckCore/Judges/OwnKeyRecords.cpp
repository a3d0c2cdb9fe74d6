/*
 * Defines the value types of own-key calls (token usage, replies and errors) with their hashes and
 * JSON forms, plus a send wrapper that accounts for each attempt. Usage sums saturate instead of
 * overflowing. A reply's stop kind is read back by its case name. An error builds its message and
 * short code from its failure kind and HTTP status. The wrapping send asks OwnKeyAttempts to admit
 * the request, sends it, then reports either the answer or whether a failure may have reached the
 * service.
 */
#include "CheckCore/Judges/OwnKeyRecords.h"

#include <limits>

#include "CheckCore/Judges/JSONForms.h"
#include "CheckCore/Text/SHA256Digest.h"
#include "QuorlatSupport/Hash.h"

namespace CheckCore {

// Overflow needs both operands to share a sign, so b's sign picks the bound. For example, max + 1
// gives max and min + (-1) gives min.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

OwnKeyUsage OwnKeyUsage::operator+(const OwnKeyUsage& o) const noexcept {
    return OwnKeyUsage{saturatingAdd(inputTokens, o.inputTokens), saturatingAdd(outputTokens, o.outputTokens),
                       saturatingAdd(cacheCreationInputTokens, o.cacheCreationInputTokens),
                       saturatingAdd(cacheReadInputTokens, o.cacheReadInputTokens)};
}

// Mixes the four counts in a fixed order, so equal usages hash alike.
std::size_t OwnKeyUsage::hash() const {
    QuorlatSupport::Hasher h;
    h.add(inputTokens);
    h.add(outputTokens);
    h.add(cacheCreationInputTokens);
    h.add(cacheReadInputTokens);
    return h.value();
}

QuorlatSupport::Json toJSON(const OwnKeyUsage& record) {
    return QuorlatSupport::Json{{"input_tokens", record.inputTokens},
                                {"output_tokens", record.outputTokens},
                                {"cache_creation_input_tokens", record.cacheCreationInputTokens},
                                {"cache_read_input_tokens", record.cacheReadInputTokens}};
}

OwnKeyUsage fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<OwnKeyUsage>) {
    QuorlatSupport::JsonReader r(json, "usage");
    return OwnKeyUsage{r.integer("input_tokens"), r.integer("output_tokens"), r.integer("cache_creation_input_tokens"),
                       r.integer("cache_read_input_tokens")};
}

// Compares the name with the caseName of each of the four stops. An unknown name gives nullopt.
std::optional<OwnKeyReply::Stop> ownKeyStop(std::string_view name) noexcept {
    for (auto stop : {OwnKeyReply::Stop::answered, OwnKeyReply::Stop::refused, OwnKeyReply::Stop::truncated,
                      OwnKeyReply::Stop::other})
        if (name == caseName(stop)) return stop;
    return std::nullopt;
}

// fromCache takes part in the hash even though toJSON never writes it.
std::size_t OwnKeyReply::hash() const {
    QuorlatSupport::Hasher h;
    h.add(static_cast<int>(stop));
    h.add(stopReason);
    h.add(text);
    h.add(model);
    h.add(servedByFallback);
    h.add(refusalCategory);
    h.add(usage);
    h.add(fromCache);
    return h.value();
}

QuorlatSupport::Json toJSON(const OwnKeyReply& record) {
    QuorlatSupport::Json json = QuorlatSupport::Json::object();
    json["stop"] = caseName(record.stop);
    QuorlatSupport::putOptional(json, "stop_reason", record.stopReason);
    QuorlatSupport::putOptional(json, "text", record.text);
    QuorlatSupport::putOptional(json, "model", record.model);
    json["served_by_fallback"] = record.servedByFallback;
    QuorlatSupport::putOptional(json, "refusal_category", record.refusalCategory);
    json["usage"] = toJSON(record.usage);
    return json;
}

OwnKeyReply fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<OwnKeyReply>) {
    QuorlatSupport::JsonReader r(json, "reply");
    OwnKeyReply reply;
    const std::string stop = r.string("stop");
    auto parsed = ownKeyStop(stop);
    if (!parsed)
        throw QuorlatSupport::JsonError(QuorlatSupport::JsonFailure::dataCorrupted,
                                        "reply: unknown stop \"" + stop + "\"");
    reply.stop = *parsed;
    reply.stopReason = r.optionalString("stop_reason");
    reply.text = r.optionalString("text");
    reply.model = r.optionalString("model");
    reply.servedByFallback = r.boolean("served_by_fallback");
    reply.refusalCategory = r.optionalString("refusal_category");
    reply.usage = QuorlatSupport::fromJSON<OwnKeyUsage>(r.require("usage"));
    // JSON never stores fromCache, so a reply read back always starts as not cached.
    reply.fromCache = false;
    return reply;
}

namespace {

// The HTTP text reads, for example, "HTTP 429 rate_limit_error: message". Malformed and
// not-in-cache failures drop the message. The final return covers a value outside the four cases.
std::string describe(OwnKeyError::Failure failure, int status, const std::optional<std::string>& type,
                     const std::string& message) {
    switch (failure) {
        case OwnKeyError::Failure::http: {
            std::string text = "HTTP " + std::to_string(status);
            if (type) text += " " + *type;
            return text + ": " + message;
        }
        case OwnKeyError::Failure::network: return "つながらない: " + message;
        case OwnKeyError::Failure::malformedResponse: return "答えが読めない形";
        case OwnKeyError::Failure::notInCache: return "答えの控えに無い";
    }
    return message;
}

}  // namespace

OwnKeyError::OwnKeyError(Failure failure, int status, std::optional<std::string> type, std::string message)
    : QuorlatSupport::FailureBase(CheckCore::caseName(failure), describe(failure, status, type, message)),
      failure_(failure),
      status_(status),
      type_(std::move(type)),
      message_(std::move(message)) {}

// For example, an HTTP 503 failure gives "http-503".
std::string OwnKeyError::code() const {
    switch (failure_) {
        case Failure::http: return "http-" + std::to_string(status_);
        case Failure::network: return "network";
        case Failure::malformedResponse: return "malformed";
        case Failure::notInCache: return "not-in-cache";
    }
    return "error";
}

// True only for HTTP 4xx statuses other than 408, 409 and 429, so 400 is true and 429 is false.
// Network, malformed and not-in-cache failures are never client errors.
bool OwnKeyError::isClientError() const noexcept {
    return failure_ == Failure::http && status_ >= 400 && status_ <= 499 && status_ != 408 && status_ != 409 &&
           status_ != 429;
}

// The result is "sha256:" followed by the hex digest of the body bytes.
std::string OwnKeyBody::hash(std::string_view body) {
    return "sha256:" + SHA256Digest::hexOf(SHA256Digest::hash(body));
}

// When attempts refuses to admit one more request, a network error is thrown and nothing is sent.
// failed() gets true whenever the request may have reached the service. Each catch rethrows the
// original exception, and answered() runs only after a reply arrives.
OwnKeyReply OwnKeyTransport::send(const std::string& body, std::stop_token stop, OwnKeyAttempts& attempts) {
    if (!attempts.admit(1)) throw OwnKeyError::network("the request was not sent");
    OwnKeyReply reply;
    try {
        reply = send(body, stop);
    } catch (const OwnKeyError& e) {
        // An error status is the service's answer, which bills nothing; a
        // missing stored answer never reached it.
        attempts.failed(e.failure() != OwnKeyError::Failure::http && e.failure() != OwnKeyError::Failure::notInCache);
        throw;
    } catch (...) {
        // Whether the request went out cannot be told from here.
        attempts.failed(true);
        throw;
    }
    attempts.answered(reply);
    return reply;
}

}  // namespace CheckCore
