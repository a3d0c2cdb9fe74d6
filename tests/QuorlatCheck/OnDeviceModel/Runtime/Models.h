#pragma once
// The runtime tests' models, made on first use from llama.cpp's qwen2
// vocabulary (151,936 tokens, ChatML markers as control tokens, 290
// user-defined "[PAD…]" tokens) and kept in the build folder, so the test
// processes share them. Two user-defined tokens are renamed to the think
// tags, and one ordinary token to a 100-byte text.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <llama.h>

#include "tests/Support/ModelFixture/ModelFixture.h"

namespace ModelRuntimeTests {

namespace Fixture = TestSupport::ModelFixture;

inline std::filesystem::path llamaSource() { return QUORLAT_LLAMA_SOURCE_DIR; }
inline std::filesystem::path vocabularyFile() { return llamaSource() / "models/ggml-vocab-qwen2.gguf"; }
inline std::filesystem::path modelFolder() { return std::filesystem::path(QUORLAT_BINARY_DIR) / "test-models"; }

inline std::string treeTemplate(const char* name) {
    std::ifstream in(llamaSource() / "models/templates" / name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tokens every test model shares.
struct Tokens {
    std::int32_t imStart, imEnd, think, endThink, pad, longToken;
    std::string longText = std::string(100, 'q');
    std::vector<std::int32_t> userDefined;
};

inline const Fixture::Vocabulary& qwen2() {
    static const Fixture::Vocabulary vocabulary(vocabularyFile());
    return vocabulary;
}

inline const Tokens& tokens() {
    static const Tokens t = [] {
        const auto& v = qwen2();
        Tokens t{};
        t.userDefined = v.withAttributes(LLAMA_TOKEN_ATTR_USER_DEFINED);
        t.imStart = v.idOfEntry("<|im_start|>");
        t.imEnd = v.idOfEntry("<|im_end|>");
        t.think = t.userDefined.at(0);
        t.endThink = t.userDefined.at(1);
        t.pad = t.userDefined.at(7);
        t.longToken = v.id("xyz");
        return t;
    }();
    return t;
}

enum class Template { qwen3, own, none, unknownThinking };

inline Fixture::Options baseOptions(Template which) {
    Fixture::Options options;
    options.vocabulary = vocabularyFile();
    options.renamed = {
        {tokens().think, "<think>"}, {tokens().endThink, "</think>"}, {tokens().longToken, tokens().longText}};
    switch (which) {
        case Template::qwen3: options.chatTemplate = treeTemplate("Qwen-Qwen3-0.6B.jinja"); break;
        case Template::own: break;
        case Template::none: options.chatTemplate = ""; break;
        case Template::unknownThinking:
            options.chatTemplate = "{% for m in messages %}{{ m.content }}{% endfor %}{# enable_thinking #}";
            break;
    }
    return options;
}

// A model that answers exactly `script`, then <|im_end|>.
inline std::string scripted(const std::vector<std::int32_t>& script, Template which = Template::qwen3) {
    Fixture::Options options = baseOptions(which);
    options.scripted = true;
    options.script = script;
    options.end = tokens().imEnd;
    options.embedding = script.size() + 2 <= 32 ? 32 : 64;
    options.heads = 4;
    return Fixture::cached(options, modelFolder()).string();
}

inline std::string random(Template which = Template::qwen3) {
    return Fixture::cached(baseOptions(which), modelFolder()).string();
}

// Token ids of pieces, each exactly one token.
inline std::vector<std::int32_t> ids(const std::vector<std::string>& pieces) {
    std::vector<std::int32_t> out;
    for (const auto& piece : pieces) out.push_back(qwen2().id(piece));
    return out;
}

// The text of token ids as the given model renders them (special tokens
// shown).
inline std::string render(const std::string& modelFile, const std::vector<std::int32_t>& tokens) {
    static std::map<std::string, std::unique_ptr<Fixture::Vocabulary>> loaded;
    auto& vocabulary = loaded[modelFile];
    if (!vocabulary) vocabulary = std::make_unique<Fixture::Vocabulary>(modelFile);
    std::string text;
    for (std::int32_t id : tokens) {
        char buffer[256];
        const int n = llama_token_to_piece(vocabulary->get(), id, buffer, sizeof buffer, 0, true);
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace ModelRuntimeTests
