#pragma once
// A component that runs one piece of work at a time on a worker thread and lets the work hand
// calls to the main thread, waiting until they have run.
//
// Threads:
// - TCustomWinThread: every member is called on the main thread, except Synchronize (the
//   current worker's thread) and LiveWorkerCount/WaitForWorkerThreads (any thread).
// - TEventWinThread: StopRequested/Abandoned/Executing from any thread; Synchronize and
//   RunUnlessAbandoned from its own worker thread only.
//
// A thread is never killed. Stopping a worker at once (RenewWorker while it executes) abandons
// it: it is marked stopped and abandoned, its thread is detached and keeps the worker object
// alive until it returns. From that moment none of its Synchronize calls runs (the flag is
// checked on the main thread right before each call), so nothing of the stopped work reaches
// the application. Work must therefore keep its state in its own objects, never in the
// component, and check StopRequested at its check points.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

enum class TThreadPriority
{
    tpIdle,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical
};

class TCustomWinThread;
class TEventWinThread;

// Whether a call handed to the main thread still runs once a stop has been requested: reports
// of progress are pointless then, while the end of the work must always be reported.
enum class TSyncDelivery
{
    Always,
    UnlessStopping
};

using TWinThreadWork = std::function<void(TEventWinThread& worker)>;
using TWinThreadExceptionEvent = std::function<void(std::exception_ptr error)>;
using TWinThreadWaitTimeoutExpired = std::function<void(TCustomWinThread& sender, bool& terminateThread)>;

class TEventWinThread : public std::enable_shared_from_this<TEventWinThread>
{
public:
    struct THooks
    {
        TWinThreadWork OnExecute;             // the work, on the worker thread
        TWinThreadExceptionEvent OnException; // main thread, when the work raised
        TWinThreadWork OnTerminate;           // main thread, after the work
    };

    TEventWinThread(THooks hooks, TThreadPriority priority, bool handleException);
    ~TEventWinThread();
    TEventWinThread(const TEventWinThread&) = delete;
    TEventWinThread& operator=(const TEventWinThread&) = delete;

    bool StopRequested() const { return m_stopRequested.load(std::memory_order_relaxed); }
    bool Abandoned() const { return m_abandoned.load(std::memory_order_acquire); }
    bool Executing() const { return m_executing.load(std::memory_order_acquire); }
    bool Started() const { return m_started; }
    bool Ended() const { return m_ended.load(std::memory_order_acquire); }
    TThreadPriority Priority() const { return m_priority; }

    // Runs `call` on the main thread and waits for it. Skipped once the worker is abandoned
    // (and, with UnlessStopping, once a stop is requested). An exception escaping `call` is
    // rethrown here only when exceptions are not handled.
    void Synchronize(const std::function<void()>& call, TSyncDelivery delivery = TSyncDelivery::Always);
    // Runs `call` on this (worker) thread unless the worker has been abandoned; abandoning waits
    // until such a call has returned, so it must not wait for the main thread itself.
    void RunUnlessAbandoned(const std::function<void()>& call);

    // The worker whose work runs on the calling thread, or null.
    static TEventWinThread* Current();

private:
    friend class TCustomWinThread;

    void Resume();
    void RequestStop() { m_stopRequested.store(true, std::memory_order_relaxed); }
    void Abandon();
    // Main thread: waits for the thread to end while running the main thread's pending calls.
    void WaitForEnd();
    // Main thread: true when the thread ended within `wait`.
    bool WaitEnded(std::chrono::milliseconds wait);
    unsigned SynchronizedCalls() const { return m_synchronizedCalls.load(std::memory_order_acquire); }
    void Run();
    void RunTerminate();
    void MarkEnded();

    const THooks m_hooks;
    const TThreadPriority m_priority;
    const bool m_handleException;
    bool m_started = false;                       // main thread only
    std::thread m_thread;                         // main thread only
    std::atomic<bool> m_stopRequested{false};     // main writes, worker polls
    std::atomic<bool> m_abandoned{false};         // main writes, both read
    std::atomic<bool> m_executing{false};         // worker writes, main reads
    std::atomic<bool> m_ended{false};             // worker writes, main reads
    std::atomic<unsigned> m_synchronizedCalls{0}; // main-thread calls run so far
    std::mutex m_endLock;                         // guards the wake-up of m_endSignal
    std::condition_variable m_endSignal;
    std::mutex m_workerEventLock; // held while a worker-thread event runs, so Abandon can wait it out
};

class TCustomWinThread
{
public:
    TCustomWinThread();
    ~TCustomWinThread();
    TCustomWinThread(const TCustomWinThread&) = delete;
    TCustomWinThread& operator=(const TCustomWinThread&) = delete;

    // Replaces the worker by a fresh one and starts it. With WaitThread, waits for the work to
    // end (running the main thread's pending calls meanwhile) and returns false only when a
    // wait timed out and the worker was abandoned.
    bool Start();
    void RequestStop();
    // A worker that is executing is abandoned (see above); one that is not is stopped and
    // waited for. Called on the worker thread itself, only marks that worker abandoned; the
    // next Start replaces it.
    void RenewWorker();
    // From the current worker's thread: see TEventWinThread::Synchronize. On the main thread the
    // call runs directly.
    void Synchronize(const std::function<void()>& call);

    bool Executing() const;
    TThreadPriority Priority() const { return m_priority; }
    void SetPriority(TThreadPriority priority) { m_priority = priority; }
    // True until the current worker has been started. Setting false starts it; a running Linux
    // thread cannot be suspended, so setting true has no effect on it.
    bool Suspended() const;
    void SetSuspended(bool suspended);

    bool HandleException = true;
    bool WaitThread = false;
    int32_t WaitTimeout = 0; // milliseconds; 0 means no limit
    TWinThreadWaitTimeoutExpired OnWaitTimeoutExpired;

    void SetOnExecute(TWinThreadWork work) { m_hooks.OnExecute = std::move(work); }
    void SetOnException(TWinThreadExceptionEvent handler) { m_hooks.OnException = std::move(handler); }
    void SetOnTerminate(TWinThreadWork handler) { m_hooks.OnTerminate = std::move(handler); }

    // The worker threads of the process that have not returned yet, abandoned ones included.
    static int LiveWorkerCount();
    // Waits (running the main thread's pending calls when called there) until no worker thread
    // is left or `timeoutMs` has passed; true when none is left. For orderly process exit.
    static bool WaitForWorkerThreads(int32_t timeoutMs);

private:
    std::shared_ptr<TEventWinThread> MakeWorker() const;
    bool WaitForWork(const std::shared_ptr<TEventWinThread>& worker);

    TEventWinThread::THooks m_hooks;
    TThreadPriority m_priority = TThreadPriority::tpNormal;
    std::shared_ptr<TEventWinThread> m_worker;
    bool m_destroying = false;
};
