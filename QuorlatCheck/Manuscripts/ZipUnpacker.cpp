#include "QuorlatCheck/Manuscripts/ZipUnpacker.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "CheckCore/Readers/TextFile.h"
#include "CheckCore/Text/FilePaths.h"

namespace fs = std::filesystem;

namespace QuorlatCheck {

namespace {

[[noreturn]] void throwErrno(const std::string& what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::system_category()));
}

std::vector<std::string_view> componentsOf(std::string_view name) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (end > start) components.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const noexcept { return fd_; }
    // Closes now, reporting a failure (a write error can surface here).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// An exclusive lock on a file beside the destination, held for one unpack.
class UnpackLock {
public:
    explicit UnpackLock(const fs::path& file)
        : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (fd_.get() < 0) throwErrno("cannot open the unpack lock", file);
        while (::flock(fd_.get(), LOCK_EX) != 0)
            if (errno != EINTR) throwErrno("cannot lock", file);
    }

private:
    FileDescriptor fd_;
};

// A new empty folder named after `prefix` with a unique suffix.
fs::path uniqueFolder(const fs::path& parent, const std::string& prefix) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throwErrno("cannot create a folder", parent / prefix);
    return pattern;
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Puts the unpacked folder in the destination's place. Where the file system
// can exchange two names the destination is never missing; elsewhere the old
// tree is moved aside first and moved back when the new one cannot follow.
void replace(const fs::path& unpacked, const fs::path& destination, const fs::path& parent, const std::string& name) {
    std::error_code statusError;
    const bool exists = fs::exists(fs::symlink_status(destination, statusError));
    if (!exists) {
        if (::rename(unpacked.c_str(), destination.c_str()) != 0)
            throwErrno("cannot move the unpacked folder", destination);
        return;
    }
    if (::renameat2(AT_FDCWD, unpacked.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) == 0) {
        removeQuietly(unpacked);  // now holds the previous tree
        return;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) throwErrno("cannot replace", destination);
    const fs::path aside = uniqueFolder(parent, "." + name + ".previous-");
    if (::rename(destination.c_str(), aside.c_str()) != 0) {
        const int saved = errno;
        removeQuietly(aside);
        errno = saved;
        throwErrno("cannot move the previous folder aside", destination);
    }
    if (::rename(unpacked.c_str(), destination.c_str()) != 0) {
        const int saved = errno;
        ::rename(aside.c_str(), destination.c_str());
        errno = saved;
        throwErrno("cannot move the unpacked folder", destination);
    }
    removeQuietly(aside);
}

}  // namespace

ZipUnpacker::UnsafePath::UnsafePath(std::string name)
    : QuorlatSupport::Error<Failure>(Failure::unsafePath, "unsafe path in the archive: " + name),
      name_(std::move(name)) {}

void ZipUnpacker::writeEntry(const std::string& name, std::string_view bytes, const fs::path& folder,
                             std::uint32_t unixMode, const Options& options) {
    const std::vector<std::string_view> components = componentsOf(name);
    const std::uint32_t type = unixMode & 0170000;
    const bool unsafe = (options.onlyFilesAndFolders && type != 0 && type != 0100000 && type != 0040000) ||
                        name.starts_with('/') || name.find('\\') != std::string::npos ||
                        name.find('\0') != std::string::npos || components.empty() ||
                        std::find(components.begin(), components.end(), "..") != components.end();
    if (unsafe) throw UnsafePath(name);
    if (components.front() == "__MACOSX" || components.back().starts_with("._")) return;

    // Folders on the way are made here, one at a time, so that none of them
    // can be a link or a file left by an earlier entry.
    fs::path target = folder;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        target /= fs::path(std::string(components[i]));
        std::error_code error;
        const fs::file_status status = fs::symlink_status(target, error);
        if (fs::is_directory(status)) continue;
        if (fs::exists(status)) throw UnsafePath(name);
        fs::create_directory(target);
    }
    target /= fs::path(std::string(components.back()));
    if (!CheckCore::FilePaths::isInside(target, folder)) throw UnsafePath(name);

    // A name taken by an earlier entry (a file or a folder) makes O_EXCL fail.
    const mode_t mode = options.keepExecutableBit && (unixMode & 0111) ? 0755 : 0644;
    FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        if (errno == EEXIST) throw UnsafePath(name);
        throwErrno("cannot write", target);
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno("cannot write", target);
        }
        written += static_cast<std::size_t>(n);
    }
    // The process's umask does not take the bits away.
    if (mode != 0644 && ::fchmod(fd.get(), mode) != 0) throwErrno("cannot set the mode of", target);
    if (!fd.close()) throwErrno("cannot write", target);
}

void ZipUnpacker::unpack(const fs::path& archive, const fs::path& destination, const Options& options) {
    const std::string bytes = CheckCore::TextFile::bytes(archive, maxArchiveBytes);

    fs::path target = destination.lexically_normal();
    if (!target.has_filename()) target = target.parent_path();
    const fs::path parent = target.parent_path();
    const std::string name = target.filename().string();
    fs::create_directories(parent);

    UnpackLock lock(parent / ("." + name + ".unpack-lock"));
    const fs::path unpacked = uniqueFolder(parent, "." + name + ".unpacking-");
    try {
        CheckCore::ZipArchive::forEachFileEntry(bytes,
                                                [&](const CheckCore::ZipArchive::Entry& entry, std::string data) {
                                                    writeEntry(entry.name, data, unpacked, entry.unixMode, options);
                                                });
        replace(unpacked, target, parent, name);
    } catch (...) {
        removeQuietly(unpacked);
        throw;
    }
}

}  // namespace QuorlatCheck
