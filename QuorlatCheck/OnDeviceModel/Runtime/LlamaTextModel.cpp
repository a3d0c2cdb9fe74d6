/*
 * Passes each request to the runtime with this model's file path, ignores the schema argument and
 * returns only the generated text.
 */
#include "QuorlatCheck/OnDeviceModel/Runtime/LlamaTextModel.h"

namespace QuorlatCheck {

std::string LlamaTextModel::generate(const std::string& system, const std::string& user,
                                     const std::optional<std::string>&, std::int64_t maxTokens, std::stop_token stop) {
    return runtime_->generate(modelFile_.string(), system, user, maxTokens, std::move(stop)).text;
}

}  // namespace QuorlatCheck
