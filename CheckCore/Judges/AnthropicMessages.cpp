/*
 * Builds requests for Anthropic's Messages API and turns its HTTP answers into an OwnKeyReply or a
 * thrown OwnKeyError. ownKeyDialect hands out this dialect for the "anthropic" provider; body
 * serializes a prompt, request adds the URL, key and headers, and reply reads the answer the
 * connection brings back. The usesFallbacks setting must agree across body, headers and
 * fallbackPricings, and each one checks it on its own. Any text taken from an answer, success or
 * error, passes through redactedErrorText before it is stored.
 */
#include "CheckCore/Judges/AnthropicMessages.h"

#include <cmath>
#include <limits>

#include "CheckCore/Judges/OrderedJSON.h"
#include "QuorlatSupport/Json.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

// Any other provider gives null, so callers must check the result before use.
std::shared_ptr<OwnKeyDialect> ownKeyDialect(const std::string& provider, const std::string& model) {
    if (provider != "anthropic") return nullptr;
    auto dialect = std::make_shared<AnthropicMessages>();
    dialect->modelID = model;
    return dialect;
}

// A secret of fewer than 8 graphemes, or none at all, is not masked by its value; only the general
// OwnKeyRedaction::redact pass applies to the text.
std::string redactedErrorText(std::string_view text, const OwnKeySecret* secret) {
    if (secret && QuorlatSupport::graphemeCount(secret->value()) >= 8)
        return OwnKeyRedaction::redact(text, secret->value());
    return OwnKeyRedaction::redact(text);
}

// Empty when fallbacks are off; a fallback model with no known price is skipped, so the list can
// be shorter than fallbackModels.
std::vector<OwnKeyPricing> AnthropicMessages::fallbackPricings() const {
    std::vector<OwnKeyPricing> prices;
    if (!usesFallbacks) return prices;
    for (std::string_view id : fallbackModels)
        if (auto price = OwnKeyPricing::forModel(id)) prices.push_back(*price);
    return prices;
}

// Content order is each paper as its own block, then the question; with two papers it is [paper0,
// paper1 + cache_control, question], so the question stays outside the cached prefix. With no
// papers there is no cache marker at all.
std::string AnthropicMessages::body(const OwnKeyPrompt& prompt) const {
    using J = OrderedJSON;
    const auto textBlock = [](const std::string& text) {
        return J::object({{"type", J::string("text")}, {"text", J::string(text)}});
    };
    J::Array content;
    for (std::size_t i = 0; i < prompt.papers.size(); ++i) {
        if (i + 1 < prompt.papers.size()) {
            content.push_back(textBlock(prompt.papers[i]));
        } else {
            // The cache marker closes the prefix the service may keep.
            content.push_back(J::object({{"type", J::string("text")},
                                         {"text", J::string(prompt.papers[i])},
                                         {"cache_control", J::object({{"type", J::string("ephemeral")}})}}));
        }
    }
    content.push_back(textBlock(prompt.question));

    J::Object members;
    members.emplace_back("model", J::string(modelID));
    members.emplace_back("max_tokens", J::integer(maxTokens));
    // Members are emitted in insertion order: model, max_tokens, system, messages, output_config,
    // then fallbacks when enabled.
    members.emplace_back("system", J::array({textBlock(prompt.system)}));
    members.emplace_back(
        "messages", J::array({J::object({{"role", J::string("user")}, {"content", J::array(std::move(content))}})}));
    members.emplace_back(
        "output_config",
        J::object({{"effort", J::string(effort)},
                   {"format", J::object({{"type", J::string("json_schema")}, {"schema", J::raw(prompt.schema)}})}}));
    if (usesFallbacks) members.emplace_back("fallbacks", J::string("default"));
    return J::object(std::move(members)).text();
}

// The beta header is added under the same usesFallbacks test that adds the "fallbacks" member to
// the body, so the two appear together.
std::vector<std::pair<std::string, std::string>> AnthropicMessages::headers() const {
    std::vector<std::pair<std::string, std::string>> list = {{"anthropic-version", std::string(apiVersion)},
                                                             {"content-type", "application/json"}};
    if (usesFallbacks) list.emplace_back("anthropic-beta", std::string(fallbackBeta));
    return list;
}

OwnKeyHTTPRequest AnthropicMessages::request(const std::string& body, const OwnKeySecret& secret) const {
    OwnKeyHTTPRequest request;
    request.url = baseURL;
    if (request.url.empty() || request.url.back() != '/') request.url += '/';
    request.url += "messages";
    request.method = "POST";
    // Read by the connection as seconds of silence; it converts it to milliseconds.
    request.timeout = 60;
    request.headers.emplace_back("x-api-key", secret.value());
    for (auto& header : headers()) request.headers.push_back(std::move(header));
    request.body = body;
    return request;
}

namespace {

using Json = QuorlatSupport::Json;

// Null for a non-object or a missing key, so callers can probe any JSON value without type checks
// first.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A member that exists but is not a string reads as absent.
std::optional<std::string> stringMember(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (v && v->is_string()) return v->get<std::string>();
    return std::nullopt;
}

// Null, a non-array, or any non-object element gives false; an empty array gives true.
bool isArrayOfObjects(const Json* v) {
    if (!v || !v->is_array()) return false;
    for (const Json& e : *v)
        if (!e.is_object()) return false;
    return true;
}

// An integer, or a number truncated toward zero; beyond the 64-bit range
// it stays at the bound. Anything else counts 0.
std::int64_t count(const Json& object, const char* key) {
    // Examples: 3.9 becomes 3, -3.9 becomes -3, 1e20 becomes the int64 maximum, and a string or
    // boolean counts 0.
    const Json* v = member(object, key);
    if (!v) return 0;
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(u);
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    if (v->is_number_float()) {
        double d = std::trunc(v->get<double>());
        if (std::isnan(d)) return 0;
        // 9223372036854775807.0 rounds to 2^63 as a double, so >= catches every float too large
        // for int64 before the cast.
        if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
        if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    return 0;
}

// Each of the four counts is read on its own, so a missing one is 0 while the others stay.
OwnKeyUsage countsOf(const Json& object) {
    return OwnKeyUsage{count(object, "input_tokens"), count(object, "output_tokens"),
                       count(object, "cache_creation_input_tokens"), count(object, "cache_read_input_tokens")};
}

// Token counts of a reply's "usage" object: summed over its iterations when
// any carries counts, else its own. Non-integral numbers are truncated
// toward zero; numbers beyond the 64-bit range and sums that would overflow
// stay at the bound.
OwnKeyUsage usageOf(const Json& usage) {
    const Json* iterations = member(usage, "iterations");
    std::vector<const Json*> counted;
    // An iteration counts only if it carries input_tokens or output_tokens; with iterations {in
    // 10, out 5} and {in 3, out 2} the result is in 13, out 7 and the top-level counts are
    // ignored.
    if (isArrayOfObjects(iterations))
        for (const Json& it : *iterations)
            if (it.contains("input_tokens") || it.contains("output_tokens")) counted.push_back(&it);
    if (counted.empty()) return countsOf(usage);
    OwnKeyUsage sum;
    for (const Json* it : counted) sum += countsOf(*it);
    return sum;
}

}  // namespace

// A 2xx answer must be a JSON object or malformedResponse is thrown; a refusal returns early with
// no text; any other status always throws an http error.
OwnKeyReply AnthropicMessages::reply(int status, const OwnKeyHeaders&, const std::string& data,
                                     const OwnKeySecret* secret) const {
    std::optional<Json> json = QuorlatSupport::tryParseJson(data);
    if (status >= 200 && status <= 299) {
        if (!json || !json->is_object()) throw OwnKeyError::malformedResponse();
        OwnKeyReply reply;
        reply.stopReason = stringMember(*json, "stop_reason");
        const Json* usageObject = member(*json, "usage");
        if (usageObject && usageObject->is_object()) {
            reply.usage = usageOf(*usageObject);
            const Json* iterations = member(*usageObject, "iterations");
            if (isArrayOfObjects(iterations))
                for (const Json& it : *iterations)
                    if (stringMember(it, "type") == "fallback_message") reply.servedByFallback = true;
        }
        reply.model = stringMember(*json, "model");
        // A service may echo the key even in a success: nothing of a reply
        // is kept, stored or shown before the key is masked in it.
        const auto masked = [secret](std::optional<std::string>& text) {
            if (text) text = redactedErrorText(*text, secret);
        };
        masked(reply.model);
        if (reply.stopReason == "refusal") {
            reply.stop = OwnKeyReply::Stop::refused;
            if (const Json* details = member(*json, "stop_details"); details && details->is_object())
                reply.refusalCategory = stringMember(*details, "category");
            masked(reply.refusalCategory);
            return reply;
        }
        std::string text;
        const Json* content = member(*json, "content");
        // Only blocks typed "text" with a string "text" contribute, joined with no separator;
        // other block types are skipped.
        if (isArrayOfObjects(content))
            for (const Json& block : *content)
                if (stringMember(block, "type") == "text")
                    if (auto piece = stringMember(block, "text")) text += *piece;
        reply.text = std::move(text);
        masked(reply.text);
        if (reply.stopReason == "end_turn" || reply.stopReason == "stop_sequence")
            reply.stop = OwnKeyReply::Stop::answered;
        else if (reply.stopReason == "max_tokens")
            reply.stop = OwnKeyReply::Stop::truncated;
        else
            reply.stop = OwnKeyReply::Stop::other;
        // Masked last, after the stop mapping above has compared the unmasked value.
        masked(reply.stopReason);
        return reply;
    }

    // Redaction comes before the cut, so a key that straddles the cut
    // cannot leave a piece of itself behind.
    if (json && json->is_object()) {
        // Only an error object with a string "message" takes this path; its type and message are
        // masked, and the message is then cut to errorTextLimit graphemes.
        const Json* error = member(*json, "error");
        if (error && error->is_object()) {
            if (auto message = stringMember(*error, "message")) {
                std::optional<std::string> type = stringMember(*error, "type");
                if (type) type = redactedErrorText(*type, secret);
                std::string text = QuorlatSupport::graphemePrefix(redactedErrorText(*message, secret), errorTextLimit);
                throw OwnKeyError::http(status, std::move(type), std::move(text));
            }
        }
    }
    // Only a window of the body is looked at: the cut plus room for a key
    // that begins inside it.
    const std::size_t keyRoom = secret ? secret->value().size() : 0;
    // With a 100-byte key the window is errorTextLimit + 116 bytes, so a key starting just before
    // the cut is still whole when redacted.
    const std::size_t window = std::min(data.size(), errorTextLimit + keyRoom + 16);
    std::string redacted = redactedErrorText(std::string_view(data).substr(0, window), secret);
    // This cut counts bytes and can end inside a UTF-8 sequence, which is why the result goes
    // through sanitizeUTF8.
    std::string text = QuorlatSupport::sanitizeUTF8(std::string_view(redacted).substr(0, errorTextLimit));
    throw OwnKeyError::http(status, std::nullopt, std::move(text));
}

}  // namespace CheckCore
