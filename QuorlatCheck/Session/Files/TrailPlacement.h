#pragma once
// Where an open manuscript's audit trail lives, and the user's decisions in
// it. Stateless operations; the session keeps the state (its recent entry,
// its folder access) and hands in what they need.
//
// Threads: every operation that touches the disk blocks on it and must not
// run on the UI thread: place (the write probe), canWrite, previousTrail,
// write, recordDecision and writeDecisions. pathComponents resolves
// symbolic links (a few stat calls). decisions, setting, applying,
// canOfferTrailFolder and otherPlace touch nothing and are safe anywhere.
//
// Every write of a trail file goes through the core's trail file and holds
// the core's lock of its path, as a check run's saves do, so there is one
// writer per file and a file that does not decode cleanly is moved aside
// before it would be replaced, never overwritten.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CheckCore/Session/UserDecisions.h"
#include "CheckCore/Trail/Trail.h"
#include "CheckCore/Trail/TrailFile.h"

namespace QuorlatCheck {

struct TrailPlacement {
    TrailPlacement() = delete;

    // The user's decisions of a trail, by claim hash.
    using DecisionMap = std::map<std::string, CheckCore::Trail::UserDecision>;

    struct Location {
        std::filesystem::path url;  // where the trail is read and written
        bool inApp = false;         // in the application's storage rather than beside the anchor
        // The stored trail folder when it contains the anchor.
        std::optional<std::filesystem::path> folder;

        bool operator==(const Location& other) const = default;
    };

    // How the manuscript was opened (the recent entry's openedAs).
    enum class OpenedAs { sample, folder, zip, files };

    // What the placement needs of the session and its recent entry. The
    // session resolves the bookmarks (and holds the folder access) first.
    struct Input {
        OpenedAs openedAs = OpenedAs::files;
        std::filesystem::path mainFile;                     // the loaded manuscript's main file
        std::optional<std::filesystem::path> archive;       // zip: the archive, when its bookmark resolved
        std::filesystem::path workFolder;                   // manuscriptFolder(id) of the entry
        std::filesystem::path samplesFolder;                // samplesFolder()
        std::optional<std::filesystem::path> storedFolder;  // the resolved stored trail folder
        bool trailInApp = false;                            // the entry's trailInApp
        bool trailFolderOffered = false;                    // the entry's trailFolderOffered (absent: false)
        bool hasTrailFolder = false;                        // the entry stores a trail folder bookmark
    };

    struct Placement {
        Location location;
        std::filesystem::path anchor;    // the session's trailAnchor
        bool trailInApp = false;         // the entry's new trailInApp
        bool entryChanged = false;       // trailInApp changed: the entry must be remembered
        bool offersTrailFolder = false;  // raise the offer (the placement never lowers it)
        // The trail's place on the other side (in the application's storage
        // for a trail beside the anchor and the other way round), where an
        // earlier trail may lie since the place flipped; none for the sample.
        std::optional<std::filesystem::path> otherPlace;
    };

    // Decides the trail's place. Runs the write probe beside the anchor:
    // blocking, not on the UI thread. Creates no folder and writes no trail.
    // The sample's trail is "main.tex" + suffix in the samples folder. A zip
    // manuscript whose archive is gone keeps its trail in the work folder:
    // its main file lies in the unpacked tree that reopening replaces.
    static Placement place(const Input& input);

    // Whether the trail-folder offer applies: opened as a zip or as files,
    // with the trail in the application's storage.
    static bool canOfferTrailFolder(OpenedAs openedAs, bool trailInApp);

    // Whether a file may be written in the folder of `url`: writes and
    // deletes an empty ".quorlat-check-probe-<UUID>" there.
    static bool canWrite(const std::filesystem::path& url);
    // The path's components, normalised ("." and ".." removed, symbolic
    // links resolved, "/" dropped, a leading "private" before "var", "tmp"
    // or "etc" dropped).
    static std::vector<std::string> pathComponents(const std::filesystem::path& url);
    // Strict containment by components: a folder never contains itself and
    // the root folder contains nothing.
    static bool folder(const std::filesystem::path& folder, const std::filesystem::path& contains);

    // The previous trail of a check about to start, read off the UI thread.
    struct Previous {
        std::optional<CheckCore::Trail> trail;
        // An unreadable file found at the trail's place and where it was
        // moved; the user is told.
        std::optional<std::filesystem::path> movedAside;
        // Its size, when it was not read for being larger than a trail may be.
        std::optional<std::uintmax_t> movedAsideTooLarge;
        // An earlier trail at the other place that was taken in: moved to
        // the place (flipping to beside) or only read (flipping to the
        // application's storage, whose first save then holds it).
        bool tookOtherPlace = false;
        // The other place holds a file that cannot be read; it is left as it is.
        bool otherUnreadable = false;
    };

    // Reads the trail at `location` and, when there is one, the earlier
    // trail at `otherPlace`, combining both (Trail::merged, the place's own
    // trail as the base) so that no answer or decision stays behind. When
    // the trail lives beside the anchor, the combined trail is written there
    // and the other file is deleted once that write succeeded. A file at the
    // place that cannot be read is moved aside first. Blocking.
    static Previous previousTrail(const Location& location, const std::optional<std::filesystem::path>& otherPlace);

    // The decisions of a trail by claim hash; the first check of a claim
    // hash wins; pending decisions count too. No trail: empty.
    static DecisionMap decisions(const std::optional<CheckCore::Trail>& trail);
    // The trail with `decision` on every check of the claim hash.
    static CheckCore::Trail setting(const CheckCore::Trail::UserDecision& decision, const std::string& claimHash,
                                    CheckCore::Trail trail);
    // The trail with each decision of the map set; unmatched ones do nothing.
    static CheckCore::Trail applying(const DecisionMap& decisions, CheckCore::Trail trail);

    // Writes the trail (creating its folder) under the path's lock through
    // the core's trail file: a file there that does not decode cleanly is
    // moved aside first, and its new place is returned. Throws the file
    // system's or the encoder's error. Blocking.
    static std::optional<std::filesystem::path> write(const CheckCore::Trail& trail, const std::filesystem::path& url);

    // What writing the user's decisions into the trail file did.
    struct DecisionWrite {
        bool written = false;  // the file was rewritten
        std::optional<std::filesystem::path> movedAside;
        std::optional<std::string> error;  // a failed write (the decisions stay in the source)
    };

    // Records one decision of the user: first in the decision source, which
    // every later save of a check run applies (so a decision made before
    // the first save is in the first file, and one on a claim not saved yet
    // waits there for its claim), then, under the path's lock, in the trail
    // file when it already holds that claim. The session keeps one source
    // for all runs of the manuscript, so such decisions survive a stop or a
    // recheck. Blocking.
    static DecisionWrite recordDecision(CheckCore::UserDecisions& source, const std::string& claimHash,
                                        const CheckCore::Trail::UserDecision& decision,
                                        const std::optional<std::filesystem::path>& url);

    // Applies every decision of the source to the trail file (the core's
    // rule: a decision the file holds with a later date stays) and writes it
    // when something changed; for the end of a run and after a move. No
    // file, or one that cannot be read: nothing is written. Blocking.
    static DecisionWrite writeDecisions(const CheckCore::UserDecisions& source, const std::filesystem::path& url);

    // Sets the decisions of the map on the trail file's checks (applying)
    // under the path's lock and writes the file when something changed: the
    // decisions the user made in this session replace the file's whole, a
    // decision taken back included. With `onlyNewer` (after a move, where
    // the file may hold later work) a decision replaces the file's only
    // when it is dated later. No file, or one that cannot be read: nothing
    // is written. Blocking.
    static DecisionWrite writeDecisions(const DecisionMap& decisions, const std::filesystem::path& url, bool onlyNewer);
};

}  // namespace QuorlatCheck
