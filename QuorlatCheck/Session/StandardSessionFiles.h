#pragma once
// The session's files over the application's storage: the trail's place
// beside the manuscript or in the application folder, the paper sources of
// one check (picked PDFs, the manuscript's and the papers folders, texts
// received from sibling applications), the trail's decisions and the
// persistent health cache. Every call blocks on the disk: worker threads
// only.

#include <map>
#include <memory>
#include <mutex>

#include "QuorlatCheck/Session/ManuscriptSession.h"
#include "QuorlatCheck/Session/SessionServices.h"
#include "QuorlatCheck/SessionFiles/TrailPlacement.h"

namespace QuorlatCheck {

class FamilyTextShelf;

class StandardSessionFiles final : public SessionFiles {
public:
    // `family`: the shelf of received sibling texts; null leaves them out.
    explicit StandardSessionFiles(std::shared_ptr<FamilyTextShelf> family);

    std::filesystem::path placeTrail(const RecentManuscript& recent, const LoadedManuscript& loaded) override;
    std::shared_ptr<CheckCore::PaperTextProvider> paperSources(const PaperSourceFolders& folders) override;
    std::optional<CheckCore::Trail> readTrail(const std::filesystem::path& trailURL) override;
    std::map<std::string, CheckCore::Trail::UserDecision> decisions(const CheckCore::Trail& trail) override;
    void writeDecisions(const std::filesystem::path& trailURL, const CheckCore::Trail& trail) override;
    std::shared_ptr<ReferenceHealth::HealthCache> healthCache() override;
    void flushHealthCache() override;

private:
    std::shared_ptr<FamilyTextShelf> family_;
    // The last placement of each trail, so that reading it takes in an
    // earlier trail at the other place.
    std::mutex lock_;
    std::map<std::filesystem::path, TrailPlacement::Placement> placed_;
};

// The session's services of the running application: the files above
// over the family shelf in the application folder, and the judge engines
// given.
ManuscriptSession::Services standardSessionServices(JudgeEngines engines);

}  // namespace QuorlatCheck
