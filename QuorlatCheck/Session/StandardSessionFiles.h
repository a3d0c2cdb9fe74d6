#pragma once
// The session's files over the application's storage: the trail's place
// beside the manuscript or in the application folder, the paper sources of
// one check (picked PDFs, the manuscript's and the papers folders, texts
// received from sibling applications), the trail's decisions and the
// persistent health cache. Every call blocks on the disk: worker threads
// only.

#include <filesystem>
#include <memory>
#include <optional>

#include "QuorlatCheck/Session/Files/TrailPlacement.h"
#include "QuorlatCheck/Session/JudgeEngines.h"
#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Session/SessionFiles.h"

namespace QuorlatCheck {

class FamilyTextCenter;
class FamilyTextShelf;

class StandardSessionFiles final : public SessionFiles {
public:
    // `family`: the shelf of received sibling texts; null leaves them out.
    // `familyFolder`: the folder shared with the sibling applications,
    // where their catalogs lie; none: no catalogs.
    StandardSessionFiles(std::shared_ptr<FamilyTextShelf> family, std::optional<std::filesystem::path> familyFolder);

    TrailPlacement::Placement placeTrail(const RecentManuscript& recent, const LoadedManuscript& loaded) override;
    std::shared_ptr<CheckCore::PaperTextProvider> paperSources(const PaperSourceFolders& folders) override;
    FamilyLibrary::Loaded familyCatalogs() override;
    TrailPlacement::Previous previousTrail(const TrailPlacement::Placement& placement) override;
    std::optional<CheckCore::Trail> readTrail(const std::filesystem::path& trailURL) override;
    TrailPlacement::DecisionWrite recordDecision(CheckCore::UserDecisions& source, const std::string& claimHash,
                                                 const CheckCore::Trail::UserDecision& decision,
                                                 const std::optional<std::filesystem::path>& trailURL) override;
    TrailPlacement::DecisionWrite writeDecisions(const TrailPlacement::DecisionMap& decisions,
                                                 const std::filesystem::path& trailURL, bool onlyNewer) override;
    std::shared_ptr<ReferenceHealth::HealthCache> healthCache() override;
    void flushHealthCache() override;

private:
    std::shared_ptr<FamilyTextShelf> family_;
    std::optional<std::filesystem::path> familyFolder_;
};

// The session's services of the running application: the files above
// over the family folder given and the received texts on the center's
// shelf, the judge engines given, and usage signals through
// CheckObservability::shared(). `entryChanged` is told of every change of a
// session's recent entry, on the interface thread; the application
// remembers it in its RecentStore. The exchange of paper texts with the
// sibling applications and the trail summaries go through `center` (none:
// nothing is asked or shared). Wake URLs open through the desktop's URL
// handlers.
ManuscriptSession::Services standardSessionServices(JudgeEngines engines,
                                                    std::function<void(const RecentManuscript&)> entryChanged,
                                                    std::optional<std::filesystem::path> familyFolder,
                                                    std::shared_ptr<FamilyTextCenter> center);

}  // namespace QuorlatCheck
