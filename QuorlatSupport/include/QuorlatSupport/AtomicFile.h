#pragma once
// Files written for the user (trails, caches, recents, settings) are
// replaced atomically: a temporary file in the same folder, fsync, rename
// over the old name, fsync of the folder. The old file's mode is kept. A
// reader never sees a partial file, and a crash leaves the old or the new.

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"

namespace QuorlatSupport {

struct AtomicFile {
    enum class Failure {
        writeFailed,     // the temporary file could not be written or renamed
        readFailed,      // the file exists but could not be read
        notRegularFile,  // a folder, FIFO, device or socket sits at the path
        tooLarge,        // larger than the caller's cap
    };
    using Error = QuorlatSupport::Error<Failure>;

    // Replaces (or creates) `path` with `bytes`. New files get mode 0644
    // (less the umask); an existing file keeps its mode. Throws writeFailed.
    static void write(const std::filesystem::path& path, std::string_view bytes);

    // The whole file, or nothing when no file is there. Only regular files
    // are read (a FIFO must not hang the caller); the size is checked before
    // reading. Throws notRegularFile, tooLarge or readFailed.
    static std::optional<std::string> read(const std::filesystem::path& path, std::size_t maxBytes = std::size_t(256)
                                                                                                     << 20);

    // Moves a file that exists but cannot be used out of the way, under a
    // dated name beside it ("name.unreadable-20261216-080102", with "-2",
    // "-3" ... when taken), and returns the new path. Throws writeFailed.
    static std::filesystem::path moveAside(
        const std::filesystem::path& path,
        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
};

// Shorthand for AtomicFile::write.
inline void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    AtomicFile::write(path, bytes);
}

}  // namespace QuorlatSupport

template <>
struct QuorlatSupport::RawValues<QuorlatSupport::AtomicFile::Failure> {
    using V = QuorlatSupport::AtomicFile::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 4> table{{
        {V::writeFailed, "writeFailed"},
        {V::readFailed, "readFailed"},
        {V::notRegularFile, "notRegularFile"},
        {V::tooLarge, "tooLarge"},
    }};
};
