/*
 * TrailFile reads and replaces the trail file at one path, first following any chain of links to
 * the file they name. load opens that file, rejects anything that is not a regular file or is
 * larger than maxBytes, and parses it through a buffer that stops at the same bound, turning each
 * outcome into a State with its messages. examine records a fingerprint of the file together with
 * whether load says it must be moved aside. save reuses that decision only while the fingerprint
 * still matches, and otherwise loads again. Only the first save through an object may move the old
 * file aside; later saves just replace it.
 */
#include "CheckCore/Trail/TrailFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <streambuf>
#include <system_error>
#include <vector>

#include "QuorlatSupport/AtomicFile.h"
#include "QuorlatSupport/Json.h"

namespace CheckCore {

namespace fs = std::filesystem;

namespace {

// Megabytes for messages, rounded up.
std::string megabytes(std::uintmax_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

// A file read through a buffer of its own, never beyond `limit` bytes: the
// parser reads the trail as it goes instead of the whole text at once.
class BoundedFileBuffer : public std::streambuf {
public:
    // Reads in chunks of 1 MiB. limit counts every byte read from the descriptor, not the size the
    // file reported.
    BoundedFileBuffer(int fd, std::uintmax_t limit) : fd_(fd), limit_(limit), buffer_(1u << 20) {}

    bool exceeded() const noexcept { return exceeded_; }
    bool failed() const noexcept { return error_ != 0; }
    int error() const noexcept { return error_; }

protected:
    // After a read error or after the bound is passed, every later call returns eof as well. The
    // chunk that crosses the bound is never handed to the reader, so the parser sees the text end
    // early.
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (exceeded_ || error_) return traits_type::eof();
        ssize_t n;
        do {
            n = ::read(fd_, buffer_.data(), buffer_.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            // errno is kept so load can name the read failure instead of the parser's error.
            error_ = errno;
            return traits_type::eof();
        }
        if (n == 0) return traits_type::eof();
        total_ += static_cast<std::uintmax_t>(n);
        if (total_ > limit_) {
            // The file grew past the bound while it was read.
            exceeded_ = true;
            return traits_type::eof();
        }
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    int fd_;
    std::uintmax_t limit_;
    std::uintmax_t total_ = 0;
    std::vector<char> buffer_;
    bool exceeded_ = false;
    int error_ = 0;
};

// Closes the descriptor on every return and throw out of load; a negative value from a failed open
// is not closed.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

TrailFile::TrailFile(std::filesystem::path path) : path_(std::move(path)) {}

TrailFile TrailFile::forManuscript(const std::filesystem::path& manuscript) {
    return TrailFile(Trail::fileURL(manuscript));
}

// Resolves at most 40 links. A link that cannot be read, or a path that is not a link, ends the
// walk at the current path.
fs::path TrailFile::target() const {
    fs::path at = path_;
    // A chain of links is followed as the kernel would; a loop ends it.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec)) || ec) return at;
        const fs::path next = fs::read_symlink(at, ec);
        if (ec) return at;
        // A relative link target is joined to the link's own directory: /a/t.json pointing to
        // ../b/t.json gives /a/../b/t.json.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return at;
}

TrailFile::Loaded TrailFile::load() const {
    Loaded loaded;
    const fs::path file = target();
    // With O_NONBLOCK, opening a FIFO returns at once, and fstat then rejects it as not a regular
    // file.
    Descriptor fd{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (fd.fd < 0) {
        // A missing file is not a problem: the default Loaded comes back with no messages.
        if (errno == ENOENT) return loaded;
        loaded.state = State::unreadable;
        loaded.problems.push_back("cannot open " + path_.string() + ": " + std::strerror(errno));
        return loaded;
    }
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        loaded.state = State::unreadable;
        loaded.problems.push_back("not a regular file: " + path_.string());
        return loaded;
    }
    // Replaces problems and drops any trail, so no repairs or partial result survive alongside the
    // size message.
    const auto tooLarge = [&](std::uintmax_t size) {
        loaded.state = State::unreadable;
        loaded.trail.reset();
        loaded.tooLarge = size;
        loaded.problems = {"the trail file " + path_.string() + " is " + megabytes(size) + ", more than the " +
                           megabytes(maxBytes) + " a trail may have"};
        return loaded;
    };
    // The size check before reading catches large files; the bounded buffer catches files that
    // grow while being read.
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) return tooLarge(static_cast<std::uintmax_t>(st.st_size));

    BoundedFileBuffer buffer(fd.fd, maxBytes);
    std::istream input(&buffer);
    try {
        Trail::Reading reading = Trail::read(input);
        // The real size is unknown once reading stopped, so maxBytes + 1 stands for "past the
        // bound", even though the parse itself succeeded on the shortened text.
        if (buffer.exceeded()) return tooLarge(maxBytes + 1);
        loaded.state = reading.clean() ? State::clean : State::repaired;
        loaded.problems = std::move(reading.repairs);
        loaded.trail = std::move(reading.trail);
    } catch (const Trail::NewerSchemaError& e) {
        loaded.state = State::newerSchema;
        loaded.version = e.version();
        loaded.problems.push_back(e.what());
    } catch (const QuorlatSupport::JsonError& e) {
        // A text cut short by the bound or by a read error usually shows up here as a parse error.
        // The buffer's state decides which message is given.
        if (buffer.exceeded()) return tooLarge(maxBytes + 1);
        loaded.state = State::unreadable;
        loaded.problems.push_back(buffer.failed()
                                      ? "cannot read " + path_.string() + ": " + std::strerror(buffer.error())
                                      : std::string(e.what()));
    }
    return loaded;
}

// A missing file gives a default Fingerprint, which differs from the one built below whose first
// member is true. Any other stat failure gives nullopt, and no decision is kept for it.
std::optional<TrailFile::Fingerprint> TrailFile::fingerprint() const {
    struct stat st {};
    if (::stat(target().c_str(), &st) != 0) {
        if (errno == ENOENT) return Fingerprint{};
        return std::nullopt;
    }
    // Seconds and nanoseconds are folded into one count: 2 s and 5 ns give 2000000005.
    const auto nanoseconds = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_nsec);
    };
    return Fingerprint{true,
                       static_cast<std::int64_t>(st.st_dev),
                       static_cast<std::int64_t>(st.st_ino),
                       static_cast<std::int64_t>(st.st_size),
                       nanoseconds(st.st_mtim),
                       nanoseconds(st.st_ctim)};
}

void TrailFile::examine() {
    examined_.reset();
    // If stat fails here, before is nullopt and nothing is recorded, so save will load the file
    // again.
    const auto before = fingerprint();
    const bool moveAside = load().mustMoveAside();
    // A file that changed while it was read is examined again at the write.
    if (before && fingerprint() == before) examined_.emplace(*before, moveAside);
}

// Tries the usual indent first and falls back to compact text. If both are too large, it throws
// before the file is touched.
std::string TrailFile::encodedWithinBound(const Trail& trail) {
    std::string bytes = trail.encoded();
    if (bytes.size() <= maxBytes) return bytes;
    const std::uintmax_t usual = bytes.size();
    // The indented text is replaced by an empty string before the compact one is built.
    bytes = std::string();
    bytes = trail.encoded(0);
    if (bytes.size() <= maxBytes) return bytes;
    throw QuorlatSupport::AtomicFile::Error(
        QuorlatSupport::AtomicFile::Failure::tooLarge,
        "the trail would be " + megabytes(bytes.size() < usual ? bytes.size() : usual) + ", more than the " +
            megabytes(maxBytes) + " a trail may have; the trail file was left as it was");
}

TrailFile::Saved TrailFile::save(const Trail& trail) {
    // Encoding comes first, so a trail that is too large throws before anything is moved aside or
    // written.
    const std::string bytes = encodedWithinBound(trail);
    // A link at the place keeps leading where it led: the file it names is
    // the one replaced.
    const fs::path file = target();
    Saved saved;
    // Only the first save through this object considers moving the old file aside; after that the
    // file is this object's own output.
    if (!written_) {
        const auto now = fingerprint();
        // The decision from examine is used only while the file's fingerprint is unchanged;
        // otherwise the file is loaded again to decide.
        const bool moveAside =
            examined_ && now && *now == examined_->first ? examined_->second : load().mustMoveAside();
        if (moveAside) saved.movedAside = QuorlatSupport::AtomicFile::moveAside(file);
    }
    QuorlatSupport::AtomicFile::write(file, bytes);
    written_ = true;
    // The recorded examination describes the file that was just replaced, so it is dropped.
    examined_.reset();
    return saved;
}

}  // namespace CheckCore
