#pragma once
// Moving a manuscript's trail file from the application's storage to the
// folder the user chose beside the manuscript, merged with a trail already
// there. Blocking; never on the interface thread.
//
// Nothing is lost on the way: the old file is deleted only after the new
// one was written atomically, read back and found byte for byte as
// written. A file at the new place that is not a clean trail (not a trail,
// of a newer format, or one whose reading had to drop something) is never
// touched, and neither is the old file then. Two names of one file (a
// linked folder, a hard link, a bind mount) are never merged with
// themselves. Both paths' trail locks are held for the whole move, taken in
// the order of their path texts, so two moves never wait on each other.

#include <filesystem>
#include <string>

#include "QuorlatSupport/Error.h"

namespace QuorlatCheck {

struct TrailMove {
    TrailMove() = delete;

    enum class Outcome {
        nothingToMove,  // no trail (or no clean one) at the old place, or both names are one file
        moved,          // written at the new place, where none was
        merged,         // merged into the trail at the new place
    };
    enum class Failure {
        besideUnreadable,  // a file at the new place is not a clean trail
        writeFailed,       // the new file could not be written or verified
    };
    using Error = QuorlatSupport::Error<Failure>;

    // Moves the trail at `from` to `to`. Throws Error; the old file stays
    // whenever it throws.
    static Outcome move(const std::filesystem::path& from, const std::filesystem::path& to);
};

const char* caseName(TrailMove::Outcome outcome) noexcept;
const char* caseName(TrailMove::Failure failure) noexcept;

}  // namespace QuorlatCheck
