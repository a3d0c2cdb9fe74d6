/*
 * Implements the single-consumer event queue: one mutex guards the deque and the closed and
 * cancelled flags, and a condition_variable_any lets pop wait on a stop token as well as on new
 * events. Push and close wake waiters. Cancel clears the queue, wakes every waiter and runs the
 * stored handler only after releasing the lock, so a handler that calls back into the queue does
 * not deadlock.
 */
#include "CheckCore/Session/EventQueue.h"

#include <utility>

namespace CheckCore {

bool EventQueue::push(CheckEvent event) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || cancelled_) return false;
        events_.push_back(std::move(event));
    }
    // Notified after the lock is released, so the woken consumer does not block straight away on
    // the mutex.
    ready_.notify_one();
    return true;
}

std::optional<CheckEvent> EventQueue::pop(std::stop_token stop) {
    bool gaveUp = false;
    {
        std::unique_lock lock(mutex_);
        // The result is false only when a stop was requested while the predicate still did not
        // hold.
        const bool woken = ready_.wait(lock, stop, [&] { return !events_.empty() || closed_ || cancelled_; });
        // Cancellation wins over queued events, while after a plain close the remaining events
        // still drain one by one.
        if (woken && !cancelled_ && !events_.empty()) {
            CheckEvent event = std::move(events_.front());
            events_.pop_front();
            return event;
        }
        gaveUp = !woken;
    }
    // Called outside the lock because cancel() takes the mutex itself.
    if (gaveUp) cancel();
    return std::nullopt;
}

void EventQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

void EventQueue::cancel() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        const bool wasOpen = !closed_;
        cancelled_ = true;
        events_.clear();
        // The handler runs only when cancel finds the queue open; after close it is dropped
        // without being run.
        if (wasOpen) handler = std::move(onCancel_);
        onCancel_ = nullptr;
    }
    ready_.notify_all();
    if (handler) handler();
}

void EventQueue::onCancel(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    onCancel_ = std::move(handler);
}

bool EventQueue::isClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

bool EventQueue::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

}  // namespace CheckCore
