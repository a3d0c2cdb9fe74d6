/*
 * Resolves paths on top of the file system: components are walked from the root, ".." drops the
 * last resolved component, existing symbolic links are replaced by their targets, and missing
 * components stay as written. isInside compares two resolved paths as string prefixes.
 */
#include "CheckCore/Text/FilePaths.h"

#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <string>

namespace fs = std::filesystem;

namespace CheckCore {

namespace {

// Bounds the links followed in one resolution, so a link cycle fails instead of recursing forever.
constexpr int kMaxLinks = 40;

// Walks the components of `path` on top of `base` (already resolved),
// resolving each existing symbolic link as it is met, so that "missing/.."
// followed by a link still resolves the link.
bool walk(fs::path& current, const fs::path& path, int& links) {
    for (const fs::path& part : path.relative_path()) {
        std::string name = part.string();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            // ".." applies to the path resolved so far, after any links, not to the written text.
            current = current.parent_path();
            continue;
        }
        fs::path next = current / part;
        struct stat st;
        if (::lstat(next.c_str(), &st) != 0) {
            current = next;  // does not exist: stays as written
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            current = next;
            continue;
        }
        if (++links > kMaxLinks) return false;
        // st_size gives the length of the link's target; a size of 0 falls back to PATH_MAX.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
        if (n < 0) return false;
        target.resize(static_cast<std::size_t>(n));
        fs::path targetPath(target);
        // An absolute target restarts from the root, while a relative one continues from the
        // link's folder, which current still holds.
        if (targetPath.is_absolute()) current = "/";
        if (!walk(current, targetPath, links)) return false;
    }
    return true;
}

}  // namespace

std::optional<fs::path> FilePaths::resolved(const fs::path& path) {
    fs::path absolute = path;
    if (!absolute.is_absolute()) {
        std::error_code ec;
        fs::path cwd = fs::current_path(ec);
        if (ec) return std::nullopt;
        absolute = cwd / path;
    }
    fs::path current = "/";
    int links = 0;
    if (!walk(current, absolute, links)) return std::nullopt;
    return current;
}

bool FilePaths::isInside(const fs::path& file, const fs::path& folder) {
    auto f = resolved(file);
    auto d = resolved(folder);
    if (!f || !d) return false;
    std::string filePath = f->string();
    std::string folderPath = d->string();
    // The trailing "/" keeps "/a/bc" from counting as inside "/a/b"; the folder itself is not
    // inside, since "/a/b" is shorter than "/a/b/".
    if (folderPath.empty() || folderPath.back() != '/') folderPath.push_back('/');
    return filePath.compare(0, folderPath.size(), folderPath) == 0;
}

}  // namespace CheckCore
