#include "QuorlatSupport/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace fs = std::filesystem;

namespace QuorlatSupport {

namespace {

[[noreturn]] void fail(AtomicFile::Failure failure, const std::string& what, const fs::path& path, int err) {
    throw AtomicFile::Error(failure, what + " " + path.string() + ": " + std::strerror(err));
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void AtomicFile::write(const fs::path& path, std::string_view bytes) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::string pattern = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    Descriptor fd(::mkstemp(pattern.data()));
    if (fd.get() < 0) fail(Failure::writeFailed, "cannot create a temporary file for", path, errno);
    const fs::path temp = pattern;

    auto cleanUp = [&](const std::string& what, int err) {
        ::unlink(temp.c_str());
        fail(Failure::writeFailed, what, path, err);
    };

    struct stat existing;
    mode_t mode;
    if (::stat(path.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0644 & ~mask;
    }
    if (::fchmod(fd.get(), mode) != 0) cleanUp("cannot set the mode of", errno);
    if (!writeAll(fd.get(), bytes)) cleanUp("cannot write", errno);
    if (::fsync(fd.get()) != 0) cleanUp("cannot flush", errno);
    if (::close(fd.release()) != 0) cleanUp("cannot close", errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) cleanUp("cannot replace", errno);

    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());  // best effort: the rename has happened
}

std::optional<std::string> AtomicFile::read(const fs::path& path, std::size_t maxBytes) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        fail(Failure::readFailed, "cannot open", path, errno);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) fail(Failure::readFailed, "cannot inspect", path, errno);
    if (!S_ISREG(st.st_mode)) throw Error(Failure::notRegularFile, "not a regular file: " + path.string());
    if (static_cast<std::size_t>(st.st_size) > maxBytes)
        throw Error(Failure::tooLarge, "file too large: " + path.string());
    std::string out;
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (true) {
        if (got == out.size()) {
            // The file may have grown since fstat; read on up to the cap.
            if (out.size() >= maxBytes + 1) break;
            out.resize(std::min(maxBytes + 1, std::max<std::size_t>(out.size() * 2, 4096)));
        }
        ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(Failure::readFailed, "cannot read", path, errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > maxBytes) throw Error(Failure::tooLarge, "file too large: " + path.string());
    out.resize(got);
    return out;
}

fs::path AtomicFile::moveAside(const fs::path& path, std::chrono::system_clock::time_point now) {
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string base = path.string() + ".unreadable-" + stamp;
    for (int n = 1; n < 1000; ++n) {
        fs::path target = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
        struct stat st;
        if (::lstat(target.c_str(), &st) == 0) continue;
        // link + unlink never replaces a file that appeared meanwhile.
        if (::link(path.c_str(), target.c_str()) == 0) {
            ::unlink(path.c_str());
            return target;
        }
        if (errno == EEXIST) continue;
        if (::rename(path.c_str(), target.c_str()) == 0) return target;  // e.g. hard links not supported
        fail(Failure::writeFailed, "cannot move aside", path, errno);
    }
    throw Error(Failure::writeFailed, "cannot move aside " + path.string() + ": no free name");
}

}  // namespace QuorlatSupport
