#pragma once
// Hands work from one thread to another through Qt's queues: a call to run
// on the interface thread (through its event queue), or a job to run on a
// worker of Qt's global thread pool. Everything the giving thread did before
// the hand-off happens before what the call does on the taking thread, so a
// result captured by value needs no lock of its own.
//
// Qt's queues give that order through locks inside Qt. Qt is built without
// ThreadSanitizer, which cannot see them and would take every value handed
// over for a race; in a ThreadSanitizer build the hand-off is announced to it
// here, on the address of the handed item alone, so that it still reports
// any access that no hand-off orders.

#include <QObject>
#include <QPointer>
#include <functional>

namespace QuorlatCheck {

struct HandOff {
    HandOff() = delete;

    // Runs `call` on the interface thread, after the events posted there
    // before; returns at once. When `context` (an object of the interface
    // thread, guarded where the caller knows it alive) is gone by then, or
    // there is no application, the call is dropped: destroyed, never run.
    static void toInterface(QPointer<QObject> context, std::function<void()> call);

    // Runs `job` on a worker thread of Qt's global thread pool; returns at
    // once.
    static void toPool(std::function<void()> job);
};

}  // namespace QuorlatCheck
