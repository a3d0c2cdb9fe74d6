// Work handed between threads through Qt's queues: a worker's result reaches
// the interface thread whole, a call whose object went away is dropped with
// what it holds, and pooled jobs run off the interface thread. Under
// ThreadSanitizer these also check that the hand-off orders the accesses.

#include "QuorlatCheck/App/HandOff.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/QuorlatCheck/App/AppModelFakes.h"

using namespace QuorlatCheck;
using AppFakes::waitUntil;

TEST(HandOff, AWorkersResultsArriveWholeOnTheInterfaceThreadInOrder) {
    QObject context;
    std::vector<std::string> received;
    std::vector<bool> onInterface;
    std::thread worker([&context, &received, &onInterface] {
        for (int i = 0; i < 50; ++i) {
            // Longer than any short-string buffer: the text lives on the heap
            // the worker wrote.
            std::string result = "result " + std::to_string(i) + std::string(40, 'x');
            HandOff::toInterface(&context, [&received, &onInterface, result = std::move(result)]() mutable {
                onInterface.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
                received.push_back(std::move(result));
            });
        }
    });
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 50; }));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(received[i], "result " + std::to_string(i) + std::string(40, 'x'));
    EXPECT_EQ(onInterface, std::vector<bool>(50, true));
}

TEST(HandOff, ACallWhoseObjectIsGoneIsDroppedWithWhatItHolds) {
    auto held = std::make_shared<int>(7);
    bool ran = false;
    {
        QObject context;
        std::thread([&context, &ran, held] { HandOff::toInterface(&context, [&ran, held] { ran = true; }); }).join();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_EQ(held.use_count(), 1) << "the dropped call still holds its captures";
}

TEST(HandOff, PooledJobsRunOffTheInterfaceThread) {
    QObject context;
    std::vector<std::thread::id> ranOn;
    for (int i = 0; i < 8; ++i)
        HandOff::toPool([&context, &ranOn] {
            const std::thread::id here = std::this_thread::get_id();
            HandOff::toInterface(&context, [&ranOn, here] { ranOn.push_back(here); });
        });
    ASSERT_TRUE(waitUntil([&] { return ranOn.size() == 8; }));
    for (const auto& id : ranOn) EXPECT_NE(id, std::this_thread::get_id());
}
