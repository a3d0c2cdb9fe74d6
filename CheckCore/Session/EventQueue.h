#pragma once
// The stream of a check run's events: an unbounded, thread-safe queue with
// one consumer. Producers push from any thread and never block; the
// consumer pops, blocking until an event arrives. The producer closes the
// queue when the run is over (events still queued are delivered first);
// the consumer cancels it when it stops listening (queued and later events
// are dropped, and the owner is told so it can stop the run).

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

#include "CheckCore/Session/CheckRequest.h"

namespace CheckCore {

class EventQueue {
public:
    EventQueue() = default;
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Queues the event; false (and the event dropped) once the queue is
    // closed or cancelled.
    bool push(CheckEvent event);

    // The next event, waiting for one; nothing when the queue is closed and
    // drained or cancelled. A stop requested on `stop` while waiting cancels
    // the queue, as a consumer that gives up listening.
    std::optional<CheckEvent> pop(std::stop_token stop = {});

    // The producer is done: no more events; queued ones are still popped.
    void close();

    // The consumer is gone: queued events are dropped and later pushes
    // refused. Calls the cancellation handler once, outside the lock, when
    // the queue was neither closed nor cancelled before.
    void cancel();

    // Called by the first cancel() that finds the queue still open.
    void onCancel(std::function<void()> handler);

    bool isClosed() const;
    bool isCancelled() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable_any ready_;
    std::deque<CheckEvent> events_;
    bool closed_ = false;
    bool cancelled_ = false;
    std::function<void()> onCancel_;
};

}  // namespace CheckCore
