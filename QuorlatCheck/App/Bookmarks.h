#pragma once
// Bookmarks of what the user opened (files, folders, papers folders, the
// trail's folder), as the recent manuscripts store them. The desktop this
// application runs on grants no per-file access scopes, so a bookmark is
// just the absolute path of what was opened; it resolves while something
// still exists at that path.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace QuorlatCheck {

// The bookmark of a file or folder: its absolute path, made absolute
// against the working folder when it is relative. Nothing for an empty path.
std::optional<std::string> makeBookmark(const std::filesystem::path& url);
// The path a bookmark stands for, when something exists there.
std::optional<std::filesystem::path> resolveBookmark(std::string_view bookmark);

}  // namespace QuorlatCheck
