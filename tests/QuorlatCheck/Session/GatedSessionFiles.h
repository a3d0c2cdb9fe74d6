/*
 * Forwards every SessionFiles call to the real files unchanged, except that, when gated,
 * paperSources wraps the real provider so each text() call first counts itself and then blocks on
 * a shared future. open() fulfils the promise behind that future once through call_once, and the
 * destructor calls it too, so blocked readers are let go when the wrapper goes away. Tests poll
 * reached() to know a check is held inside a paper read before they act.
 */
#pragma once
// The session's real files, handed on as they are, except that paper reads
// can wait for a gate: a check that reaches its first paper stays running
// for as long as the test needs, until open() (or the end of the files).

#include <atomic>
#include <future>
#include <memory>
#include <mutex>

#include "QuorlatCheck/Session/SessionFiles.h"

namespace QuorlatCheck::TestFakes {

class GatedSessionFiles : public SessionFiles {
public:
    // With gated false, paperSources returns the real provider as is and open() has nothing to
    // release.
    explicit GatedSessionFiles(std::shared_ptr<SessionFiles> real, bool gated = true)
        : real_(std::move(real)), gated_(gated) {}
    ~GatedSessionFiles() override { open(); }

    void open() {
        // call_once keeps a second open(), or the destructor after an explicit one, from setting
        // the promise twice, which would throw.
        std::call_once(opened_, [this] { gate_.set_value(); });
    }
    // Whether a paper read has reached the gate.
    bool reached() const { return reads_->load() > 0; }

    TrailPlacement::Placement placeTrail(const RecentManuscript& recent, const LoadedManuscript& loaded) override {
        return real_->placeTrail(recent, loaded);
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
            // A null real provider yields no text instead of a call.
            return real ? real->text(reference) : std::nullopt;
        }
        std::shared_ptr<CheckCore::PaperTextProvider> real;
        std::shared_future<void> opens;
        std::shared_ptr<std::atomic<int>> reads;
    };

    std::shared_ptr<SessionFiles> real_;
    bool gated_ = true;
    std::promise<void> gate_;
    // Members initialise in declaration order, so gate_ exists before its future is taken here;
    // placing this above gate_ would use an unconstructed promise.
    std::shared_future<void> opens_ = gate_.get_future().share();
    std::once_flag opened_;
    // Shared with every Provider made, so counts from all of them reach reached().
    std::shared_ptr<std::atomic<int>> reads_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace QuorlatCheck::TestFakes
