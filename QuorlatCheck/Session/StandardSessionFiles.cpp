#include "QuorlatCheck/Session/StandardSessionFiles.h"

#include "QuorlatCheck/App/ScopedAccess.h"
#include "QuorlatCheck/FamilyTexts/FamilyTextShelf.h"
#include "QuorlatCheck/SessionFiles/FileHealthCache.h"
#include "QuorlatCheck/SessionFiles/PaperSources.h"
#include "QuorlatCheck/Support/AppFolders.h"

namespace QuorlatCheck {

namespace fs = std::filesystem;
using namespace CheckCore;

StandardSessionFiles::StandardSessionFiles(std::shared_ptr<FamilyTextShelf> family) : family_(std::move(family)) {}

namespace {

TrailPlacement::OpenedAs placementOpenedAs(RecentManuscript::OpenedAs openedAs) {
    switch (openedAs) {
        case RecentManuscript::OpenedAs::sample: return TrailPlacement::OpenedAs::sample;
        case RecentManuscript::OpenedAs::folder: return TrailPlacement::OpenedAs::folder;
        case RecentManuscript::OpenedAs::zip: return TrailPlacement::OpenedAs::zip;
        case RecentManuscript::OpenedAs::files: return TrailPlacement::OpenedAs::files;
    }
    return TrailPlacement::OpenedAs::files;
}

}  // namespace

fs::path StandardSessionFiles::placeTrail(const RecentManuscript& recent, const LoadedManuscript& loaded) {
    TrailPlacement::Input input;
    input.openedAs = placementOpenedAs(recent.openedAs);
    input.mainFile = loaded.source.main;
    if (recent.openedAs == RecentManuscript::OpenedAs::zip && !recent.bookmarks.empty()) {
        input.archive = resolveBookmark(recent.bookmarks.front());
    }
    input.workFolder = manuscriptFolder(recent.id);
    input.samplesFolder = samplesFolder();
    if (recent.trailFolder) input.storedFolder = resolveBookmark(*recent.trailFolder);
    input.trailInApp = recent.trailInApp;
    input.trailFolderOffered = recent.trailFolderOffered.value_or(false);
    input.hasTrailFolder = recent.trailFolder.has_value();
    TrailPlacement::Placement placement = TrailPlacement::place(input);
    const fs::path url = placement.location.url;
    std::lock_guard lock(lock_);
    placed_.insert_or_assign(url, std::move(placement));
    return url;
}

std::shared_ptr<PaperTextProvider> StandardSessionFiles::paperSources(const PaperSourceFolders& folders) {
    return std::make_shared<PaperSources>(folders.picksFolder, folders.sourceFolder, folders.bibFolder,
                                          folders.projectRoot, folders.folders,
                                          folders.useFamilyShelf ? family_ : nullptr);
}

std::optional<Trail> StandardSessionFiles::readTrail(const fs::path& trailURL) {
    TrailPlacement::Location location;
    location.url = trailURL;
    std::optional<fs::path> otherPlace;
    {
        std::lock_guard lock(lock_);
        if (auto placed = placed_.find(trailURL); placed != placed_.end()) {
            location = placed->second.location;
            otherPlace = placed->second.otherPlace;
        }
    }
    return TrailPlacement::previousTrail(location, otherPlace).trail;
}

std::map<std::string, Trail::UserDecision> StandardSessionFiles::decisions(const Trail& trail) {
    return TrailPlacement::decisions(trail);
}

void StandardSessionFiles::writeDecisions(const fs::path& trailURL, const Trail& trail) {
    try {
        TrailPlacement::write(trail, trailURL);
    } catch (...) {
        // The decisions stay in the session's source; the run's next save
        // writes them.
    }
}

std::shared_ptr<ReferenceHealth::HealthCache> StandardSessionFiles::healthCache() {
    // The process's one cache, never destroyed before exit.
    return {std::shared_ptr<void>(), &FileHealthCache::shared()};
}

void StandardSessionFiles::flushHealthCache() {
    try {
        FileHealthCache::shared().flush();
    } catch (...) {
        // A cache that cannot be written is asked again next time.
    }
}

ManuscriptSession::Services standardSessionServices(JudgeEngines engines) {
    ManuscriptSession::Services services;
    services.files = std::make_shared<StandardSessionFiles>(std::make_shared<FamilyTextShelf>(familyTextsFolder()));
    services.engines = std::move(engines);
    return services;
}

}  // namespace QuorlatCheck
