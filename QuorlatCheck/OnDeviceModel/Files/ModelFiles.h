#pragma once
// The model file on disk: the models folder, its free space, the installed
// test, the digest of a downloaded file and its installation. Blocking calls
// for the store's worker thread; nothing here knows Qt.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "QuorlatCheck/OnDeviceModel/Files/JudgeModelDownload.h"

namespace QuorlatCheck {

// Bytes available to this user on the volume of `folder`, or of its nearest
// existing parent; none when that cannot be read.
std::optional<std::uint64_t> freeSpace(const std::filesystem::path& folder);

// True when `file` exists and its size is exactly `size` (the contents are
// not read).
bool isModelInstalled(const std::filesystem::path& file, std::uint64_t size) noexcept;

// A new "judge-model-<uuid>.gguf.part" name.
std::string newPartFileName();

// Deletes the "judge-model-*.gguf.part" files that a broken-off download
// left in `folder`; errors are ignored.
void removeStalePartFiles(const std::filesystem::path& folder) noexcept;

// The lower-case hex SHA-256 of a file read in chunks of `chunkBytes`; the
// stop is checked before each chunk (throws QuorlatSupport::Cancelled). A file that
// cannot be opened or read throws std::system_error.
std::string sha256Hex(const std::filesystem::path& file, std::size_t chunkBytes, std::stop_token stop);

// Checks a downloaded file against the model's exact size and digest, then
// installs it as `target`: fsync, mode 0644, rename over the old file (never
// deleted first), fsync of the folder. `part` is gone on every way out.
// Throws ModelDownloader::Error (checksum) on a wrong size or digest,
// QuorlatSupport::Cancelled on a stop, std::system_error on a file-system error.
void verifyAndInstall(const std::filesystem::path& part, const std::filesystem::path& target,
                      const JudgeModelDownload& model, std::stop_token stop,
                      std::size_t chunkBytes = JudgeModelDownload::hashChunkBytes);

}  // namespace QuorlatCheck
