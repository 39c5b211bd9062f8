// The encoder stage's worker: jobs in order on a thread of their own, a failure told back to the
// task thread, and an end that waits for the job under way.
#include "FFStreamWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(StreamWorkerTest, JobsRunInOrderOffTheCallingThreadAndWaitSeesThemAllDone)
{
    TStreamWorker worker(2);
    std::vector<int> order;
    bool offCaller = true;
    const auto caller = std::this_thread::get_id();
    // Fifty jobs are queued. Each records its index and clears offCaller if it ran on the pushing
    // thread.
    for (int i = 0; i < 50; ++i)
        worker.Push(
            [&, i]
            {
                offCaller = offCaller && std::this_thread::get_id() != caller;
                order.push_back(i);
            });
    // Once Wait returns, all fifty have run, in push order and never on the caller's thread.
    worker.Wait();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_TRUE(offCaller);
}

TEST(StreamWorkerTest, AFailedJobDropsTheQueueAndIsRethrownToTheTaskThread)
{
    TStreamWorker worker(8);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> after{0};
    // The first job blocks until release, so the five counting jobs are surely queued behind it
    // when it throws.
    worker.Push(
        [released]
        {
            released.wait();
            throw std::runtime_error("Video encoding failed");
        });
    for (int i = 0; i < 5; ++i)
        worker.Push([&] { ++after; });
    release.set_value();
    try
    {
        // Wait rethrows the job's exception on the calling thread.
        worker.Wait();
        FAIL() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Video encoding failed");
    }
    // After a failure, Push throws as well. The count stays 0 because the queued jobs were
    // dropped, not run.
    EXPECT_THROW(worker.Push([&] { ++after; }), std::runtime_error);
    EXPECT_EQ(after.load(), 0);
}

TEST(StreamWorkerTest, TheEndWaitsForTheJobUnderWay)
{
    std::atomic<bool> running{false};
    std::atomic<bool> finished{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread releaser;
    {
        TStreamWorker worker(4);
        worker.Push(
            [&, released]
            {
                running = true;
                released.wait();
                finished = true;
            });
        for (int i = 0; i < 3; ++i)
            worker.Push([] {});
        // Spin until the first job is running, so that the worker is destroyed while a job is
        // under way.
        while (!running)
            std::this_thread::yield();
        // The release comes from another thread because the destructor at the end of this block
        // holds this thread until the running job ends. finished being true afterwards shows that
        // it waited.
        releaser = std::thread([&] { release.set_value(); });
    }
    releaser.join();
    EXPECT_TRUE(finished);
}
