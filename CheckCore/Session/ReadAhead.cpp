/*
 * Runs the read-ahead provider over a fixed schedule of slots, each moving from waiting to reading
 * to ready to taken under one mutex, with a condition variable signalling every change. Workers
 * claim the next waiting slot inside the window starting at firstOpen_, read it unlocked and store
 * the text. The driver's text() waits out a read in progress, takes a ready text, or reads a
 * waiting one itself. Taking a slot advances firstOpen_ past taken slots, which moves the window
 * and wakes the workers.
 */
#include "CheckCore/Session/ReadAhead.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "CheckCore/Checker/Checker.h"

namespace CheckCore {

std::size_t ReadAhead::defaultThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    // Example: 8 cores give 7 workers; 1 core, or an unknown count reported as 0, gives 1.
    return cores > 1 ? cores - 1 : 1;
}

std::vector<Reference> ReadAhead::schedule(const std::vector<Claim>& claims, const LibraryIndex& library) {
    std::vector<Reference> out;
    std::unordered_set<std::string> seen;
    for (const Claim& claim : claims)
        for (const CitedWork& work : claim.works) {
            auto found = library.reference(work);
            // Two works citing the same paper schedule it once, at its first use.
            if (!found || !seen.insert(Checker::paperKey(*found)).second) continue;
            out.push_back(std::move(*found));
        }
    return out;
}

ReadAhead::ReadAhead(std::shared_ptr<PaperTextProvider> inner, std::vector<Reference> schedule, std::size_t threads,
                     std::size_t window, std::function<bool()> stopped, std::stop_token stop)
    : inner_(std::move(inner)),
      window_(std::max<std::size_t>(window, 1)),
      stopped_(std::move(stopped)),
      runStop_(std::move(stop)) {
    slots_.reserve(schedule.size());
    for (auto& reference : schedule) {
        // A key scheduled twice keeps its first place.
        if (at_.emplace(Checker::paperKey(reference), slots_.size()).second)
            slots_.push_back(Slot{std::move(reference), Status::waiting, std::nullopt});
    }
    if (!inner_) return;
    // No more threads than slots, so an empty schedule starts none.
    threads = std::min(threads, slots_.size());
    workers_.reserve(threads);
    // Workers start only after slots_ and at_ are complete, since both are read by them.
    for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this](std::stop_token s) { work(s); });
}

ReadAhead::~ReadAhead() {
    for (auto& worker : workers_) worker.request_stop();
    changed_.notify_all();
    // Destroying each jthread joins it; the stop requests and notify above let waiting workers
    // return first.
    workers_.clear();  // joins
}

bool ReadAhead::stopRequested(const std::stop_token& stop) const {
    if (stop.stop_requested() || runStop_.stop_requested()) return true;
    return stopped_ && stopped_();
}

void ReadAhead::work(std::stop_token stop) {
    // Wakes the wait below when this worker is asked to stop.
    std::stop_callback wake(stop, [this] {
        std::lock_guard guard(lock_);
        changed_.notify_all();
    });
    std::unique_lock guard(lock_);
    for (;;) {
        // Example: with window 2 and firstOpen_ 3, workers may start slots 3 and 4 but sleep at
        // slot 5.
        changed_.wait(guard,
                      [&] { return stop.stop_requested() || next_ >= slots_.size() || next_ < firstOpen_ + window_; });
        if (stop.stop_requested() || next_ >= slots_.size()) return;
        // The predicate calls outside code: not under the lock.
        guard.unlock();
        const bool halt = stopRequested(stop);
        guard.lock();
        if (halt) return;
        // Skip what the driver took or started meanwhile.
        while (next_ < slots_.size() && slots_[next_].status != Status::waiting) ++next_;
        // The window is checked again because the skip may carry next_ past it.
        if (next_ >= slots_.size() || next_ >= firstOpen_ + window_) continue;
        Slot& slot = slots_[next_++];
        slot.status = Status::reading;
        // A copy, so the read can run without the lock.
        const Reference reference = slot.reference;
        guard.unlock();
        std::optional<PaperText> text;
        try {
            text = inner_->text(reference);
        } catch (...) {
            // Providers do not throw; should one, the driver asks again.
            guard.lock();
            // Back to waiting lets a driver blocked on this slot read the paper itself; this
            // worker then exits.
            slot.status = Status::waiting;
            changed_.notify_all();
            return;
        }
        guard.lock();
        slot.text = std::move(text);
        slot.status = Status::ready;
        ++byWorkers_;
        changed_.notify_all();
    }
}

std::optional<PaperText> ReadAhead::text(const Reference& reference) {
    std::unique_lock guard(lock_);
    const auto found = at_.find(Checker::paperKey(reference));
    if (found == at_.end()) {
        guard.unlock();
        return inner_ ? inner_->text(reference) : std::nullopt;
    }
    Slot& slot = slots_[found->second];
    // Only an in-progress read is waited for; slots that are waiting, ready or taken pass at once.
    changed_.wait(guard, [&] { return slot.status != Status::reading; });
    std::optional<PaperText> out;
    // A repeated request for a paper already taken bypasses the slot and goes to the inner
    // provider.
    if (slot.status == Status::taken) {
        guard.unlock();
        return inner_ ? inner_->text(reference) : std::nullopt;
    }
    if (slot.status == Status::ready) {
        out = std::move(slot.text);
        slot.text.reset();
    }
    // The driver arrived before any worker: marking the slot taken keeps workers off it, and the
    // read happens after unlocking.
    const bool readHere = slot.status == Status::waiting;
    slot.status = Status::taken;
    while (firstOpen_ < slots_.size() && slots_[firstOpen_].status == Status::taken) ++firstOpen_;
    changed_.notify_all();
    guard.unlock();
    if (readHere && inner_) out = inner_->text(reference);
    return out;
}

std::size_t ReadAhead::readByWorkers() const {
    std::lock_guard guard(lock_);
    return byWorkers_;
}

}  // namespace CheckCore
