#pragma once
// The interface of a text model: one answer text from a system text and a
// user text, optionally held to a JSON schema, within a limit of new
// tokens. The model judge talks only to this interface; the local
// model-server client and the on-device model implement it.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

namespace CheckCore {

class TextModel {
public:
    virtual ~TextModel() = default;

    // The model's name; it enters the model judge's engine identifier,
    // method and prompt hash.
    virtual std::string name() const = 0;

    // One answer. `schema` is the text of a JSON schema the answer must
    // follow; `maxTokens` the most new tokens. Blocks; may throw anything
    // (callers take any failure for the absence of an answer);
    // QuorlatSupport::Cancelled when `stop` is requested.
    virtual std::string generate(const std::string& system, const std::string& user,
                                 const std::optional<std::string>& schema, std::int64_t maxTokens,
                                 std::stop_token stop) = 0;
};

}  // namespace CheckCore
