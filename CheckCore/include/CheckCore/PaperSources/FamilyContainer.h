#pragma once
// The family folder shared with the sibling applications:
// $XDG_DATA_HOME/Quorlat/family (by default ~/.local/share/Quorlat/family),
// owner-only. Worked out once per process.

#include <filesystem>
#include <optional>

namespace CheckCore {

struct FamilyContainer {
    FamilyContainer() = delete;

    // The family folder, created with mode 0700 when missing. Nothing when
    // there is no usable home or data folder, when something other than a
    // folder stands there, when the folder belongs to another user, or when
    // it cannot be created. The first call's answer holds for the whole
    // process. Safe from any thread.
    static std::optional<std::filesystem::path> folder();

    // The same work for a given data folder (the XDG data home), without
    // the once-per-process memory.
    static std::optional<std::filesystem::path> usableFolder(const std::filesystem::path& dataHome);
};

}  // namespace CheckCore
