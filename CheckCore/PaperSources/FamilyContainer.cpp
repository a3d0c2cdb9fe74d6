#include "CheckCore/PaperSources/FamilyContainer.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace CheckCore {

namespace {

// The user's home folder from the account database (not $HOME, which the
// environment may change).
std::optional<fs::path> realHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &result) != 0 || !result || !pw.pw_dir)
        return std::nullopt;
    fs::path home(pw.pw_dir);
    if (!home.is_absolute()) return std::nullopt;
    return home;
}

std::optional<fs::path> dataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        fs::path p(xdg);
        if (p.is_absolute()) return p;  // a relative value is ignored, as the XDG rules say
    }
    auto home = realHome();
    if (!home) return std::nullopt;
    return *home / ".local" / "share";
}

}  // namespace

std::optional<fs::path> FamilyContainer::usableFolder(const fs::path& data) {
    const fs::path folder = data / "Quorlat" / "family";
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat st;
    // lstat: a link in place of the folder is not followed.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    if (st.st_uid != ::getuid()) return std::nullopt;
    if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
    return folder;
}

std::optional<fs::path> FamilyContainer::folder() {
    static const std::optional<fs::path> once = []() -> std::optional<fs::path> {
        auto data = dataHome();
        if (!data) return std::nullopt;
        return usableFolder(*data);
    }();
    return once;
}

}  // namespace CheckCore
