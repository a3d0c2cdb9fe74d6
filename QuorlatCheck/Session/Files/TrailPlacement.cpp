#include "QuorlatCheck/Session/Files/TrailPlacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <system_error>

#include "CheckCore/Session/TrailLocks.h"
#include "QuorlatCheck/Support/UUID.h"
#include "QuorlatSupport/AtomicFile.h"

namespace QuorlatCheck {

namespace fs = std::filesystem;
using CheckCore::Trail;
using CheckCore::TrailFile;

namespace {

// The trail file of an anchor, placed in another folder.
fs::path trailIn(const fs::path& folder, const fs::path& anchor) { return folder / Trail::fileURL(anchor).filename(); }

bool unreadable(const TrailFile::Loaded& loaded) {
    return loaded.state == TrailFile::State::unreadable || loaded.state == TrailFile::State::newerSchema;
}

}  // namespace

TrailPlacement::Placement TrailPlacement::place(const Input& input) {
    Placement placement;
    if (input.openedAs == OpenedAs::sample) {
        placement.anchor = input.mainFile;
        placement.location = {Trail::fileURL(input.samplesFolder / "main.tex"), true, std::nullopt};
        placement.trailInApp = input.trailInApp;
        return placement;
    }

    const bool archiveGone = input.openedAs == OpenedAs::zip && !input.archive;
    placement.anchor = input.archive.value_or(input.mainFile);
    const fs::path beside = Trail::fileURL(placement.anchor);
    const fs::path inApp = trailIn(input.workFolder, placement.anchor);
    std::optional<fs::path> folderField;
    if (input.storedFolder && folder(*input.storedFolder, placement.anchor)) folderField = input.storedFolder;

    // An unpacked tree is replaced at the next opening: a trail beside its
    // main file would be lost with it.
    if (!archiveGone && canWrite(beside)) {
        placement.location = {beside, false, folderField};
        placement.otherPlace = inApp;
    } else {
        placement.location = {inApp, true, std::nullopt};
        if (!archiveGone) placement.otherPlace = beside;
    }

    placement.trailInApp = placement.location.inApp;
    placement.entryChanged = input.trailInApp != placement.trailInApp;
    placement.offersTrailFolder = canOfferTrailFolder(input.openedAs, placement.trailInApp) &&
                                  (!input.trailFolderOffered || input.hasTrailFolder);
    return placement;
}

bool TrailPlacement::canOfferTrailFolder(OpenedAs openedAs, bool trailInApp) {
    return (openedAs == OpenedAs::zip || openedAs == OpenedAs::files) && trailInApp;
}

bool TrailPlacement::canWrite(const fs::path& url) {
    const fs::path probe = url.parent_path() / (".quorlat-check-probe-" + UUID::random().uuidString());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::vector<std::string> TrailPlacement::pathComponents(const fs::path& url) {
    std::error_code error;
    fs::path path = fs::absolute(url, error);
    if (error) path = url;
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error) resolved = path.lexically_normal();
    std::vector<std::string> components;
    for (const auto& part : resolved) {
        const std::string text = part.string();
        if (text == "/" || text.empty()) continue;
        components.push_back(text);
    }
    if (components.size() >= 2 && components[0] == "private" &&
        (components[1] == "var" || components[1] == "tmp" || components[1] == "etc"))
        components.erase(components.begin());
    return components;
}

bool TrailPlacement::folder(const fs::path& folder, const fs::path& contains) {
    const auto a = pathComponents(folder);
    const auto b = pathComponents(contains);
    if (a.empty() || a.size() >= b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

TrailPlacement::Previous TrailPlacement::previousTrail(const Location& location,
                                                       const std::optional<fs::path>& otherPlace) {
    Previous previous;
    const bool withOther = otherPlace && *otherPlace != location.url;
    // Both files' locks at once, so that two callers with the places the
    // other way round cannot block each other.
    const auto lock = CheckCore::TrailLocks::forPath(location.url);
    const auto otherLock = withOther ? CheckCore::TrailLocks::forPath(*otherPlace) : lock;
    std::unique_lock guard(*lock, std::defer_lock);
    std::unique_lock otherGuard(*otherLock, std::defer_lock);
    if (otherLock == lock) {
        guard.lock();
    } else {
        std::lock(guard, otherGuard);
    }

    TrailFile file(location.url);
    const auto here = file.load();
    if (unreadable(here)) {
        try {
            previous.movedAside = QuorlatSupport::AtomicFile::moveAside(location.url);
            previous.movedAsideTooLarge = here.tooLarge;
        } catch (const std::exception&) {
            // Left where it is: the first save moves it aside or fails.
        }
    }
    previous.trail = here.trail;

    if (!withOther) return previous;
    const auto other = TrailFile(*otherPlace).load();
    if (other.state == TrailFile::State::absent) return previous;
    if (!other.trail) {
        previous.otherUnreadable = true;
        return previous;
    }
    previous.trail = previous.trail ? previous.trail->merged(*other.trail) : *other.trail;
    previous.tookOtherPlace = true;
    if (location.inApp) return previous;

    // Flipping to beside the anchor: the combined trail goes there and the
    // earlier file goes away, so that there are never two diverging trails.
    try {
        std::error_code ignored;
        fs::create_directories(location.url.parent_path(), ignored);
        const auto saved = file.save(*previous.trail);
        if (saved.movedAside) previous.movedAside = saved.movedAside;
        // The repaired reading at the other place stays beside it as it was.
        if (other.state == TrailFile::State::clean) {
            fs::remove(*otherPlace, ignored);
        } else {
            QuorlatSupport::AtomicFile::moveAside(*otherPlace);
        }
    } catch (const std::exception&) {
        // The earlier file stays; the trail read from it is still the previous trail.
    }
    return previous;
}

TrailPlacement::DecisionMap TrailPlacement::decisions(const std::optional<Trail>& trail) {
    DecisionMap map;
    if (!trail) return map;
    for (const auto& check : trail->checks) map.try_emplace(check.claimHash, check.userDecision);
    return map;
}

Trail TrailPlacement::setting(const Trail::UserDecision& decision, const std::string& claimHash, Trail trail) {
    for (auto& check : trail.checks)
        if (check.claimHash == claimHash) check.userDecision = decision;
    return trail;
}

Trail TrailPlacement::applying(const DecisionMap& decisions, Trail trail) {
    for (const auto& [claimHash, decision] : decisions) trail = setting(decision, claimHash, std::move(trail));
    return trail;
}

std::optional<fs::path> TrailPlacement::write(const Trail& trail, const fs::path& url) {
    const auto lock = CheckCore::TrailLocks::forPath(url);
    std::lock_guard guard(*lock);
    fs::create_directories(url.parent_path());
    TrailFile file(url);
    return file.save(trail).movedAside;
}

namespace {

// Rewrites the trail file at `url` under its path's lock with what `change`
// makes of it. No file yet, or one that cannot be kept (the run's next save
// carries the decisions from the source), a change that gives nothing or
// the same trail: nothing is written.
TrailPlacement::DecisionWrite rewrite(const fs::path& url,
                                      const std::function<std::optional<Trail>(const Trail&)>& change) {
    TrailPlacement::DecisionWrite result;
    const auto lock = CheckCore::TrailLocks::forPath(url);
    std::lock_guard guard(*lock);
    TrailFile file(url);
    const auto loaded = file.load();
    if (!loaded.trail || loaded.state != TrailFile::State::clean) return result;
    const std::optional<Trail> trail = change(*loaded.trail);
    if (!trail || *trail == *loaded.trail) return result;
    try {
        result.movedAside = file.save(*trail).movedAside;
        result.written = true;
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    return result;
}

}  // namespace

TrailPlacement::DecisionWrite TrailPlacement::recordDecision(CheckCore::UserDecisions& source,
                                                             const std::string& claimHash,
                                                             const Trail::UserDecision& decision,
                                                             const std::optional<fs::path>& url) {
    source.record(claimHash, decision);
    if (!url) return {};
    return rewrite(*url, [&](const Trail& trail) -> std::optional<Trail> {
        const bool holdsClaim = std::any_of(trail.checks.begin(), trail.checks.end(),
                                            [&](const Trail::Check& check) { return check.claimHash == claimHash; });
        if (!holdsClaim) return std::nullopt;
        return setting(decision, claimHash, trail);
    });
}

TrailPlacement::DecisionWrite TrailPlacement::writeDecisions(const CheckCore::UserDecisions& source,
                                                             const fs::path& url) {
    return rewrite(url, [&](const Trail& held) -> std::optional<Trail> {
        Trail trail = held;
        source.applyTo(trail);
        return trail;
    });
}

TrailPlacement::DecisionWrite TrailPlacement::writeDecisions(const DecisionMap& decisions, const fs::path& url,
                                                             bool onlyNewer) {
    if (decisions.empty()) return {};
    return rewrite(url, [&](const Trail& trail) -> std::optional<Trail> {
        DecisionMap applied;
        const DecisionMap held = TrailPlacement::decisions(trail);
        for (const auto& [claimHash, decision] : decisions) {
            const auto found = held.find(claimHash);
            if (found == held.end()) continue;
            if (onlyNewer && !decision.isNewer(found->second)) continue;
            applied.emplace(claimHash, decision);
        }
        return applying(applied, trail);
    });
}

}  // namespace QuorlatCheck
