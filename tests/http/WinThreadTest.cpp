/*
 * Tests the worker-thread component. Each test sets execute, terminate and exception callbacks on
 * a TCustomWinThread, starts it, and then runs the main thread's pending calls through PumpUntil
 * until the expected state holds. The worker hands work to the main thread through Synchronize,
 * and the tests expect the terminate and exception callbacks to run there. Each component is
 * destroyed before AllWorkersEnded is checked, so teardown is tested along with running. Values
 * the worker writes while the main thread polls are atomic or guarded by a mutex.
 */
#include "WinThread.h"
#include "HttpTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
// Work that spins until it is asked to stop, without handing anything to the main thread.
void SpinUntilStopped(TEventWinThread& worker)
{
    // Polls every millisecond and never calls Synchronize, so a worker running this has nothing
    // queued for the main thread when it is abandoned or stopped.
    while (!worker.StopRequested())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
} // namespace

// A second Start on a running component is expected to succeed on a new OS thread. Only that
// newest worker stays tied to the component and reports its end.
TEST(WinThread, StartingAgainAbandonsTheRunningWorker)
{
    // Guards threads, because both workers append to it and may do so at the same time.
    std::mutex lock;
    std::vector<std::thread::id> threads;
    // Atomic because the workers increment it while the main thread reads it inside PumpUntil.
    std::atomic<int> running{0};
    int terminated = 0;
    {
        TCustomWinThread thread;
        thread.SetOnExecute(
            [&](TEventWinThread& worker)
            {
                {
                    std::lock_guard guard(lock);
                    threads.push_back(std::this_thread::get_id());
                }
                ++running;
                SpinUntilStopped(worker);
            });
        thread.SetOnTerminate([&](TEventWinThread&) { ++terminated; });

        ASSERT_TRUE(thread.Start());
        // Waits until the first worker is really inside its work, so the second Start meets a
        // component that is already running.
        ASSERT_TRUE(PumpUntil([&] { return running == 1; }));
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(PumpUntil([&] { return running == 2; }));
        EXPECT_TRUE(thread.Executing());
        thread.RequestStop();
        // The second worker's end is delivered while this pumps, which is what raises terminated
        // to 1.
        ASSERT_TRUE(PumpUntil([&] { return !thread.Executing(); }));
    }
    // Leaving the scope destroyed the component, and this confirms that the abandoned first worker
    // has finished too.
    ASSERT_TRUE(AllWorkersEnded());
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_NE(threads[0], threads[1]);
    // Only the second worker's end reached the main thread; the abandoned one stayed silent.
    EXPECT_EQ(terminated, 1);
}

TEST(WinThread, ExceptionsAreRoutedByHandleException)
{
    // Handled: an error of a main-thread call is dropped; an error of the work reaches
    // OnException, and the end-of-work call follows.
    std::vector<std::string> order;
    bool continuedAfterFailingCall = false;
    {
        TCustomWinThread thread;
        thread.SetOnExecute(
            [&](TEventWinThread& worker)
            {
                // With HandleException left at its default, this call's error is swallowed on the
                // main thread and Synchronize returns normally; continuedAfterFailingCall proves
                // that.
                worker.Synchronize([] { throw std::runtime_error("handler failed"); });
                continuedAfterFailingCall = true;
                // This error escapes the work and is the only one OnException should receive.
                throw std::runtime_error("work failed");
            });
        thread.SetOnException(
            [&](std::exception_ptr error)
            {
                try
                {
                    std::rethrow_exception(error);
                }
                catch (const std::exception& e)
                {
                    // Records the message and the calling thread, so the expected order checks
                    // both that exception comes before terminate and that each runs on the main
                    // thread.
                    order.push_back(std::string("exception:") + e.what() +
                                    (MainThread().IsMainThread() ? "@main" : "@worker"));
                }
            });
        thread.SetOnTerminate(
            [&](TEventWinThread&)
            { order.push_back(MainThread().IsMainThread() ? "terminate@main" : "terminate@worker"); });
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(PumpUntil([&] { return !thread.Executing(); }));
    }
    EXPECT_TRUE(continuedAfterFailingCall);
    EXPECT_EQ(order, (std::vector<std::string>{"exception:work failed@main", "terminate@main"}));

    // Not handled: the failing call's error reaches the work and ends the thread silently.
    order.clear();
    bool reachedWork = false;
    {
        TCustomWinThread thread;
        // With handling off, Synchronize rethrows the main-thread error inside the worker.
        thread.HandleException = false;
        thread.SetOnExecute(
            [&](TEventWinThread& worker)
            {
                try
                {
                    worker.Synchronize([] { throw std::runtime_error("handler failed"); });
                }
                catch (const std::runtime_error&)
                {
                    reachedWork = true;
                    // Lets the error leave the work. The empty order shows that in this mode
                    // neither OnException nor OnTerminate fires.
                    throw;
                }
            });
        thread.SetOnException([&](std::exception_ptr) { order.push_back("exception"); });
        thread.SetOnTerminate([&](TEventWinThread&) { order.push_back("terminate"); });
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(PumpUntil([&] { return !thread.Executing(); }));
    }
    EXPECT_TRUE(reachedWork);
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(AllWorkersEnded());
}

// With WaitThread set, Start blocks for up to WaitTimeout milliseconds. The spinning work never
// ends by itself, so the 30 ms limit expires exactly once and the handler chooses through
// terminateThread.
TEST(WinThread, WaitTimeoutExpiredTerminatesOrLetsTheWorkRunOn)
{
    for (const bool terminate : {true, false})
    {
        SCOPED_TRACE(terminate ? "terminate" : "run on");
        bool terminated = false;
        int expired = 0;
        TCustomWinThread thread;
        thread.WaitThread = true;
        thread.WaitTimeout = 30;
        thread.SetOnExecute(&SpinUntilStopped);
        thread.SetOnTerminate([&](TEventWinThread&) { terminated = true; });
        thread.OnWaitTimeoutExpired = [&](TCustomWinThread&, bool& terminateThread)
        {
            ++expired;
            terminateThread = terminate;
        };
        // Start is expected to return false when the worker was terminated and true when it was
        // left to run, and Executing splits the same way.
        EXPECT_EQ(thread.Start(), !terminate);
        EXPECT_EQ(expired, 1);
        EXPECT_EQ(thread.Executing(), !terminate);
        thread.RequestStop();
        ASSERT_TRUE(PumpUntil([&] { return !thread.Executing(); }));
        ASSERT_TRUE(AllWorkersEnded());
        // Delivers any end-of-work call that is still queued, so the terminated check reflects
        // every report that was sent.
        MainThread().ProcessPending();
        // A terminated worker never reports its end; one left running does.
        EXPECT_EQ(terminated, !terminate);
    }
}

// While Start waits, it must still run the worker's Synchronize calls. Otherwise the worker would
// block on the first call and the 5000 ms wait would time out. All five calls and the terminate
// callback have run by the time Start returns.
TEST(WinThread, WaitThreadRunsHandedCallsAndReturnsAfterTheEnd)
{
    int calls = 0;
    bool terminated = false;
    TCustomWinThread thread;
    thread.WaitThread = true;
    thread.WaitTimeout = 5000;
    thread.SetOnExecute(
        [&](TEventWinThread& worker)
        {
            for (int i = 0; i < 5; ++i)
                worker.Synchronize([&] { ++calls; });
        });
    thread.SetOnTerminate([&](TEventWinThread&) { terminated = true; });
    EXPECT_TRUE(thread.Start());
    EXPECT_EQ(calls, 5);
    EXPECT_TRUE(terminated);
}

// Destroying the component while its worker waits in Synchronize must drop the queued call without
// running it and release the worker, which then finishes its work.
TEST(WinThread, DestroyingTheComponentDropsAPendingCall)
{
    std::atomic<bool> aboutToSynchronize{false};
    std::atomic<bool> callRan{false};
    std::atomic<bool> workContinued{false};
    auto thread = std::make_unique<TCustomWinThread>();
    thread->SetOnExecute(
        [&](TEventWinThread& worker)
        {
            // The main thread waits for this flag without pumping, so the reset below happens once
            // the worker has reached its Synchronize call.
            aboutToSynchronize = true;
            worker.Synchronize([&] { callRan = true; });
            workContinued = true;
        });
    ASSERT_TRUE(thread->Start());
    // Deliberately not running the main thread's calls here, so the call stays pending.
    while (!aboutToSynchronize)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Destroying the component here, with nothing pumped, is the case under test.
    thread.reset();
    ASSERT_TRUE(AllWorkersEnded());
    EXPECT_FALSE(callRan);
    EXPECT_TRUE(workContinued);
}
