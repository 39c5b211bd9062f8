#pragma once
// A stage of a task's run beside the task's own thread: one thread that works off a short queue
// of jobs in the order they were queued. The task thread keeps reading, decoding and every
// decision of the loop; each output stream's encoder gets one of these for its scaling, encoding
// and writing, so that the stages overlap on the cores.
//
// Threads: Push and Wait are called by the task's thread only; the jobs run on the worker's
// thread. A job's exception ends the stage: the jobs still queued are dropped, and the next Push
// or Wait rethrows it on the task's thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class TStreamWorker
{
public:
    using TJob = std::function<void()>;

    // capacity: jobs that may wait at most (the memory they hold stays bounded).
    explicit TStreamWorker(size_t capacity);
    // Drops the jobs not yet started and waits for the one under way.
    ~TStreamWorker();
    TStreamWorker(const TStreamWorker&) = delete;
    TStreamWorker& operator=(const TStreamWorker&) = delete;

    // Queues the job, waiting while the queue is full.
    void Push(TJob job);
    // Returns when every queued job has run.
    void Wait();

private:
    void Run();
    void RethrowFailure();
    template <class TReady>
    void WaitForWorker(std::unique_lock<std::mutex>& lock, TReady ready);

    const size_t m_capacity;
    const size_t m_lowWater; // a full queue takes jobs again once it is down to this
    std::mutex m_lock;
    std::condition_variable m_queued; // the worker waits for a job
    std::condition_variable m_done;   // the task thread waits for room or for the end of the queue
    std::deque<TJob> m_jobs;
    bool m_busy = false;
    bool m_workerIdle = false;  // the worker sleeps until a job comes
    bool m_taskWaiting = false; // the task thread sleeps until there is room or the queue is done
    bool m_quit = false;
    std::exception_ptr m_failure;
    std::thread m_thread; // last: starts once the rest is set up
};
