#pragma once
// The on-device judging model as the model judge's TextModel: every answer
// comes from LlamaRuntime::shared() (or the given runtime) with the model
// file at modelFile. A missing or damaged file surfaces as
// LlamaRuntime::Failure::modelLoadFailed.

#include <filesystem>

#include "CheckCore/Judges/TextModel.h"
#include "QuorlatCheck/OnDeviceModel/Runtime/LlamaRuntime.h"

namespace QuorlatCheck {

class LlamaTextModel : public CheckCore::TextModel {
public:
    // The model id recorded in judgments.
    static constexpr const char* modelName = "qwen3-4b-instruct-2507-q4km";
    // The model's file name inside the application's "models" folder.
    static constexpr const char* fileName = "Qwen3-4B-Instruct-2507-Q4_K_M.gguf";

    explicit LlamaTextModel(std::filesystem::path modelFile, LlamaRuntime* runtime = nullptr)
        : modelFile_(std::move(modelFile)), runtime_(runtime ? runtime : &LlamaRuntime::shared()) {}

    std::string name() const override { return modelName; }

    // The runtime's answer; the schema is not used (decoding stops when the
    // first JSON object closes).
    std::string generate(const std::string& system, const std::string& user, const std::optional<std::string>& schema,
                         std::int64_t maxTokens, std::stop_token stop) override;

    const std::filesystem::path& modelFile() const noexcept { return modelFile_; }

private:
    std::filesystem::path modelFile_;
    LlamaRuntime* runtime_;
};

}  // namespace QuorlatCheck
