#pragma once
// The on-device judging model file as the build describes it: where it is
// downloaded from, the name it is installed under, its exact size and its
// SHA-256 digest. Tests make their own (a loopback address, a small file).

#include <cstdint>
#include <string>

namespace QuorlatCheck {

struct JudgeModelDownload {
    std::string url;       // https (plain http only on this machine)
    std::string fileName;  // inside the models folder
    std::uint64_t size = 0;
    std::string digest;  // 64 lower-case hexadecimal digits

    // Free space the volume must have above the file's size.
    static constexpr std::uint64_t spaceMargin = 300'000'000;
    // The hashing chunk.
    static constexpr std::size_t hashChunkBytes = 8'388'608;

    // The values this build was configured with (QUORLAT_JUDGE_MODEL_*).
    static JudgeModelDownload builtIn();

    // True when the digest is exactly 64 lower-case hexadecimal digits; a
    // model without one is never downloaded.
    bool hasValidDigest() const noexcept;
};

}  // namespace QuorlatCheck
