/*
 * Finds the API key for the own-key judge. A non-blank environment variable wins; otherwise the
 * key is read from a file under the home directory. The file path is resolved through links,
 * opened without blocking and judged on the open descriptor. The file must be a regular file owned
 * by the effective user, have no group or other permission bits, stay within maxKeyFileBytes, be
 * valid UTF-8 and be non-empty after trimming. Each refusal throws Error, whose message comes from
 * the failure kind, the path as given and, for a too-open file, its octal mode.
 */
#include "CheckCore/Judges/OwnKeyCredentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "CheckCore/Judges/OwnKeySecret.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

namespace {

using Failure = OwnKeyCredentials::Failure;

// Builds the user-facing text for each failure kind. The path is always the one the caller passed,
// and mode is used only for tooOpen. The final return covers a Failure value outside the listed
// cases.
std::string message(Failure failure, const std::string& path, const std::string& mode) {
    switch (failure) {
        case Failure::missing:
            return std::string("API キーがありません: 環境変数 ") + OwnKeyCredentials::environmentVariable + " か " +
                   path + "(権限 600)に置いてください";
        case Failure::tooOpen:
            return path + " の権限が " + mode + " です。持ち主だけが読めるように `chmod 600 " + path +
                   "` にしてください(読みませんでした)";
        case Failure::unreadable: return path + " を読めません";
        case Failure::empty: return path + " が空です";
    }
    return path;
}

// Closes the descriptor when the scope ends, so every throw after the open releases it. A failed
// open leaves fd negative, and then nothing is closed.
struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

OwnKeyCredentials::Error::Error(Failure failure, std::string path, std::string mode)
    : QuorlatSupport::Error<Failure>(failure, message(failure, path, mode)),
      path_(std::move(path)),
      mode_(std::move(mode)) {}

std::filesystem::path OwnKeyCredentials::keyFile(const std::filesystem::path& home) {
    return home / ".config/quorlat-check/anthropic-api-key";
}

std::string OwnKeyCredentials::load(const std::map<std::string, std::string>& environment,
                                    const std::filesystem::path& file) {
    // A variable that is set but holds only whitespace does not count, and the file is tried
    // instead.
    if (auto it = environment.find(environmentVariable); it != environment.end()) {
        std::string_view key = trimmingWhitespaceAndNewlines(it->second);
        if (!key.empty()) return std::string(key);
    }
    const std::string shown = file.string();
    // Every failure reports the path as given (shown), not the resolved target.
    const auto fail = [&](Failure failure, std::string mode = {}) { return Error(failure, shown, std::move(mode)); };

    // Links are followed here; everything below works on the target.
    std::error_code ec;
    // weakly_canonical does not require the final component to exist, so a missing file still
    // reaches stat and is reported as missing rather than unreadable.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(file, ec);
    if (ec) throw fail(Failure::unreadable);
    struct stat before {};
    // Only ENOENT counts as missing; any other stat error, such as a parent directory without
    // search permission, is unreadable.
    if (::stat(resolved.c_str(), &before) != 0) throw fail(errno == ENOENT ? Failure::missing : Failure::unreadable);

    // Opened without blocking (a FIFO must not hang the caller) and judged
    // on the opened file itself, so a swap after the check changes nothing.
    FileCloser handle{::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY)};
    struct stat info {};
    // The stat result must also show a regular file, so a FIFO or device is refused even when open
    // succeeds. O_NOFOLLOW makes the open fail if the resolved path is now a link.
    if (!S_ISREG(before.st_mode) || handle.fd < 0 || ::fstat(handle.fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid())
        throw fail(Failure::unreadable);
    // Any group or other bit refuses the file before reading. For example, mode 0644 leaves 044
    // here, and the message shows "644".
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(info.st_mode & 0777));
        throw fail(Failure::tooOpen, mode);
    }
    // The fstat size is checked before reading, and the loop checks again because the file can
    // grow while it is read.
    if (static_cast<std::uintmax_t>(info.st_size) > maxKeyFileBytes) throw fail(Failure::unreadable);

    std::string bytes;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(handle.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw fail(Failure::unreadable);
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > maxKeyFileBytes) throw fail(Failure::unreadable);
    }
    if (!QuorlatSupport::isValidUTF8(bytes)) throw fail(Failure::unreadable);
    std::string_view key = trimmingWhitespaceAndNewlines(bytes);
    if (key.empty()) throw fail(Failure::empty);
    return std::string(key);
}

}  // namespace CheckCore
