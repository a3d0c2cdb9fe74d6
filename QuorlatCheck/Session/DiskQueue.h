#pragma once
// Blocking file work of one open manuscript (decision writes, picked PDFs,
// trail reloads), run one job at a time in the order posted, on a worker
// thread that lives only while jobs wait. Keeping the jobs in one line keeps
// two quick decisions on the same claim from reaching the file in the wrong
// order. Jobs posted before the queue is destroyed still run: a decision is
// never lost because its session closed.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace QuorlatCheck {

class DiskQueue {
public:
    DiskQueue() = default;
    DiskQueue(const DiskQueue&) = delete;
    DiskQueue& operator=(const DiskQueue&) = delete;

    // Queues a job; returns at once. A job that throws ends only itself.
    void post(std::function<void()> job);
    // Blocks until every job posted so far has run (tests and shutdown).
    void drain();
    // Blocks until the jobs of every queue, this one's or another's, have
    // run and their workers are done with them: the application waits for
    // it before it exits, so that no decision being written is cut off and
    // no worker outlives what the process tears down at its end.
    static void drainAll();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable idle;
        std::deque<std::function<void()>> jobs;
        bool running = false;
    };
    static void work(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace QuorlatCheck
