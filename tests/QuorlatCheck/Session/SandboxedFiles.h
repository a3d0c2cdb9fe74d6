#pragma once
// The session's real files as a sandboxed desktop grants them: a manuscript
// opened as files or as a zip may not write beside itself until the user
// chose its folder, so its trail lives in the application's storage until a
// trail folder is stored. On a read-only volume nothing may be written beside
// any manuscript. Paper reads can wait for a gate, to hold a check while it
// runs.

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "CheckCore/Trail/Trail.h"
#include "QuorlatCheck/Support/AppFolders.h"
#include "tests/QuorlatCheck/Session/GatedSessionFiles.h"

namespace QuorlatCheck::TestFakes {

class SandboxedFiles : public GatedSessionFiles {
public:
    SandboxedFiles(std::shared_ptr<SessionFiles> real, bool gated, bool readOnlyVolume = false)
        : GatedSessionFiles(std::move(real), gated), readOnlyVolume_(readOnlyVolume) {}

    TrailPlacement::Placement placeTrail(const RecentManuscript& recent, const LoadedManuscript& loaded) override {
        TrailPlacement::Placement placement = GatedSessionFiles::placeTrail(recent, loaded);
        using OpenedAs = RecentManuscript::OpenedAs;
        const bool offerable = recent.openedAs == OpenedAs::files || recent.openedAs == OpenedAs::zip;
        const bool sandboxed =
            (offerable && !recent.trailFolder) || (readOnlyVolume_ && recent.openedAs != OpenedAs::sample);
        if (!sandboxed) return placement;
        const auto inApp = manuscriptFolder(recent.id) /
                           (placement.anchor.filename().string() + std::string(CheckCore::Trail::fileSuffix));
        std::error_code ignored;
        std::filesystem::create_directories(inApp.parent_path(), ignored);
        placement.location = {inApp, true, std::nullopt};
        placement.otherPlace.reset();
        placement.trailInApp = true;
        placement.entryChanged = !recent.trailInApp;
        placement.offersTrailFolder =
            offerable && (!recent.trailFolderOffered.value_or(false) || recent.trailFolder.has_value());
        return placement;
    }

private:
    bool readOnlyVolume_ = false;
};

}  // namespace QuorlatCheck::TestFakes
