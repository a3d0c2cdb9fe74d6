#pragma once
// The interface of an embedding engine.

#include <stop_token>
#include <string>
#include <vector>

namespace CheckCore {

class TextEmbedder {
public:
    virtual ~TextEmbedder() = default;

    // The engine's name.
    virtual std::string name() const = 0;
    // One vector per text, in the same order. Blocks; may fail with the
    // engine's errors; throws QuorlatSupport::Cancelled when `stop` is requested.
    virtual std::vector<std::vector<float>> embed(const std::vector<std::string>& texts, std::stop_token stop) = 0;
};

}  // namespace CheckCore
