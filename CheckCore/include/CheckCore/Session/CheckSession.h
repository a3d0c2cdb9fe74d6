#pragma once
// One citation check run from start to end on a thread of its own. The run
// plans the mode, starts the reference-health run beside the claims, fills
// the embedding store, judges every claim with the rules, saves the audit
// trail, asks the model judge in model mode, waits for the health run, adds
// its issues to the results, saves the final trail and finishes with an
// outcome. Every step is published as a CheckEvent: first to the request's
// onEvent hook, then onto the session's event stream (one consumer).
//
// stop() ends the run at its next claim. A consumer that gives up waiting
// (nextEvent with a stop requested) or destroys the session cancels the
// run: it stops at the next claim, the blocking judge and embedder calls
// see their stop token, and the health run is cancelled and awaited. The
// destructor waits for the run thread to end, except on the run thread
// itself, where it lets the thread finish on its own.

#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "CheckCore/Session/CheckRequest.h"

namespace CheckCore {

class CheckSession {
public:
    // Starts the run at once; returns immediately.
    explicit CheckSession(CheckRequest request);
    ~CheckSession();
    CheckSession(const CheckSession&) = delete;
    CheckSession& operator=(const CheckSession&) = delete;

    const CheckRequest& request() const;

    // The next event, waiting for it; nothing once the run has finished
    // the stream (after `finished`) or the stream was cancelled. A stop
    // requested on `stop` while waiting cancels the stream and the run.
    std::optional<CheckEvent> nextEvent(std::stop_token stop = {});

    // Asks the run to stop at its next claim; the run still finishes its
    // claim in progress, saves what it may and sends `finished`.
    void stop();

    // Reads the events to the end; the outcome of `finished`, or nothing
    // when the stream ended without one. Not used beside nextEvent.
    std::optional<CheckOutcome> outcome();

    struct State;

private:
    std::shared_ptr<State> state_;
    std::jthread thread_;
};

}  // namespace CheckCore
