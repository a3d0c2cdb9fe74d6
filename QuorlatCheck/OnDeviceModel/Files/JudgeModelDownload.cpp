#include "QuorlatCheck/OnDeviceModel/Files/JudgeModelDownload.h"

#ifndef QUORLAT_JUDGE_MODEL_URL
#define QUORLAT_JUDGE_MODEL_URL "https://quorlat.com/models/translation/Qwen3-4B-Instruct-2507-Q4_K_M.gguf"
#endif
#ifndef QUORLAT_JUDGE_MODEL_FILE
#define QUORLAT_JUDGE_MODEL_FILE "Qwen3-4B-Instruct-2507-Q4_K_M.gguf"
#endif
#ifndef QUORLAT_JUDGE_MODEL_SIZE
#define QUORLAT_JUDGE_MODEL_SIZE 2497281120
#endif
#ifndef QUORLAT_JUDGE_MODEL_SHA256
#define QUORLAT_JUDGE_MODEL_SHA256 ""
#endif

namespace QuorlatCheck {

JudgeModelDownload JudgeModelDownload::builtIn() {
    return {QUORLAT_JUDGE_MODEL_URL, QUORLAT_JUDGE_MODEL_FILE, std::uint64_t(QUORLAT_JUDGE_MODEL_SIZE),
            QUORLAT_JUDGE_MODEL_SHA256};
}

bool JudgeModelDownload::hasValidDigest() const noexcept {
    if (digest.size() != 64) return false;
    for (char c : digest)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace QuorlatCheck
