/*
 * Manages the model file on disk for the store's worker thread: free space found by walking up to
 * an existing parent, a size-only installed test, random part-file names and their cleanup, a
 * chunked SHA-256 of a file, and the checked install. A download is written under a name from
 * newPartFileName, checked by verifyAndInstall through isModelInstalled and sha256Hex, then
 * renamed over the target. removeStalePartFiles clears part files left by earlier runs. Failed
 * POSIX calls report through errno, which throwErrno turns into std::system_error.
 */
#include "QuorlatCheck/OnDeviceModel/Files/ModelFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "CheckCore/Text/SHA256Digest.h"
#include "QuorlatCheck/OnDeviceModel/Files/ModelDownloader.h"
#include "QuorlatSupport/Cancellation.h"

namespace fs = std::filesystem;

namespace QuorlatCheck {

namespace {

constexpr std::string_view partPrefix = "judge-model-";
constexpr std::string_view partSuffix = ".gguf.part";

// Must be called right after the failing call, before anything else can overwrite errno.
[[noreturn]] void throwErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// Owns one descriptor and closes it when the scope ends, so every throw after an open still closes
// it; -1 means none.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Flushes the folder's entries so that a rename inside it lasts after a crash; a failure to open
// or sync is ignored.
void syncFolder(const fs::path& folder) {
    Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);
}

}  // namespace

std::optional<std::uint64_t> freeSpace(const fs::path& folder) {
    fs::path at = folder.empty() ? fs::path(".") : folder;
    for (;;) {
        struct statvfs vfs;
        // f_bavail counts the blocks free to unprivileged users; multiplying by the fragment size
        // gives bytes.
        if (::statvfs(at.c_str(), &vfs) == 0) return std::uint64_t(vfs.f_bavail) * std::uint64_t(vfs.f_frsize);
        // Only a missing path or a non-folder component moves the lookup up; any other error gives
        // no answer.
        if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
        // For "/a/b" the walk tries "/a/b", "/a", then "/"; a relative "m" tries "m", then "",
        // which fails, so the walk never falls back to the current folder.
        if (!at.has_relative_path() || at.parent_path() == at) return std::nullopt;
        at = at.parent_path();
    }
}

bool isModelInstalled(const fs::path& file, std::uint64_t size) noexcept {
    struct stat st;
    // Only the length is compared, and stat follows a symlink to its target.
    return ::stat(file.c_str(), &st) == 0 && std::uint64_t(st.st_size) == size;
}

std::string newPartFileName() {
    uuid_t id;
    ::uuid_generate_random(id);
    // The 36 characters of the textual UUID plus the terminating null.
    char text[37];
    ::uuid_unparse_lower(id, text);
    return std::string(partPrefix) + text + std::string(partSuffix);
}

void removeStalePartFiles(const fs::path& folder) noexcept {
    std::error_code ec;
    // Iteration stops at the first error, an unreadable or missing folder included, and later
    // entries are then left in place.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length test needs at least one character between the prefix and the suffix, so a
        // name that is only prefix and suffix is kept.
        if (name.size() > partPrefix.size() + partSuffix.size() && name.starts_with(partPrefix) &&
            name.ends_with(partSuffix)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

std::string sha256Hex(const fs::path& file, std::size_t chunkBytes, std::stop_token stop) {
    Fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) throwErrno("cannot open " + file.string());
    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // A chunk size of 0 becomes 1, so each read always asks for at least one byte.
    const std::size_t chunk = std::max<std::size_t>(chunkBytes, 1);
    std::unique_ptr<char[]> buffer(new char[chunk]);
    CheckCore::SHA256Digest::Stream stream;
    for (;;) {
        std::size_t filled = 0;
        // Fills the whole buffer unless the end of the file comes first, so every chunk except the
        // last holds exactly `chunk` bytes.
        while (filled < chunk) {
            ssize_t n = ::read(in.fd, buffer.get() + filled, chunk - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throwErrno("cannot read " + file.string());
            if (n == 0) break;
            filled += static_cast<std::size_t>(n);
        }
        if (filled == 0) break;
        QuorlatSupport::throwIfCancelled(stop);
        stream.add(buffer.get(), filled);
        // A short chunk means the end of the file was reached; a file whose size is an exact
        // multiple of the chunk ends on the next pass with filled == 0.
        if (filled < chunk) break;
    }
    return CheckCore::SHA256Digest::hexOf(stream.finish());
}

void verifyAndInstall(const fs::path& part, const fs::path& target, const JudgeModelDownload& model,
                      std::stop_token stop, std::size_t chunkBytes) {
    // Also runs after success; the rename has then moved the path away, and the removal error is
    // ignored.
    struct RemovePart {
        const fs::path& path;
        ~RemovePart() {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } removePart{part};

    // The size test runs first, so a truncated file is rejected without reading it.
    if (!isModelInstalled(part, model.size))
        throw ModelDownloader::Error(ModelDownloader::Failure::checksum, "the download has the wrong size");
    if (sha256Hex(part, chunkBytes, stop) != model.digest)
        throw ModelDownloader::Error(ModelDownloader::Failure::checksum, "the download's digest differs");
    // A stop that comes after the last chunk is still honoured before anything is replaced.
    QuorlatSupport::throwIfCancelled(stop);

    Fd file{::open(part.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) throwErrno("cannot open " + part.string());
    // The contents reach the disk before the rename makes them visible under the target name.
    if (::fsync(file.fd) != 0) throwErrno("cannot sync " + part.string());
    if (::fchmod(file.fd, 0644) != 0) throwErrno("cannot set the mode of " + part.string());
    // rename replaces an existing target in one step, so the old model stays usable until this
    // point.
    if (::rename(part.c_str(), target.c_str()) != 0) throwErrno("cannot install " + target.string());
    syncFolder(target.parent_path());
}

}  // namespace QuorlatCheck
