#include "CheckCore/PaperSources/BoundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace CheckCore {

std::optional<std::string> BoundedFile::read(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    // O_NONBLOCK keeps open() from hanging on a FIFO; the type is checked on
    // the opened descriptor so that the file cannot be swapped in between.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > maxBytes) return std::nullopt;

    std::string bytes;
    try {
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    } catch (...) {
        return std::nullopt;
    }
    // Read until the end; the file may have grown since fstat, so the cap
    // is checked again while reading.
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

}  // namespace CheckCore
