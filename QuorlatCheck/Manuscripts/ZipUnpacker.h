#pragma once
// A zip archive of a manuscript project unpacked into a folder that source
// detection can scan.
//
// The archive is read (never mapped) whole, at most maxArchiveBytes, and only
// when it is a regular file. Its entries are written into a new temporary
// folder beside the destination; only when every entry has been written does
// that folder take the destination's place (atomically where the file system
// can exchange two names), so a failed unpack leaves the previous tree as it
// was and nothing behind. Unpacks into one destination are serialised, also
// across processes, by a lock file beside it.
//
// Entry names are checked before anything is written: absolute names, ".."
// components, backslashes, NUL characters, names that collide with an
// earlier entry (the same file twice, a file where a folder must go and the
// reverse) are unsafe. Only folders and regular files are created, never
// through a link, and every written path is checked to lie inside the
// folder after resolving links. Resource-fork entries ("__MACOSX/...",
// "._name") are skipped.
//
// Options serve archives that carry programs (the application's own
// updates): executable bits recorded by a Unix archiver are kept, and
// entries recorded as links, devices, FIFOs or sockets refuse the archive.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "CheckCore/Readers/ZipArchive.h"
#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"

namespace QuorlatCheck {

struct ZipUnpacker {
    ZipUnpacker() = delete;

    enum class Failure { unsafePath };

    // The unsafe entry's name exactly as the archive gives it.
    class UnsafePath : public QuorlatSupport::Error<Failure> {
    public:
        explicit UnsafePath(std::string name);
        const std::string& name() const noexcept { return name_; }

    private:
        std::string name_;
    };

    // The largest archive read: everything the zip reader may extract, plus
    // room for the archive's own records.
    static constexpr std::uintmax_t maxArchiveBytes = CheckCore::ZipArchive::maxTotalSize + 16'777'216;

    // Unpacks `archive` into `destination`, replacing what was there only
    // when the whole archive has been written. Throws, in this order: the
    // TextFile failure of reading the archive (nothing on disk touched), a
    // std::filesystem::filesystem_error when the folder beside the
    // destination cannot be prepared, the zip reader's failures
    // (QuorlatSupport::Error<ZipArchive::Failure>, QuorlatSupport::Error<Inflate::Failure>)
    // and UnsafePath or a filesystem_error from writing an entry.
    struct Options {
        // A file recorded with any execute bit is written 0755, else 0644.
        bool keepExecutableBit = false;
        // An entry recorded as anything but a regular file or a folder is
        // unsafe (UnsafePath).
        bool onlyFilesAndFolders = false;
    };

    static void unpack(const std::filesystem::path& archive, const std::filesystem::path& destination) {
        unpack(archive, destination, Options{});
    }
    static void unpack(const std::filesystem::path& archive, const std::filesystem::path& destination,
                       const Options& options);

    // Writes one entry below `folder` (which must exist), or skips a
    // resource-fork entry. `unixMode` is the mode the archive recorded (0:
    // none). Throws UnsafePath or a filesystem_error.
    static void writeEntry(const std::string& name, std::string_view bytes, const std::filesystem::path& folder) {
        writeEntry(name, bytes, folder, 0, Options{});
    }
    static void writeEntry(const std::string& name, std::string_view bytes, const std::filesystem::path& folder,
                           std::uint32_t unixMode, const Options& options);
};

using QuorlatSupport::caseName;

}  // namespace QuorlatCheck

template <>
struct QuorlatSupport::RawValues<QuorlatCheck::ZipUnpacker::Failure> {
    using V = QuorlatCheck::ZipUnpacker::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 1> table{{
        {V::unsafePath, "unsafePath"},
    }};
};
