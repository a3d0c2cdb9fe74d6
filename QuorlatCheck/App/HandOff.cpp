#include "QuorlatCheck/App/HandOff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace QuorlatCheck {

namespace {

// The giving side of a hand-off of `item` (after its last write there), and
// the taking side (before its first read there).
void given([[maybe_unused]] void* item) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(item);
#endif
}

void taken([[maybe_unused]] void* item) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(item);
#endif
}

const QEvent::Type callEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// A call on its way to the interface thread; taken before it runs or is
// destroyed there.
class CallEvent : public QEvent {
public:
    CallEvent(QPointer<QObject> context, std::function<void()> call)
        : QEvent(callEventType), context_(std::move(context)), call_(std::move(call)) {}
    ~CallEvent() override { taken(this); }

    void deliver() {
        if (context_) call_();
    }

private:
    QPointer<QObject> context_;
    std::function<void()> call_;
};

// Receives the calls on the interface thread.
class Courier : public QObject {
public:
    bool event(QEvent* event) override {
        // Taken before the event is read at all, its type included.
        taken(event);
        if (event->type() != callEventType) return QObject::event(event);
        static_cast<CallEvent*>(event)->deliver();
        return true;
    }
};

// The one courier, living on the application's thread; kept to the end of
// the process.
Courier* courier() {
    static Courier* const one = [] {
        auto* made = new Courier;
        if (auto* application = QCoreApplication::instance()) made->moveToThread(application->thread());
        return made;
    }();
    return one;
}

class PooledJob : public QRunnable {
public:
    explicit PooledJob(std::function<void()> job) : job_(std::move(job)) {}
    ~PooledJob() override { taken(this); }

    void run() override {
        taken(this);
        job_();
    }

private:
    std::function<void()> job_;
};

}  // namespace

void HandOff::toInterface(QPointer<QObject> context, std::function<void()> call) {
    if (!QCoreApplication::instance()) return;
    auto* event = new CallEvent(std::move(context), std::move(call));
    given(event);
    QCoreApplication::postEvent(courier(), event);
}

void HandOff::toPool(std::function<void()> job) {
    auto* pooled = new PooledJob(std::move(job));
    given(pooled);
    QThreadPool::globalInstance()->start(pooled);
}

}  // namespace QuorlatCheck
