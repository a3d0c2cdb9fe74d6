#pragma once
// Reading whole files that other applications wrote (catalogs, structured
// paper texts) with a size cap, so that a huge or endless file (a FIFO, a
// device) cannot exhaust memory or block a check.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace CheckCore {

struct BoundedFile {
    BoundedFile() = delete;

    // The bytes of a regular file of at most `maxBytes` bytes. Nothing when
    // the file is missing, is not a regular file (after following links),
    // cannot be read or is larger than the cap. Never throws.
    static std::optional<std::string> read(const std::filesystem::path& file, std::uintmax_t maxBytes);
};

}  // namespace CheckCore
