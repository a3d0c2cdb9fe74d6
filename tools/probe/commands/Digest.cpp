// sha256 [FILE]: the lower-case hex digest of a file or of standard input; a
// folder or special file is refused as not a regular file.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

#include "../Probe.h"

namespace {

using CheckCore::SHA256Digest;

// Large files are hashed straight from a read-only mapping, without a copy.
// Opened without blocking, so that a FIFO is left to readFile to refuse.
bool hashMapped(const std::string& path, SHA256Digest::Bytes& digest) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            ::madvise(map, static_cast<std::size_t>(st.st_size), MADV_SEQUENTIAL);
            digest = SHA256Digest::hash(map, static_cast<std::size_t>(st.st_size));
            ::munmap(map, static_cast<std::size_t>(st.st_size));
            ok = true;
        }
    }
    ::close(fd);
    return ok;
}

Probe::Command sha256("sha256", "sha256 [FILE]", [](const Probe::Args& args) {
    if (args.size() > 1) throw Probe::UsageError("too many arguments");
    SHA256Digest::Bytes digest;
    if (args.empty() || !hashMapped(args[0], digest)) {
        std::string bytes = Probe::readInput(args.empty() ? nullptr : &args[0]);
        digest = SHA256Digest::hash(bytes);
    }
    std::printf("%s\n", SHA256Digest::hexOf(digest).c_str());
    return 0;
});

}  // namespace
