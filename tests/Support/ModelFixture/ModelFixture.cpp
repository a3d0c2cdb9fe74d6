/*
 * Builds tiny GGUF models from a llama.cpp vocabulary file and loads vocabularies for choosing
 * token ids. write copies the vocabulary's tokenizer keys and adds architecture hyperparameters.
 * It then plans every tensor with a per-element value function, writes only the metadata to a
 * temporary file, and appends each tensor's data row by row at the offsets gguf assigned before
 * renaming the file into place. cached hashes all options into a file name and calls write only
 * when that file is missing. Vocabulary owns a vocab-only llama_model and answers queries through
 * llama's vocab functions.
 */
#include "tests/Support/ModelFixture/ModelFixture.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>

#include <ggml.h>
#include <gguf.h>
#include <llama.h>

namespace TestSupport::ModelFixture {

namespace {

// Log callback that drops every message; it is installed before any llama call so that loading
// stays silent.
void quiet(ggml_log_level, const char*, void*) {}

// These deleters let unique_ptr free the gguf and ggml contexts on every path, including the
// throws in write.
struct GgufDeleter {
    void operator()(gguf_context* c) const { gguf_free(c); }
};
struct GgmlDeleter {
    void operator()(ggml_context* c) const { ggml_free(c); }
};
using Gguf = std::unique_ptr<gguf_context, GgufDeleter>;
using Ggml = std::unique_ptr<ggml_context, GgmlDeleter>;

// With no_alloc true and no ggml context requested, only the key-value metadata and tensor
// descriptions are read, never tensor data; throws when the file cannot be parsed.
Gguf openMeta(const std::filesystem::path& file) {
    gguf_init_params params{true, nullptr};
    Gguf ctx(gguf_init_from_file(file.c_str(), params));
    if (!ctx) throw std::runtime_error("cannot read " + file.string());
    return ctx;
}

// Turns a missing key into an exception naming it, instead of a negative index passed on to the
// gguf getters.
std::int64_t key(const gguf_context* ctx, const char* name) {
    const std::int64_t id = gguf_find_key(ctx, name);
    if (id < 0) throw std::runtime_error(std::string("no key ") + name);
    return id;
}

}  // namespace

void write(const Options& options, const std::filesystem::path& file) {
    llama_log_set(quiet, nullptr);
    Gguf vocabulary = openMeta(options.vocabulary);
    Gguf out(gguf_init_empty());
    gguf_set_kv(out.get(), vocabulary.get());
    std::vector<std::string> names;
    // Keys are collected before any removal, because removing while walking by index would shift
    // the later indices.
    for (std::int64_t i = 0; i < gguf_get_n_kv(out.get()); ++i) names.emplace_back(gguf_get_key(out.get(), i));
    // An rfind at position 0 is a prefix test, so only keys starting with "tokenizer." survive;
    // general.* and architecture keys are rewritten below.
    for (const auto& name : names)
        if (name.rfind("tokenizer.", 0) != 0) gguf_remove_key(out.get(), name.c_str());

    const std::int64_t tokensKey = key(out.get(), "tokenizer.ggml.tokens");
    // The length of the tokens array is the vocabulary size, used for vocab_size and as the row
    // count of the embedding and output matrices.
    const auto vocabSize = static_cast<std::int32_t>(gguf_get_arr_n(out.get(), tokensKey));
    // The whole string array is rebuilt and set again; at() throws std::out_of_range for an id
    // beyond the vocabulary, and the pointers stay valid while texts lives.
    if (!options.renamed.empty()) {
        std::vector<std::string> texts;
        for (std::int32_t i = 0; i < vocabSize; ++i) texts.emplace_back(gguf_get_arr_str(out.get(), tokensKey, i));
        for (const auto& [id, text] : options.renamed) texts.at(static_cast<std::size_t>(id)) = text;
        std::vector<const char*> pointers;
        for (const auto& text : texts) pointers.push_back(text.c_str());
        gguf_set_arr_str(out.get(), "tokenizer.ggml.tokens", pointers.data(), pointers.size());
    }
    // The optional has three states: unset keeps the copied template, empty removes it, and any
    // other text replaces it.
    if (options.chatTemplate) {
        if (options.chatTemplate->empty())
            gguf_remove_key(out.get(), "tokenizer.chat_template");
        else
            gguf_set_val_str(out.get(), "tokenizer.chat_template", options.chatTemplate->c_str());
    }
    // A negative end means the vocabulary's eos id, and key() throws when the vocabulary has none.
    std::int32_t end = options.end;
    if (end < 0)
        end = static_cast<std::int32_t>(gguf_get_val_u32(out.get(), key(out.get(), "tokenizer.ggml.eos_token_id")));

    const int n = options.embedding;
    const bool qwen3 = options.architecture == "qwen3";
    const int headsKV = options.headsKV > 0 ? options.headsKV : options.heads;
    // With the defaults, 64 / 4 gives a head length of 16 (integer division).
    const int headLength = options.headLength > 0 ? options.headLength : n / options.heads;
    const std::string arch = options.architecture;
    // Prefixes each key with the architecture, so with "llama" it sets "llama.block_count".
    const auto u32 = [&](const std::string& name, int value) {
        gguf_set_val_u32(out.get(), (arch + "." + name).c_str(), static_cast<std::uint32_t>(value));
    };
    gguf_set_val_str(out.get(), "general.architecture", arch.c_str());
    gguf_set_val_str(out.get(), "general.name", options.scripted ? "scripted" : "random");
    u32("context_length", 4096);
    u32("embedding_length", n);
    u32("block_count", options.layers);
    u32("feed_forward_length", options.feedForward);
    u32("attention.head_count", options.heads);
    u32("attention.head_count_kv", headsKV);
    u32("attention.key_length", headLength);
    u32("attention.value_length", headLength);
    u32("rope.dimension_count", headLength);
    u32("vocab_size", vocabSize);
    gguf_set_val_f32(out.get(), (arch + ".attention.layer_norm_rms_epsilon").c_str(), 1e-6f);
    gguf_set_val_u32(out.get(), "general.file_type", 1);  // mostly F16

    // Unit n-1 is reserved for non-script tokens; with n 64 the script may hold at most 62 tokens.
    if (options.scripted && static_cast<int>(options.script.size()) >= n - 1)
        throw std::runtime_error("the script needs fewer tokens than the embedding size minus one");

    // The tensors, then their data streamed row by row after the metadata
    // (a model of a real file's shape does not fit in memory).
    using Value = std::function<float(std::int64_t row, std::int64_t column)>;
    // One tensor to write: its name, storage type, shape as columns per row and rows, and the
    // function that gives each element while streaming.
    struct Planned {
        std::string name;
        ggml_type type;
        std::int64_t columns, rows;
        Value value;
    };
    std::vector<Planned> planned;
    // Values are drawn lazily while streaming, after one draw for the temporary name, so the
    // weights depend on the seed and on the planned order.
    std::mt19937 random(options.seed);
    std::uniform_real_distribution<float> weight(-0.05f, 0.05f);
    const Value randomValue = [&](std::int64_t, std::int64_t) { return weight(random); };
    const Value zero = [](std::int64_t, std::int64_t) { return 0.0f; };
    const Value one = [](std::int64_t, std::int64_t) { return 1.0f; };
    const auto matrix = [&](const std::string& name, std::int64_t columns, std::int64_t rows, Value value) {
        planned.push_back({name, GGML_TYPE_F16, columns, rows, std::move(value)});
    };
    // Norm weights are 1-D F32 ones, so each RMS norm scales by 1.
    const auto norm = [&](const std::string& name, std::int64_t size) {
        planned.push_back({name, GGML_TYPE_F32, size, 1, one});
    };

    std::vector<int> unit, reads;
    if (options.scripted) {
        // Embedding rows: script token i is e_i, every other token e_{n-1}.
        unit.assign(static_cast<std::size_t>(vocabSize), n - 1);
        // at() throws when a script id lies outside the vocabulary; the loop below reuses the same
        // ids.
        for (std::size_t i = 0; i < options.script.size(); ++i)
            unit.at(static_cast<std::size_t>(options.script[i])) = static_cast<int>(i);
        // Output rows: which unit each token's row reads (-1: none).
        reads.assign(static_cast<std::size_t>(vocabSize), -1);
        for (std::size_t i = 0; i < options.script.size(); ++i)
            reads[static_cast<std::size_t>(options.script[i])] = i == 0 ? n - 1 : static_cast<int>(i) - 1;
        reads.at(static_cast<std::size_t>(end)) =
            options.script.empty() ? n - 1 : static_cast<int>(options.script.size()) - 1;
        matrix("token_embd.weight", n, vocabSize,
               [&](std::int64_t r, std::int64_t c) { return unit[static_cast<std::size_t>(r)] == c ? 1.0f : 0.0f; });
        norm("output_norm.weight", n);
        matrix("output.weight", n, vocabSize,
               [&](std::int64_t r, std::int64_t c) { return reads[static_cast<std::size_t>(r)] == c ? 1.0f : 0.0f; });
    } else {
        matrix("token_embd.weight", n, vocabSize, randomValue);
        norm("output_norm.weight", n);
        // qwen3 random models get no output.weight, so the output is tied to the embedding.
        if (!qwen3) matrix("output.weight", n, vocabSize, randomValue);  // qwen3: tied to the embedding
    }
    // Zero layer weights make each block add nothing, so the last position's state stays its
    // token's embedding.
    const Value& layerValue = options.scripted ? zero : randomValue;
    // Query and key/value widths are heads times head length; a headsKV below heads gives the
    // narrower grouped key/value projections.
    const std::int64_t q = static_cast<std::int64_t>(options.heads) * headLength;
    const std::int64_t kv = static_cast<std::int64_t>(headsKV) * headLength;
    for (int layer = 0; layer < options.layers; ++layer) {
        const std::string blk = "blk." + std::to_string(layer) + ".";
        norm(blk + "attn_norm.weight", n);
        matrix(blk + "attn_q.weight", n, q, layerValue);
        matrix(blk + "attn_k.weight", n, kv, layerValue);
        matrix(blk + "attn_v.weight", n, kv, layerValue);
        matrix(blk + "attn_output.weight", q, n, layerValue);
        if (qwen3) {
            norm(blk + "attn_q_norm.weight", headLength);
            norm(blk + "attn_k_norm.weight", headLength);
        }
        norm(blk + "ffn_norm.weight", n);
        matrix(blk + "ffn_gate.weight", n, options.feedForward, layerValue);
        matrix(blk + "ffn_up.weight", n, options.feedForward, layerValue);
        matrix(blk + "ffn_down.weight", options.feedForward, n, layerValue);
    }

    // A no_alloc ggml context that holds tensor descriptions only, sized at one overhead per
    // tensor plus eight spare; tensor data never sits in memory.
    ggml_init_params params{(planned.size() + 8) * ggml_tensor_overhead(), nullptr, true};
    Ggml ggml(ggml_init(params));
    for (const Planned& p : planned) {
        // Tensors planned with one row (the norms) become 1-D; matrices are 2-D with columns as
        // the first dimension.
        ggml_tensor* t = p.rows == 1 ? ggml_new_tensor_1d(ggml.get(), p.type, p.columns)
                                     : ggml_new_tensor_2d(ggml.get(), p.type, p.columns, p.rows);
        ggml_set_name(t, p.name.c_str());
        // Adding a tensor records its name and shape and assigns its aligned offset within the
        // data section.
        gguf_add_tensor(out.get(), t);
    }

    std::filesystem::create_directories(file.parent_path());
    // The process id and a random draw keep concurrent writers of one cached file on separate
    // temporaries, and the final rename puts a complete file in place.
    const std::filesystem::path temporary =
        file.string() + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(random());
    // The last argument asks for metadata only: the header and tensor infos, with no data.
    if (!gguf_write_to_file(out.get(), temporary.c_str(), true))
        throw std::runtime_error("cannot write " + temporary.string());
    {
        std::ofstream data(temporary, std::ios::binary | std::ios::app);
        // Tensor offsets count from the start of the data section, which begins after the metadata
        // including its padding.
        const std::size_t start = gguf_get_meta_size(out.get());
        std::size_t at = start;
        std::vector<char> row;
        for (std::size_t i = 0; i < planned.size(); ++i) {
            const Planned& p = planned[i];
            const std::size_t offset = start + gguf_get_tensor_offset(out.get(), static_cast<std::int64_t>(i));
            // The stream only appends, so offsets must grow in planned order; any gap before a
            // tensor is alignment padding and is written as zeros.
            if (offset < at) throw std::runtime_error("tensor offsets out of order");
            data.write(std::string(offset - at, '\0').data(), static_cast<std::streamsize>(offset - at));
            at = offset;
            // An element is 2 bytes for F16 and 4 for F32; the buffer holds one row, so a
            // 4096-column F16 row needs 8 KiB.
            const std::size_t element = p.type == GGML_TYPE_F16 ? sizeof(ggml_fp16_t) : sizeof(float);
            row.resize(static_cast<std::size_t>(p.columns) * element);
            for (std::int64_t r = 0; r < p.rows; ++r) {
                for (std::int64_t c = 0; c < p.columns; ++c) {
                    const float v = p.value(r, c);
                    if (p.type == GGML_TYPE_F16) {
                        const ggml_fp16_t h = ggml_fp32_to_fp16(v);
                        std::memcpy(row.data() + c * element, &h, element);
                    } else {
                        std::memcpy(row.data() + c * element, &v, element);
                    }
                }
                data.write(row.data(), static_cast<std::streamsize>(row.size()));
                // Advancing the position lets the next tensor's gap be measured from where the
                // writing stopped.
                at += row.size();
            }
        }
        data.flush();
        // Stream errors are checked once after the flush; the temporary is removed so no partial
        // model is left, and the rename happens only on success.
        if (!data) {
            std::filesystem::remove(temporary);
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    std::filesystem::rename(temporary, file);
}

std::filesystem::path cached(const Options& options, const std::filesystem::path& folder) {
    std::ostringstream text;
    // Every option goes into the key; the template appears both as value_or "<keep>" and as
    // has_value, so a template with that text differs from no template.
    text << options.vocabulary.string() << '|' << options.chatTemplate.value_or("<keep>") << '|'
         << options.chatTemplate.has_value() << '|' << options.scripted << '|' << options.end << '|'
         << options.embedding << '|' << options.layers << '|' << options.heads << '|' << options.feedForward << '|'
         << options.seed << '|' << options.architecture << '|' << options.headsKV << '|' << options.headLength << '|';
    for (const auto& [id, name] : options.renamed) text << id << '=' << name << ',';
    text << '|';
    for (std::int32_t id : options.script) text << id << ',';
    const std::size_t hash = std::hash<std::string>{}(text.str());
    char name[40];
    // The hash is formatted as 16 hex digits, giving one stable file name per set of options
    // within one build.
    std::snprintf(name, sizeof name, "model-%016zx.gguf", hash);
    const std::filesystem::path file = folder / name;
    // Two processes may both miss the file and write; each uses its own temporary, and since the
    // output is deterministic, either rename leaves the same model.
    if (!std::filesystem::exists(file)) write(options, file);
    return file;
}

// Setting vocab_only loads the tokenizer data without weights; the backend is initialised before
// the load.
Vocabulary::Vocabulary(const std::filesystem::path& file) {
    llama_log_set(quiet, nullptr);
    llama_backend_init();
    llama_model_params params = llama_model_default_params();
    params.vocab_only = true;
    model_ = llama_model_load_from_file(file.c_str(), params);
    if (!model_) throw std::runtime_error("cannot load the vocabulary " + file.string());
    vocab_ = llama_model_get_vocab(model_);
}

// vocab_ belongs to the model and is invalid once it is freed, which is why copying is deleted.
Vocabulary::~Vocabulary() { llama_model_free(model_); }

std::vector<std::int32_t> Vocabulary::tokenize(const std::string& text) const {
    // The buffer holds the text's length plus 16 ids; if llama_tokenize needs more, it returns a
    // negative count and this throws.
    std::vector<llama_token> ids(text.size() + 16);
    const int n = llama_tokenize(vocab_, text.data(), static_cast<std::int32_t>(text.size()), ids.data(),
                                 static_cast<std::int32_t>(ids.size()), false, false);
    if (n < 0) throw std::runtime_error("cannot tokenize " + text);
    ids.resize(static_cast<std::size_t>(n));
    return ids;
}

std::int32_t Vocabulary::id(const std::string& text) const {
    const auto ids = tokenize(text);
    // Rejects texts that split into several tokens or into none.
    if (ids.size() != 1) throw std::runtime_error("not one token: " + text);
    return ids[0];
}

std::int32_t Vocabulary::idOfEntry(const std::string& raw) const {
    // A linear scan over the stored entries that returns the first exact match, so each call costs
    // one pass over the vocabulary.
    for (std::int32_t i = 0; i < size(); ++i)
        if (raw == llama_vocab_get_text(vocab_, i)) return i;
    return -1;
}

std::vector<std::int32_t> Vocabulary::withAttributes(int bits) const {
    std::vector<std::int32_t> ids;
    for (std::int32_t i = 0; i < size(); ++i)
        if (llama_vocab_get_attr(vocab_, i) & bits) ids.push_back(i);
    return ids;
}

std::int32_t Vocabulary::size() const { return llama_vocab_n_tokens(vocab_); }
std::int32_t Vocabulary::endOfSequence() const { return llama_vocab_eos(vocab_); }
std::int32_t Vocabulary::endOfTurn() const { return llama_vocab_eot(vocab_); }

}  // namespace TestSupport::ModelFixture
