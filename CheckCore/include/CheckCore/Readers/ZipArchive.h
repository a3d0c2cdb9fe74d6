#pragma once
// A small in-memory reader of zip archives: the central directory is
// listed, and entries stored (method 0) or deflated (method 8, decoded by
// Inflate) are extracted. Sizes come from the central directory only; no
// checksum is verified. Everything is bounded: one extracted entry by
// maxEntrySize, a walk over all files by maxTotalSize (counted both from the
// directory before anything is extracted and from the bytes delivered), and
// offsets and sizes are computed in 64 bits, so a hostile archive can
// neither read outside its bytes nor make the reader deliver more than the
// limits.
//
// Lenient where that costs nothing: an archive comment or trailing data of
// up to 65,535 bytes after the directory's end record, names that are not
// UTF-8 (invalid bytes become U+FFFD), and a deflated entry that decodes to
// fewer bytes than declared are read.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

struct ZipArchive {
    ZipArchive() = delete;

    static constexpr std::uint64_t maxEntrySize = 67'108'864;   // 64 MiB
    static constexpr std::uint64_t maxTotalSize = 268'435'456;  // 256 MiB

    // One central-directory record.
    struct Entry {
        std::string name;
        std::uint16_t method = 0;
        std::uint32_t compressedSize = 0;
        std::uint32_t uncompressedSize = 0;
        std::uint32_t localHeaderOffset = 0;
        // The Unix file mode (type and permission bits) when the archive was
        // made on a Unix system and recorded one; 0 otherwise.
        std::uint32_t unixMode = 0;

        bool operator==(const Entry&) const = default;
    };

    enum class Failure {
        entryMissing,       // no entry has the requested name (named in the message)
        unsupportedMethod,  // a compression method other than 0 and 8 (named in the message)
        notZip,             // no end-of-directory record
        corrupt,   // a record or data outside the archive, a wrong signature, deflated data larger than declared
        tooLarge,  // an entry above maxEntrySize, or files above maxTotalSize in all
    };

    // The central directory, in its order; throws notZip or corrupt.
    static std::vector<Entry> entries(std::string_view archive);

    // The uncompressed bytes of the first entry named exactly `name`. Throws
    // QuorlatSupport::Error<Failure> (entryMissing and the failures of listing and
    // extracting) or QuorlatSupport::Error<Inflate::Failure> for a damaged stream.
    static std::string file(std::string_view name, std::string_view archive);

    // Calls `body` with the name and bytes of every entry that is not a
    // folder (a name ending in "/"), in directory order. Throws what
    // entries() throws, tooLarge when the files' sizes pass maxTotalSize
    // (before anything is extracted), the extraction failures, and whatever
    // `body` throws; entries before a failure have been delivered.
    using FileBody = std::function<void(const std::string& name, std::string bytes)>;
    static void forEachFile(std::string_view archive, const FileBody& body);
    // The same with each file's directory record.
    using EntryBody = std::function<void(const Entry& entry, std::string bytes)>;
    static void forEachFileEntry(std::string_view archive, const EntryBody& body);
};

using QuorlatSupport::caseName;

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::ZipArchive::Failure> {
    using V = CheckCore::ZipArchive::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 5> table{{
        {V::entryMissing, "entryMissing"},
        {V::unsupportedMethod, "unsupportedMethod"},
        {V::notZip, "notZip"},
        {V::corrupt, "corrupt"},
        {V::tooLarge, "tooLarge"},
    }};
};
