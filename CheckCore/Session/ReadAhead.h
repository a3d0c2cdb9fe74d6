#pragma once
// The cited papers' texts of one run, read ahead in parallel. The run knows
// from its claims in which order it will ask for the papers; a small pool of
// threads reads them in that order while the run's driver works claim after
// claim, so the driver mostly finds a paper already read. The texts come
// from the run's own provider and are the same whichever thread read them:
// a run with read-ahead gives exactly the results of one without.
//
// Each scheduled paper is asked of the inner provider once; the driver takes
// its text once and later questions for it go to the inner provider. A text
// the driver asks for before a worker started it is read by the driver
// itself. At most `window` papers are read ahead of the first one the driver
// has not taken yet, so memory stays bounded however long the run. A stop
// (the predicate or the stop token) starts no new read; the destructor asks
// the workers to stop and waits for them.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "CheckCore/Checker/LibraryIndex.h"
#include "CheckCore/PaperSources/PaperTextProvider.h"
#include "CheckCore/Records/Claim.h"
#include "CheckCore/Records/PaperText.h"
#include "CheckCore/Records/Reference.h"

namespace CheckCore {

class ReadAhead : public PaperTextProvider {
public:
    // The pool's default size: the processor count less one (the driver's
    // own thread), at least one.
    static std::size_t defaultThreads();

    // The references of the claims' cited works in the order a run first
    // needs them, each paper once (by DOI, else by key); works the library
    // does not know are left out.
    static std::vector<Reference> schedule(const std::vector<Claim>& claims, const LibraryIndex& library);

    // Starts `threads` workers over the schedule (none when threads is 0).
    ReadAhead(std::shared_ptr<PaperTextProvider> inner, std::vector<Reference> schedule, std::size_t threads,
              std::size_t window, std::function<bool()> stopped = {}, std::stop_token stop = {});
    ~ReadAhead() override;

    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    std::optional<PaperText> text(const Reference& reference) override;

    // How many scheduled papers a worker (not the driver) read.
    std::size_t readByWorkers() const;

private:
    enum class Status { waiting, reading, ready, taken };
    struct Slot {
        Reference reference;
        Status status = Status::waiting;
        std::optional<PaperText> text;
    };

    void work(std::stop_token stop);
    bool stopRequested(const std::stop_token& stop) const;

    const std::shared_ptr<PaperTextProvider> inner_;
    const std::size_t window_;
    const std::function<bool()> stopped_;
    const std::stop_token runStop_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;                          // in schedule order
    std::unordered_map<std::string, std::size_t> at_;  // paper key -> slot
    std::size_t next_ = 0;                             // the first slot no one has started
    std::size_t firstOpen_ = 0;                        // the first slot the driver has not taken
    std::size_t byWorkers_ = 0;
    std::vector<std::jthread> workers_;  // last: they start once the rest is set
};

}  // namespace CheckCore
