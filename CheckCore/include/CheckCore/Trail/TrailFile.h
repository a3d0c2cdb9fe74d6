#pragma once
// The trail file of one manuscript on disk. Writing is atomic (temporary
// file in the same folder, fsync, rename, fsync of the folder; an existing
// file's mode is kept), so a crash leaves the old or the new trail, never a
// partial one. A file at the trail's place that does not decode cleanly (a
// newer format, not JSON or no trail, checks or decisions the lenient
// reading had to drop, or a file that cannot be read at all) holds the
// user's work in a form this version cannot keep: it is never replaced.
// Before the first write it is moved aside under a dated name
// ("<name>.unreadable-YYYYMMDD-HHMMSS") and the caller is told where.
//
// A trail is read as it is parsed, one check at a time, and never when it
// is larger than maxBytes; the writer keeps to the same bound, so a trail
// this version wrote is always one it reads again. A trail whose place is
// a symbolic link is read and written where the link leads.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CheckCore/Trail/Trail.h"

namespace CheckCore {

class TrailFile {
public:
    // What lies at the trail's place.
    enum class State {
        absent,       // no file
        clean,        // a trail, read without dropping anything of the user's work
        repaired,     // a trail, but the lenient reading dropped checks or decision parts
        unreadable,   // not a trail, or not readable
        newerSchema,  // written by a newer version of the format
    };

    // The largest trail file that is read (and written).
    static constexpr std::uintmax_t maxBytes = std::uintmax_t(256) << 20;

    struct Loaded {
        State state = State::absent;
        std::optional<Trail> trail;           // for clean and repaired
        std::vector<std::string> problems;    // what was dropped, or why it could not be read
        std::optional<std::int64_t> version;  // the version found, for newerSchema
        // For an unreadable file that was not read because it is larger than
        // maxBytes: its size in bytes.
        std::optional<std::uintmax_t> tooLarge;

        // Whether a write must first move the file aside.
        bool mustMoveAside() const noexcept { return state != State::absent && state != State::clean; }
    };

    struct Saved {
        // Where an existing file that did not decode cleanly was moved
        // before this write; nothing when no file was moved.
        std::optional<std::filesystem::path> movedAside;
    };

    explicit TrailFile(std::filesystem::path path);
    // The trail file beside a manuscript (Trail::fileURL).
    static TrailFile forManuscript(const std::filesystem::path& manuscript);

    const std::filesystem::path& path() const noexcept { return path_; }

    // Reads the file. Never throws: what went wrong is in the result.
    Loaded load() const;

    // Examines the file at the place now, ahead of the first write: a run
    // does this before its rule stage, so that its first save does not read
    // the whole file again, unless the file changed since (another inode,
    // size, modification or change time).
    void examine();

    // Writes the trail. Before the first write through this object the file
    // at the place is examined (or was, and has not changed since) and moved
    // aside when it does not decode cleanly. A trail whose usual layout would
    // be larger than maxBytes is written without indentation; one that is
    // larger even then is not written at all (QuorlatSupport::AtomicFile::Error
    // tooLarge), so that the file at the place, which this version can
    // read, keeps the user's work. Throws QuorlatSupport::JsonError when the trail
    // cannot be encoded (nothing is moved or written then) and
    // QuorlatSupport::AtomicFile::Error when the file cannot be moved aside or
    // written.
    Saved save(const Trail& trail);

    // The text written for a trail: its usual layout, or the layout without
    // indentation when the usual one is larger than maxBytes. Throws
    // QuorlatSupport::AtomicFile::Error (tooLarge) when even that is too large.
    static std::string encodedWithinBound(const Trail& trail);

private:
    // What identifies one version of the file without reading it; nothing
    // when it cannot be told.
    struct Fingerprint {
        bool exists = false;
        std::int64_t device = 0, inode = 0, size = 0, modified = 0, changed = 0;  // times in nanoseconds
        bool operator==(const Fingerprint&) const = default;
    };
    std::optional<Fingerprint> fingerprint() const;
    // Where reads and writes go: the place, or where a symbolic link there
    // leads (followed link by link, relative links from the link's folder).
    std::filesystem::path target() const;

    std::filesystem::path path_;
    bool written_ = false;
    // The last examination: the file's fingerprint then, and whether it had
    // to be moved aside.
    std::optional<std::pair<Fingerprint, bool>> examined_;
};

}  // namespace CheckCore
