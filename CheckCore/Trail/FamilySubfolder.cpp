/*
 * Opens a subfolder of a family folder, piece by piece by descriptor, and then writes, lists,
 * removes and dates files through that descriptor. Creating the folders is optional. open resolves
 * the family folder once, then walks each piece of the relative path with openat, and asks the
 * kernel where each opened folder really lies. Any step that resolves outside the family folder
 * fails, so a link cannot lead the walk elsewhere. The object that results owns one directory
 * descriptor, and every later call works relative to it, never to a path name. write replaces a
 * file atomically: it writes a temporary file, syncs it and renames it over the name.
 */
#include "CheckCore/Trail/FamilySubfolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

#include "CheckCore/Text/FilePaths.h"
#include "QuorlatSupport/AtomicFile.h"

namespace CheckCore {

namespace fs = std::filesystem;

namespace {

// Owns one file descriptor and closes it on destruction or reset. A negative value means it owns
// none. release hands the descriptor over without closing it.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Raises the errno value as a std::filesystem error that names the path.
[[noreturn]] void failWith(const std::string& what, const fs::path& path, int err) {
    throw fs::filesystem_error(what, path, std::error_code(err, std::system_category()));
}

// Where an open descriptor really lies, as the kernel resolved it.
std::optional<fs::path> whereOpened(int fd) {
    std::error_code ec;
    fs::path where = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (ec) return std::nullopt;
    return where;
}

// O_DIRECTORY makes the open fail if the name is not a folder. O_CLOEXEC keeps the descriptor out
// of child processes.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

std::optional<FamilySubfolder> FamilySubfolder::open(const fs::path& familyFolder, const fs::path& relative,
                                                     bool create) {
    // The family folder itself may be a link the user made; what counts is
    // where it leads.
    Descriptor base(::open(familyFolder.c_str(), folderFlags));
    // Only a missing family folder is created, and only when create is set. Any other open error
    // falls through to the failure below.
    if (base.get() < 0 && errno == ENOENT) {
        if (!create) return std::nullopt;
        fs::create_directories(familyFolder);
        base.reset(::open(familyFolder.c_str(), folderFlags));
    }
    if (base.get() < 0) failWith("cannot open the family folder", familyFolder, errno);
    // The resolved location of the family folder is the root that every later step must stay
    // inside.
    const auto root = whereOpened(base.get());
    if (!root) failWith("cannot tell where the family folder lies", familyFolder, EIO);

    // The walk works on a duplicate of the base descriptor, so base can close its own when it goes
    // out of scope. With an empty relative path this duplicate is the result.
    Descriptor current(::dup(base.get()));
    if (current.get() < 0) failWith("cannot open", familyFolder, errno);
    fs::path at = familyFolder;
    fs::path resolved = *root;
    for (const fs::path& piece : relative) {
        const std::string name = piece.string();
        // Each piece must be one plain name. Refusing ".." and slashes keeps openat from climbing
        // or jumping in a single step.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            failWith("not a plain folder name", familyFolder / relative, EINVAL);
        at /= name;
        int next = ::openat(current.get(), name.c_str(), folderFlags);
        // Without create, a missing folder anywhere along the path gives nullopt rather than an
        // error.
        if (next < 0 && errno == ENOENT) {
            if (!create) return std::nullopt;
            // Owner-only, like the family folder itself: request ids and
            // trail summaries are nobody else's to read. A folder that
            // exists already keeps its mode.
            if (::mkdirat(current.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
                failWith("cannot create the folder", at, errno);
            // The open is retried whether mkdirat created the folder or found that it already
            // existed (EEXIST).
            next = ::openat(current.get(), name.c_str(), folderFlags);
        }
        if (next < 0) failWith("cannot open the folder", at, errno);
        current.reset(next);
        // The check is made after each step, so a link anywhere in the chain that resolves outside
        // the root fails at the piece where it leaves. For example, piece "a" linking to /tmp
        // fails even if later pieces exist.
        const auto where = whereOpened(current.get());
        if (!where || !FilePaths::isInside(*where, *root))
            throw Error(Failure::outside, at.string() + " leads out of the family folder" +
                                              (where ? " (to " + where->string() + ")" : std::string()));
        resolved = *where;
    }
    // resolved holds the kernel's location of the last folder opened, and it is what errors from
    // write show.
    return FamilySubfolder(current.release(), std::move(resolved));
}

// Turns every failure into nullopt: missing, outside or unreadable alike. It never creates
// anything.
std::optional<FamilySubfolder> FamilySubfolder::openIfInside(const fs::path& familyFolder,
                                                             const fs::path& relative) noexcept {
    try {
        return open(familyFolder, relative, false);
    } catch (...) {
        return std::nullopt;
    }
}

// The moved-from object keeps -1, so its destructor closes nothing.
FamilySubfolder::FamilySubfolder(FamilySubfolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), resolved_(std::move(other.resolved_)) {}

FamilySubfolder& FamilySubfolder::operator=(FamilySubfolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        resolved_ = std::move(other.resolved_);
    }
    return *this;
}

FamilySubfolder::~FamilySubfolder() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

[[noreturn]] void writeFailed(const std::string& what, const fs::path& path, int err) {
    throw QuorlatSupport::AtomicFile::Error(QuorlatSupport::AtomicFile::Failure::writeFailed,
                                            what + " " + path.string() + ": " + std::strerror(err));
}

}  // namespace

// The name is checked the same way as the path pieces in open. The path shown in errors is built
// from the resolved folder, not from the caller's path.
void FamilySubfolder::write(const std::string& name, std::string_view bytes) const {
    const fs::path shown = resolved_ / name;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        writeFailed("cannot write", shown, EINVAL);

    std::random_device entropy;
    std::string temp;
    Descriptor file;
    // O_EXCL with a random suffix gives a fresh hidden name. Only EEXIST leads to another try, up
    // to 100 tries. Any other error stops the loop and is reported below.
    for (int attempt = 0; attempt < 100 && file.get() < 0; ++attempt) {
        temp = "." + name + ".tmp-" + std::to_string(entropy());
        // O_NOFOLLOW keeps the open from following a link that is already at the temporary name.
        file.reset(::openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (file.get() < 0 && errno != EEXIST) break;
    }
    if (file.get() < 0) writeFailed("cannot create a temporary file for", shown, errno);
    // Whatever fails from here on leaves no temporary file behind.
    const auto cleanUp = [&](const std::string& what, int err) {
        ::unlinkat(fd_, temp.c_str(), 0);
        writeFailed(what, shown, err);
    };

    // An existing regular file keeps its mode; a link at the name is
    // replaced and tells nothing.
    struct stat existing {};
    mode_t mode;
    // AT_SYMLINK_NOFOLLOW makes a link at the name stat as a link rather than as its target, so
    // the link's target never lends its mode.
    if (::fstatat(fd_, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so the old mask is put straight back. For example,
        // with mask 022 the mode is 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0644 & ~mask;
    }
    // fchmod sets the mode exactly; the mode given to openat would have been cut by the umask.
    if (::fchmod(file.get(), mode) != 0) cleanUp("cannot set the mode of", errno);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    // write may write only part of the bytes, so the loop goes on until nothing is left. It
    // retries when a signal interrupts it (EINTR). A zero return stops the loop, and the EIO check
    // below reports it.
    while (left > 0) {
        const ssize_t n = ::write(file.get(), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) cleanUp("cannot write", errno);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (left > 0) cleanUp("cannot write", EIO);
    // The bytes are synced before the rename, so the name never points at a file whose data has
    // not reached the disk.
    if (::fsync(file.get()) != 0) cleanUp("cannot flush", errno);
    // The descriptor is released before close, so the Descriptor does not close it a second time.
    if (::close(file.release()) != 0) cleanUp("cannot close", errno);
    // renameat inside one folder replaces the name atomically: readers see either the old file or
    // the new one.
    if (::renameat(fd_, temp.c_str(), fd_, name.c_str()) != 0) cleanUp("cannot replace", errno);
    ::fsync(fd_);  // best effort: the rename has happened
}

std::vector<std::string> FamilySubfolder::names() const {
    std::vector<std::string> out;
    // fdopendir takes ownership of the descriptor it is given, so it gets a duplicate, and
    // closedir closes only that. The duplicate shares its read offset with fd_, so rewinddir
    // starts the listing from the first entry.
    const int copy = ::dup(fd_);
    if (copy < 0) return out;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return out;
    }
    ::rewinddir(dir);
    // Entries come in the order the file system returns them, unsorted, and may include files of
    // any kind.
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") out.push_back(name);
    }
    ::closedir(dir);
    return out;
}

bool FamilySubfolder::remove(const std::string& name) const noexcept {
    // An unusable name gives false, the same as a failed unlink, and is never raised as an error.
    // Flag 0 removes files only, not folders.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    return ::unlinkat(fd_, name.c_str(), 0) == 0;
}

std::optional<std::chrono::system_clock::time_point> FamilySubfolder::modified(const std::string& name) const {
    struct stat st {};
    // A link is dated itself, not its target. A name that does not exist gives nullopt.
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    // Seconds and nanoseconds are added as a nanosecond duration first, then converted to the
    // clock's own resolution.
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

}  // namespace CheckCore
