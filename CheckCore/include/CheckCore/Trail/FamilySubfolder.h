#pragma once
// A folder below the shared family folder that this application writes
// into or cleans up (its requests, its trail summaries) or reads answers
// from. Other programs, and the user, can put symbolic links into the
// family folder; a folder on the way that leads out of the family folder
// would make a clean-up delete, or a write replace, the user's files
// elsewhere. So the folder is opened one component after the other, each
// checked (with its links resolved) to lie inside the family folder, and
// every later operation works relative to the opened folder: a link swapped
// in afterwards cannot redirect it, and a name that is itself a link is
// replaced or removed as the link, never through it.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorlatSupport/Error.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

class FamilySubfolder {
public:
    enum class Failure {
        outside,  // a folder on the way resolves outside the family folder
    };
    using Error = QuorlatSupport::Error<Failure>;

    // Opens `relative` (plain names joined by "/", no "." or "..") below the
    // family folder. With `create`, missing folders on the way are made;
    // without, a missing one gives nothing. Folders it makes are owner-only
    // (0700); existing ones keep their modes. Throws Error(outside) for a
    // folder on the way that leads out of the family folder, and
    // std::filesystem::filesystem_error when the family folder cannot be
    // opened (with `create`), a component is not a folder or a folder
    // cannot be made.
    static std::optional<FamilySubfolder> open(const std::filesystem::path& familyFolder,
                                               const std::filesystem::path& relative, bool create);

    // The same as open(), but a refusal or failure also gives nothing.
    static std::optional<FamilySubfolder> openIfInside(const std::filesystem::path& familyFolder,
                                                       const std::filesystem::path& relative) noexcept;

    FamilySubfolder(FamilySubfolder&& other) noexcept;
    FamilySubfolder& operator=(FamilySubfolder&& other) noexcept;
    FamilySubfolder(const FamilySubfolder&) = delete;
    FamilySubfolder& operator=(const FamilySubfolder&) = delete;
    ~FamilySubfolder();

    // Where the folder really lies (links resolved), for messages and for
    // reading files inside it.
    const std::filesystem::path& resolved() const noexcept { return resolved_; }

    // Replaces (or creates) the file `name` atomically: a temporary file in
    // the folder, fsync, rename over the name, fsync of the folder. A link
    // at the name is replaced, not followed; an existing regular file keeps
    // its mode, a new one gets 0644 less the umask. Throws
    // QuorlatSupport::AtomicFile::Error (writeFailed).
    void write(const std::string& name, std::string_view bytes) const;

    // The names of the folder's entries, in no particular order; empty
    // when it cannot be listed.
    std::vector<std::string> names() const;

    // Removes the entry `name` (a link itself, never what it points to;
    // never a folder). False when nothing was removed.
    bool remove(const std::string& name) const noexcept;

    // The modification time of the entry `name` (a link's own), or nothing.
    std::optional<std::chrono::system_clock::time_point> modified(const std::string& name) const;

private:
    FamilySubfolder(int fd, std::filesystem::path resolved) : fd_(fd), resolved_(std::move(resolved)) {}
    int fd_ = -1;
    std::filesystem::path resolved_;
};

using QuorlatSupport::caseName;

}  // namespace CheckCore

template <>
struct QuorlatSupport::RawValues<CheckCore::FamilySubfolder::Failure> {
    using V = CheckCore::FamilySubfolder::Failure;
    static constexpr std::array<std::pair<V, std::string_view>, 1> table{{
        {V::outside, "outside"},
    }};
};
