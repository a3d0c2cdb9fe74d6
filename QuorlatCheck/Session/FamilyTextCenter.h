#pragma once
// The application's entry to the exchange of paper texts with the sibling
// applications: whether texts can be asked for at all, which siblings are
// installed, which cited papers of a run lack a local PDF, one exchange
// pass (requests written, answers collected onto the shelf, paper states,
// received texts, siblings to wake), and the trail summaries the siblings
// read from the family folder.
//
// The center is asked from the interface thread. Exchange passes run one
// after the other on one worker thread of their own, never overlapping, so
// that request files, answers and the shelf stay consistent; the first pass
// of the process prunes the shelf. Trail summaries are written and removed
// on a second worker thread, in the order asked. Failures of pruning,
// asking and summary writing are swallowed: a failed ask still lets a pass
// collect what siblings answered before.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CheckCore/Trail/Trail.h"
#include "QuorlatCheck/FamilyTexts/FamilyTextInbox.h"
#include "QuorlatCheck/FamilyTexts/FamilyTextShelf.h"
#include "QuorlatCheck/Session/DiskQueue.h"
#include "QuorlatCheck/Session/FamilyTextExchange.h"

namespace QuorlatCheck {

class FamilyTextCenter final : public FamilyTextExchange {
public:
    using Edition = CheckCore::FamilyExchange::Edition;

    // What the center asks of the platform; each empty member takes the
    // running system's.
    struct Platform {
        // The family folder (CheckCore::FamilyContainer::folder()); nothing
        // when there is no usable one.
        std::function<std::optional<std::filesystem::path>()> familyFolder;
        // Whether an application handling URLs of the scheme is installed
        // (the desktop's default handler, schemeHasHandler()).
        std::function<bool(const std::string& scheme)> canOpen;
        std::function<CheckCore::FamilyDate::Date()> now;
        // A new request identifier (a random UUID's 36-character text).
        std::function<std::string()> makeID;
    };

    FamilyTextCenter(std::shared_ptr<FamilyTextShelf> shelf, Platform platform = {});
    // Waits for the passes and summary writes already asked for.
    ~FamilyTextCenter() override;
    FamilyTextCenter(const FamilyTextCenter&) = delete;
    FamilyTextCenter& operator=(const FamilyTextCenter&) = delete;

    const std::shared_ptr<FamilyTextShelf>& shelf() const noexcept { return shelf_; }

    // FamilyTextExchange
    Availability availability() override;
    // The installed siblings in the order of FamilyExchange::editions().
    std::vector<Edition> installedEditions() override;
    // The cited keys, in order of first citation, whose reference the run's
    // library holds and for which no picked PDF or papers folder gives a
    // PDF; each key once, with the reference of its first citation.
    std::vector<std::pair<std::string, CheckCore::Reference>> missingPapers(const CheckRun& run) override;
    // Runs one pass on the exchange worker and blocks the calling thread
    // (never the interface thread) until it is over. Nothing when there is
    // no family folder or no installed sibling; the folder is then not
    // touched.
    std::optional<Pass> exchange(const std::vector<FamilyWantedPaper>& wanted) override;
    std::optional<std::string> publishTrailSummary(const CheckCore::Trail& trail, bool skip) override;

    // Removes the summary of a manuscript identifier, later on the trails
    // worker; nothing without a family folder.
    void removeTrailSummary(const std::string& id);

    // Blocks until the summary writes and removals asked so far are done
    // (shutdown and tests).
    void drainTrails();
    // Whether a pass of this center has pruned the shelf.
    bool pruned() const noexcept { return pruned_; }

    // The pass itself, on the calling thread: prune once, ask, collect,
    // states, received entries, wake targets.
    static Pass pass(FamilyTextInbox& inbox, const std::vector<FamilyWantedPaper>& wanted,
                     const std::vector<Edition>& editions, const Platform& platform, std::atomic<bool>& pruned);

private:
    std::shared_ptr<FamilyTextShelf> shelf_;
    Platform platform_;
    std::atomic<bool> pruned_{false};
    DiskQueue passes_;
    DiskQueue trails_;
};

// Whether the desktop has a default application for URLs of `scheme`
// (a registered x-scheme-handler); false for a scheme that cannot form a
// URL.
bool schemeHasHandler(const std::string& scheme);

}  // namespace QuorlatCheck
