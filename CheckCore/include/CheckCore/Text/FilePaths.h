#pragma once
// Containment of file names that come from outside (includes, bibliography
// names, files named by sibling applications): a name with ".." or a
// symbolic link must not lead out of the folder it is supposed to be in.

#include <filesystem>
#include <optional>

namespace CheckCore {

struct FilePaths {
    // True when `file` lies strictly inside `folder` at any depth, after
    // resolving the symbolic links of every existing component of both and
    // removing "." and ".." components. A folder is not inside itself; "/"
    // contains every absolute path. Never fails: a path whose links cannot
    // be resolved (a loop) is not inside.
    static bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder);

    // The absolute path with "." and ".." removed and the symbolic links of
    // every existing component resolved; a missing tail stays as written.
    // Nothing when the links cannot be resolved.
    static std::optional<std::filesystem::path> resolved(const std::filesystem::path& path);
};

}  // namespace CheckCore
