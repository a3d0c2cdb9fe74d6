/*
 * Turns a path into a bookmark, which is its absolute form as text, and back into a path only when
 * the text is a NUL-free absolute path that names something existing.
 */
#include "QuorlatCheck/App/Bookmarks.h"

#include <system_error>

namespace fs = std::filesystem;

namespace QuorlatCheck {

std::optional<std::string> makeBookmark(const fs::path& url) {
    if (url.empty()) return std::nullopt;
    std::error_code ec;
    fs::path absolute = fs::absolute(url, ec);
    if (ec) return std::nullopt;
    return absolute.string();
}

std::optional<fs::path> resolveBookmark(std::string_view bookmark) {
    if (bookmark.empty() || bookmark.find('\0') != std::string_view::npos) return std::nullopt;
    fs::path path{std::string(bookmark)};
    if (!path.is_absolute()) return std::nullopt;
    std::error_code ec;
    // An error while checking counts as absent.
    if (!fs::exists(path, ec)) return std::nullopt;
    return path;
}

}  // namespace QuorlatCheck
