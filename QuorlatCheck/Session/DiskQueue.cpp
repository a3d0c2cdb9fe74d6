#include "QuorlatCheck/Session/DiskQueue.h"

#include <thread>

namespace QuorlatCheck {

void DiskQueue::post(std::function<void()> job) {
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
    if (state_->running) return;
    state_->running = true;
    std::thread([state = state_] { work(state); }).detach();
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

}  // namespace QuorlatCheck
