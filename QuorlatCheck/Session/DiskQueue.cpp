#include "QuorlatCheck/Session/DiskQueue.h"

#include <thread>

namespace QuorlatCheck {

namespace {

// The workers of all queues that are running. Kept to the end of the
// process, since workers may still report here while it ends.
struct Workers {
    std::mutex mutex;
    std::condition_variable none;
    int running = 0;
};

Workers& workers() {
    static Workers* const all = new Workers;
    return *all;
}

}  // namespace

void DiskQueue::post(std::function<void()> job) {
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
    if (state_->running) return;
    state_->running = true;
    {
        std::lock_guard counted(workers().mutex);
        ++workers().running;
    }
    std::thread([state = state_]() mutable {
        work(state);
        state.reset();
        // The worker's last word: after it nothing of the queue is touched.
        std::lock_guard counted(workers().mutex);
        if (--workers().running == 0) workers().none.notify_all();
    }).detach();
}

void DiskQueue::work(const std::shared_ptr<State>& state) {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(state->mutex);
            if (state->jobs.empty()) {
                state->running = false;
                state->idle.notify_all();
                return;
            }
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        try {
            job();
        } catch (...) {
            // Each job reports its own failures; the line goes on.
        }
    }
}

void DiskQueue::drain() {
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [&] { return !state_->running; });
}

void DiskQueue::drainAll() {
    std::unique_lock lock(workers().mutex);
    workers().none.wait(lock, [] { return workers().running == 0; });
}

}  // namespace QuorlatCheck
