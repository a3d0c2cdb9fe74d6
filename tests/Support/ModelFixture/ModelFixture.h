#pragma once
// Tiny GGUF models made at test time from one of llama.cpp's vocabulary
// files (models/ggml-vocab-*.gguf in its source folder): every tokenizer.*
// key of the vocabulary, a llama architecture with a small embedding, two
// layers and F16 weights.
//
// A scripted model emits exactly a chosen list of token ids after any
// prompt, then its end token: each layer's attention output and
// feed-forward down projection are zero, so the last position's state is
// its token's embedding; script token i has the one-hot embedding e_i and
// the output row of token i+1 reads e_i; every other token's embedding is
// the last unit vector, which the first script token's output row reads.
// Script ids must be distinct and fewer than the embedding size minus one.
// A random model (no script) has random weights: for mechanics and speed;
// it may have a real model's shape (the data is streamed to the file).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct llama_model;
struct llama_vocab;

namespace TestSupport::ModelFixture {

struct Options {
    std::filesystem::path vocabulary;
    // Replaces the vocabulary's chat template; an empty text removes it;
    // none keeps it.
    std::optional<std::string> chatTemplate;
    // Token texts to replace (the token keeps its type).
    std::map<std::int32_t, std::string> renamed;
    bool scripted = false;
    std::vector<std::int32_t> script;
    // The token after the script; -1: the vocabulary's end-of-sequence token.
    std::int32_t end = -1;
    // "llama", or "qwen3" (random models only: tied output, q/k norms).
    std::string architecture = "llama";
    int embedding = 64;
    int layers = 2;
    int heads = 4;
    int feedForward = 128;
    int headsKV = 0;     // 0: heads
    int headLength = 0;  // 0: embedding / heads
    std::uint32_t seed = 1;
};

// Writes the model file (atomically: a temporary file, then a rename).
void write(const Options& options, const std::filesystem::path& file);

// The file for these options in `folder`, written when missing; its name
// hashes the options, so test processes share it.
std::filesystem::path cached(const Options& options, const std::filesystem::path& folder);

// A vocabulary file loaded without weights, for choosing token ids.
class Vocabulary {
public:
    explicit Vocabulary(const std::filesystem::path& file);
    ~Vocabulary();
    Vocabulary(const Vocabulary&) = delete;
    Vocabulary& operator=(const Vocabulary&) = delete;

    // Token ids of a plain text (no special-token parsing, no BOS).
    std::vector<std::int32_t> tokenize(const std::string& text) const;
    // The one token whose rendered text is exactly `text`; throws when the
    // text is not a single token.
    std::int32_t id(const std::string& text) const;
    // The token whose vocabulary entry (as stored) is `raw`; -1 when none.
    std::int32_t idOfEntry(const std::string& raw) const;
    // Ids whose attributes have any of these bits (llama_token_attr).
    std::vector<std::int32_t> withAttributes(int bits) const;
    std::int32_t size() const;
    std::int32_t endOfSequence() const;
    std::int32_t endOfTurn() const;
    const llama_vocab* get() const { return vocab_; }

private:
    llama_model* model_;
    const llama_vocab* vocab_;
};

}  // namespace TestSupport::ModelFixture
