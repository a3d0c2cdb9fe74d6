#include "QuorlatCheck/Support/AppFolders.h"

#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

namespace QuorlatCheck {

namespace {

fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home && fs::path(home).is_absolute()) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result && pw.pw_dir)
        return pw.pw_dir;
    // No home at all: the data still goes somewhere private to this user.
    return fs::temp_directory_path() / ("quorlat-" + std::to_string(::getuid()));
}

// $XDG_DATA_HOME when it is an absolute path (a relative one is ignored, as
// the XDG rules say), else ~/.local/share.
fs::path dataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) return xdg;
    return homeFolder() / ".local" / "share";
}

fs::path applicationFolder() { return dataHome() / "QuorlatCheck"; }

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
fs::path configHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) return xdg;
    return homeFolder() / ".config";
}

}  // namespace

fs::path appSupportFolder(std::string_view name) { return applicationFolder() / name / ""; }
fs::path modelsFolder() { return appSupportFolder("models"); }
fs::path samplesFolder() { return appSupportFolder("samples-v1"); }
fs::path familyTextsFolder() { return appSupportFolder("family-texts"); }
fs::path recentsFileURL() { return applicationFolder() / "recents.json"; }
fs::path healthCacheFileURL() { return applicationFolder() / "health-cache.json"; }
fs::path manuscriptFolder(const UUID& id) { return applicationFolder() / "manuscripts" / id.uuidString() / ""; }
fs::path settingsFileURL() { return configHome() / "QuorlatCheck" / "settings.json"; }

void createFolder(const fs::path& folder, bool excludedFromBackup) {
    fs::create_directories(folder);  // throws filesystem_error; an existing folder is fine
    if (excludedFromBackup) {
        static constexpr char value[] = "false";
        (void)::setxattr(folder.c_str(), "user.xdg.robots.backup", value, sizeof value - 1, 0);
    }
}

std::optional<Appearance> appearanceFromRawValue(std::string_view raw) {
    for (Appearance a : allAppearances)
        if (rawValue(a) == raw) return a;
    return std::nullopt;
}

std::string rawValue(Appearance appearance) {
    switch (appearance) {
        case Appearance::light: return "light";
        case Appearance::dark: return "dark";
        case Appearance::system: break;
    }
    return "system";
}

std::string titleKey(Appearance appearance) { return "settings.appearance." + rawValue(appearance); }

}  // namespace QuorlatCheck
