#pragma once
// The on-device model runtime over llama.cpp. One worker thread, the
// runtime's serial queue, makes every llama.cpp call; generations from
// several threads run one after another. The model loads on the first
// generation, stays loaded for the next ones with the same file, and is
// released by unload(), unloadAndWait() or shutdown().
//
// A generation fills the model's chat template (PromptTemplate), tokenises
// the caller's texts so that they can never produce control or user-defined
// tokens, decodes greedily with those tokens banned, and stops at an
// end-of-generation token, at the token limit, or as soon as the first
// top-level JSON object of the answer has closed.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"

namespace QuorlatCheck {

class LlamaRuntime {
public:
    enum class Failure {
        modelLoadFailed,    // the file is missing or not a model, or nothing is loaded
        contextInitFailed,  // llama.cpp could not make an inference context
        decodeFailed,       // the prompt gave no tokens, a decode failed, or no logits
        promptTooLong,      // more than longestPrompt tokens
    };
    using Error = QuorlatSupport::Error<Failure>;

    static constexpr int contextLength = 4096;
    static constexpr int batchSize = 512;  // context parameter and prompt chunk
    static constexpr int longestPrompt = 4063;
    static constexpr int tokenCeiling = 4095;  // prompt plus generated tokens
    static constexpr int pieceBuffer = 64;     // first try for one token's text

    struct Options {
        // Generation and batch threads; 0 follows the rule (threadCount).
        // The application sets it from the setting "check.model.threads".
        int threads = 0;
        // Called on the worker after each decoded prompt chunk with the
        // number of prompt tokens decoded so far (progress, tests).
        std::function<void(std::int64_t decoded)> promptProgress;
    };

    struct Generation {
        std::string text;
        std::int64_t promptTokens = 0;
        std::int64_t generatedTokens = 0;
        double promptSeconds = 0;
        double generateSeconds = 0;
    };

    LlamaRuntime();
    explicit LlamaRuntime(Options options);
    // Shuts down (see shutdown()).
    ~LlamaRuntime();
    LlamaRuntime(const LlamaRuntime&) = delete;
    LlamaRuntime& operator=(const LlamaRuntime&) = delete;

    // The one instance the application uses, made on first use and never
    // destroyed; its first load registers a process-exit handler that shuts
    // it down.
    static LlamaRuntime& shared();

    // One answer from the model file at modelPath (loaded if it is not the
    // loaded one). Blocks until the worker has run it. maxTokens below 1
    // gives the empty text after the prompt is decoded. Throws Error, or
    // QuorlatSupport::Cancelled when stop is requested (checked after each prompt
    // chunk and before each new token) or the runtime was shut down.
    Generation generate(const std::string& modelPath, const std::string& system, const std::string& user,
                        std::int64_t maxTokens, std::stop_token stop = {});

    // The prompt's token ids as generate() would decode them (loads the
    // model like generate()).
    std::vector<std::int32_t> promptTokens(const std::string& modelPath, const std::string& system,
                                           const std::string& user);

    // Releases the model after the queued work; returns at once.
    void unload();
    // Releases the model after the queued work (waiting for a generation in
    // progress); called on the worker itself it releases directly.
    void unloadAndWait();
    // For the end of the process (the application's quit hook): waits for a
    // running generation, frees the context and the model and joins the
    // worker. Later generations throw QuorlatSupport::Cancelled. Idempotent.
    void shutdown();

    // The thread override from now on (0: the rule); a loaded context takes
    // it at its next generation.
    void setThreads(int threads);

    // How many times a model file was loaded (successfully or not).
    std::int64_t loadCount() const;
    // The loaded model file, waiting behind queued work.
    std::optional<std::string> loadedPath();

    // Processors this process may run on (its affinity mask), at least 1.
    static int activeProcessors();
    // Generation and batch threads: the override when above 0, else the
    // active processors minus 2 but at least 2; never more than the active
    // processors (more threads than cores make decoding collapse).
    static int threadCount(int active, int override);

    // The caller's text cut so that no piece holds the whole text of a
    // literal (a user-defined token): each cut falls just after the first
    // character of the earliest occurrence. Empty text gives no pieces.
    static std::vector<std::string_view> plainPieces(std::string_view text, const std::vector<std::string>& literals);

    // The greedy choice: the lowest index of the largest logit after the
    // banned ids below vocabSize are set to minus infinity (in place).
    static std::int32_t greedy(float* logits, std::int32_t vocabSize, const std::vector<std::int32_t>& banned);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

using QuorlatSupport::caseName;

}  // namespace QuorlatCheck

template <>
struct QuorlatSupport::RawValues<QuorlatCheck::LlamaRuntime::Failure> {
    using V = QuorlatCheck::LlamaRuntime::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 4> table{{
        {V::modelLoadFailed, "modelLoadFailed"},
        {V::contextInitFailed, "contextInitFailed"},
        {V::decodeFailed, "decodeFailed"},
        {V::promptTooLong, "promptTooLong"},
    }};
};
