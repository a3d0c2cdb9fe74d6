// quorlat-model-fixture: writes a random test model (for the benchmarks).
//   quorlat-model-fixture --vocabulary FILE --out FILE [--embedding N]
//                         [--layers N] [--heads N] [--heads-kv N] [--head-length N]
//                         [--feed-forward N] [--architecture llama|qwen3]
#include <cstdio>
#include <exception>
#include <string>

#include "tests/Support/ModelFixture/ModelFixture.h"

// Command-line front end for write; exits 2 for an unknown option or a missing required one, and 1
// when writing fails.
int main(int argc, char** argv) {
    TestSupport::ModelFixture::Options options;
    std::string out;
    // Options are read as name-value pairs, so a trailing name with no value is ignored: with
    // "--out m.gguf --layers", the loop stops before "--layers" and layers stays at its default of
    // 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--vocabulary")
            options.vocabulary = value;
        else if (name == "--out")
            out = value;
        else if (name == "--embedding")
            options.embedding = std::stoi(value);
        else if (name == "--layers")
            options.layers = std::stoi(value);
        else if (name == "--heads")
            options.heads = std::stoi(value);
        else if (name == "--feed-forward")
            options.feedForward = std::stoi(value);
        else if (name == "--heads-kv")
            options.headsKV = std::stoi(value);
        else if (name == "--head-length")
            options.headLength = std::stoi(value);
        else if (name == "--architecture")
            options.architecture = value;
        else {
            std::fprintf(stderr, "quorlat-model-fixture: unknown option %s\n", name.c_str());
            return 2;
        }
    }
    // Only the vocabulary and the output path are required; every other field keeps its Options
    // default (embedding 64, layers 2, heads 4, feed-forward 128).
    if (options.vocabulary.empty() || out.empty()) {
        std::fprintf(stderr,
                     "usage: quorlat-model-fixture --vocabulary FILE --out FILE [--embedding N] [--layers N] "
                     "[--heads N] [--heads-kv N] [--head-length N] [--feed-forward N] [--architecture llama|qwen3]\n");
        return 2;
    }
    try {
        // No flag sets scripted, script, renamed, chatTemplate or seed, so this writes a random
        // model with seed 1 in the chosen shape.
        TestSupport::ModelFixture::write(options, out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorlat-model-fixture: %s\n", e.what());
        return 1;
    }
    return 0;
}
