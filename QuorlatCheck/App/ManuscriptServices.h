#pragma once
// What the application model needs from the manuscript side: source
// detection, zip unpacking, the sample's location and the manuscript
// session. The real ones live in their own areas; the application connects
// them through these interfaces (one adapter each), and tests give fakes.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "QuorlatCheck/App/ManuscriptKind.h"
#include "QuorlatCheck/App/RecentManuscript.h"
#include "QuorlatCheck/App/ScopedAccess.h"
#include "QuorlatSupport/Error.h"

namespace QuorlatCheck {

// What detection found: the kind, the main file, the bibliography files and,
// for a folder, the folder that bounds the project.
struct DetectedSource {
    ManuscriptKind kind = ManuscriptKind::latex;
    std::filesystem::path main;
    std::vector<std::filesystem::path> bibs;
    std::optional<std::filesystem::path> folder;

    friend bool operator==(const DetectedSource&, const DetectedSource&) = default;
};

// Detection, unpacking and the sample. Every call may run on a worker
// thread, so implementations keep no unguarded state.
class ManuscriptSources {
public:
    enum class Failure {
        noManuscript,  // none of the given files is a manuscript file
        emptyFolder,   // no manuscript file was found in a folder
    };
    using Error = QuorlatSupport::Error<Failure>;

    virtual ~ManuscriptSources() = default;

    // The manuscript in a folder (the folder bounds it). Throws
    // Error(emptyFolder) or any other error.
    virtual DetectedSource folder(const std::filesystem::path& folder) const = 0;
    // The manuscript among files given one by one. Throws
    // Error(noManuscript) or any other error.
    virtual DetectedSource files(const std::vector<std::filesystem::path>& files) const = 0;
    // Unpacks a zip archive into `destination`, replacing what is there.
    // Throws on any failure (including an entry outside the folder).
    virtual void unpack(const std::filesystem::path& archive, const std::filesystem::path& destination) const = 0;
    // The built-in sample manuscript. Throws when it cannot be found.
    virtual DetectedSource sampleSource() const = 0;
};

const char* caseName(ManuscriptSources::Failure failure) noexcept;

// The open manuscript as the application model handles it. Lives on the UI
// thread.
class ManuscriptSessionHandle {
public:
    virtual ~ManuscriptSessionHandle() = default;

    // The session's copy of its recent entry.
    virtual const RecentManuscript& recent() const = 0;
    // Starts reading the manuscript; returns at once. Success starts its
    // check, failure is shown by the session itself.
    virtual void load() = 0;
    // Stops the current check run, if any.
    virtual void stopRun() = 0;
    // Ends the session for good: stops its run and its loading. A closed
    // session never starts a check, even when its reading finishes later.
    virtual void close() = 0;
    // Sibling-application texts: forgets the application being called,
    // refreshes the received texts (coalescing overlapping requests; `done`
    // runs on the UI thread once this request is served or queued), and
    // asks the next installed sibling application.
    virtual void clearFamilyCalling() = 0;
    virtual void scheduleFamilyRefresh(std::function<void()> done) = 0;
    virtual void wakeNextFamilyApp() = 0;
};

// Creates the session of an opened manuscript from its recent entry, its
// source and the access to what was opened.
using SessionMaker = std::function<std::shared_ptr<ManuscriptSessionHandle>(
    const RecentManuscript& recent, const DetectedSource& source, std::shared_ptr<ScopedAccess> access)>;

}  // namespace QuorlatCheck
