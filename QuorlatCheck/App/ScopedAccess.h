#pragma once
// Access to what the user opened, held for as long as a holder keeps this
// object (the application model while it opens a manuscript, the session
// while the manuscript is open).
//
// The desktop this application runs on grants no per-file access scopes:
// every URL is reachable as it is, so no access is started and `started`
// stays empty; the object only keeps the list it was given. A bookmark is
// the absolute path of what was opened; it resolves while something still
// exists at that path.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QuorlatCheck {

class ScopedAccess {
public:
    explicit ScopedAccess(std::vector<std::filesystem::path> urls) : urls_(std::move(urls)) {}
    ScopedAccess(const ScopedAccess&) = delete;
    ScopedAccess& operator=(const ScopedAccess&) = delete;

    const std::vector<std::filesystem::path>& urls() const noexcept { return urls_; }
    // The URLs on which access was started (none on this desktop).
    const std::vector<std::filesystem::path>& started() const noexcept { return started_; }

private:
    std::vector<std::filesystem::path> urls_;
    std::vector<std::filesystem::path> started_;
};

// The bookmark of a file or folder: its absolute path, made absolute
// against the working folder when it is relative. Nothing for an empty path.
std::optional<std::string> makeBookmark(const std::filesystem::path& url);
// The path a bookmark stands for, when something exists there.
std::optional<std::filesystem::path> resolveBookmark(std::string_view bookmark);

}  // namespace QuorlatCheck
