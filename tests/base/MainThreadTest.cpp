/*
 * Checks the MainThread() dispatcher from the test's main thread. Send runs a function there and
 * blocks the caller until it returns; called on the main thread it runs at once, and an exception
 * it throws reaches the caller's thread. Post only queues, and queued work runs in order when
 * ProcessPending is called, which PumpUntil does in a loop.
 */
#include "MainThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace
{
// Spins the main thread's event loop until the predicate holds or five seconds pass.
template <class Pred> bool PumpUntil(Pred pred)
{
    QElapsedTimer timer;
    timer.start();
    // Without this pumping a worker blocked in Send would never return; the five-second limit
    // turns a hang into a failed check.
    while (!pred() && timer.elapsed() < 5000)
        MainThread().ProcessPending();
    return pred();
}
} // namespace

TEST(MainThread, SendRunsOnMainThreadAndWaits)
{
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> workerDone{false};
    int value = 0;
    std::thread worker([&] {
        MainThread().Send([&] {
            ranOnMain = MainThread().IsMainThread();
            value = 42;
        });
        // Send has waited: the value written on the main thread is visible here.
        EXPECT_EQ(value, 42);
        workerDone = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return workerDone.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(MainThread, SendFromMainThreadRunsDirectlyAndExceptionsCrossThreads)
{
    bool ran = false;
    MainThread().Send([&] { ran = true; });
    EXPECT_TRUE(ran);

    std::atomic<bool> caught{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try
        {
            MainThread().Send([] { throw std::runtime_error("boom"); });
        }
        catch (const std::runtime_error&)
        {
            caught = true;
        }
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(caught);
}

TEST(MainThread, PostIsQueuedInOrder)
{
    std::vector<int> order;
    MainThread().Post([&] { order.push_back(1); });
    MainThread().Post([&] { order.push_back(2); });
    // Post from the main thread does not run its function at once.
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(PumpUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}
