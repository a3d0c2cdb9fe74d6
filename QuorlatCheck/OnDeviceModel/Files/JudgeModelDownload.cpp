/*
 * Supplies the build's description of the model file, each value replaceable by defining its macro
 * when compiling, and checks that a digest has the expected form.
 */
#include "QuorlatCheck/OnDeviceModel/Files/JudgeModelDownload.h"

#ifndef QUORLAT_JUDGE_MODEL_URL
#define QUORLAT_JUDGE_MODEL_URL                                                                                    \
    "https://huggingface.co/unsloth/Qwen3-4B-Instruct-2507-GGUF/resolve/a06e946bb6b655725eafa393f4a9745d460374c9/" \
    "Qwen3-4B-Instruct-2507-Q4_K_M.gguf"
#endif
#ifndef QUORLAT_JUDGE_MODEL_FILE
#define QUORLAT_JUDGE_MODEL_FILE "Qwen3-4B-Instruct-2507-Q4_K_M.gguf"
#endif
#ifndef QUORLAT_JUDGE_MODEL_SIZE
#define QUORLAT_JUDGE_MODEL_SIZE 2497281120
#endif
#ifndef QUORLAT_JUDGE_MODEL_SHA256
#define QUORLAT_JUDGE_MODEL_SHA256 "3605803b982cb64aead44f6c1b2ae36e3acdb41d8e46c8a94c6533bc4c67e597"
#endif

namespace QuorlatCheck {

JudgeModelDownload JudgeModelDownload::builtIn() {
    return {QUORLAT_JUDGE_MODEL_URL, QUORLAT_JUDGE_MODEL_FILE, std::uint64_t(QUORLAT_JUDGE_MODEL_SIZE),
            QUORLAT_JUDGE_MODEL_SHA256};
}

// Only the form is checked, never whether it matches a file: 63 digits, or an upper-case "A",
// fails.
bool JudgeModelDownload::hasValidDigest() const noexcept {
    if (digest.size() != 64) return false;
    for (char c : digest)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace QuorlatCheck
