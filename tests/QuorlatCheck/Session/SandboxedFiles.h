#pragma once
// The session's real files as a sandboxed desktop grants them: a manuscript
// opened as files or as a zip may not write beside itself until the user
// chose its folder, so its trail lives in the application's storage until a
// trail folder is stored. On a read-only volume nothing may be written beside
// any manuscript. Paper reads can wait for a gate, to hold a check while it
// runs.

#include <atomic>
#include <future>
#include <memory>
#include <mutex>

#include "CheckCore/Trail/Trail.h"
#include "QuorlatCheck/Session/SessionFiles.h"
#include "QuorlatCheck/Support/AppFolders.h"

namespace QuorlatCheck::TestFakes {

class SandboxedFiles : public SessionFiles {
public:
    SandboxedFiles(std::shared_ptr<SessionFiles> real, bool gated, bool readOnlyVolume = false)
        : real_(std::move(real)), gated_(gated), readOnlyVolume_(readOnlyVolume) {}
    ~SandboxedFiles() override { open(); }

    void open() {
        std::call_once(opened_, [this] { gate_.set_value(); });
    }
    bool reached() const { return reads_->load() > 0; }

    TrailPlacement::Placement placeTrail(const RecentManuscript& recent, const LoadedManuscript& loaded) override {
        TrailPlacement::Placement placement = real_->placeTrail(recent, loaded);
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
    std::shared_ptr<CheckCore::PaperTextProvider> paperSources(const PaperSourceFolders& folders) override {
        auto real = real_->paperSources(folders);
        if (!gated_) return real;
        return std::make_shared<Provider>(std::move(real), opens_, reads_);
    }
    FamilyLibrary::Loaded familyCatalogs() override { return real_->familyCatalogs(); }
    TrailPlacement::Previous previousTrail(const TrailPlacement::Placement& placement) override {
        return real_->previousTrail(placement);
    }
    std::optional<CheckCore::Trail> readTrail(const std::filesystem::path& trailURL) override {
        return real_->readTrail(trailURL);
    }
    TrailPlacement::DecisionWrite recordDecision(CheckCore::UserDecisions& source, const std::string& claimHash,
                                                 const CheckCore::Trail::UserDecision& decision,
                                                 const std::optional<std::filesystem::path>& trailURL) override {
        return real_->recordDecision(source, claimHash, decision, trailURL);
    }
    TrailPlacement::DecisionWrite writeDecisions(const TrailPlacement::DecisionMap& decisions,
                                                 const std::filesystem::path& trailURL, bool onlyNewer) override {
        return real_->writeDecisions(decisions, trailURL, onlyNewer);
    }
    std::shared_ptr<ReferenceHealth::HealthCache> healthCache() override { return real_->healthCache(); }
    void flushHealthCache() override { real_->flushHealthCache(); }

private:
    struct Provider : CheckCore::PaperTextProvider {
        Provider(std::shared_ptr<CheckCore::PaperTextProvider> real, std::shared_future<void> opens,
                 std::shared_ptr<std::atomic<int>> reads)
            : real(std::move(real)), opens(std::move(opens)), reads(std::move(reads)) {}
        std::optional<CheckCore::PaperText> text(const CheckCore::Reference& reference) override {
            ++*reads;
            opens.wait();
            return real ? real->text(reference) : std::nullopt;
        }
        std::shared_ptr<CheckCore::PaperTextProvider> real;
        std::shared_future<void> opens;
        std::shared_ptr<std::atomic<int>> reads;
    };

    std::shared_ptr<SessionFiles> real_;
    bool gated_ = false;
    bool readOnlyVolume_ = false;
    std::promise<void> gate_;
    std::shared_future<void> opens_ = gate_.get_future().share();
    std::once_flag opened_;
    std::shared_ptr<std::atomic<int>> reads_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace QuorlatCheck::TestFakes
