#include "FFStreamWorker.h"

#include <algorithm>
#include <utility>

TStreamWorker::TStreamWorker(size_t capacity)
    : m_capacity(std::max<size_t>(capacity, 1)), m_lowWater(m_capacity / 2), m_thread([this] { Run(); })
{
}

TStreamWorker::~TStreamWorker()
{
    std::deque<TJob> dropped;
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
        dropped.swap(m_jobs);
    }
    m_queued.notify_one();
    m_thread.join();
}

// A full queue is refilled only once it has run down to its low-water mark, and each side is
// woken only when the other one sleeps: a hand-over per frame would otherwise cost both threads
// a sleep and a wake-up per frame, which for small sound frames is a fifth of the work.
void TStreamWorker::Push(TJob job)
{
    std::unique_lock lock(m_lock);
    if (!m_failure && m_jobs.size() >= m_capacity)
        WaitForWorker(lock, [this] { return m_failure || m_jobs.size() <= m_lowWater; });
    RethrowFailure();
    m_jobs.push_back(std::move(job));
    const bool wake = m_workerIdle;
    lock.unlock();
    if (wake)
        m_queued.notify_one();
}

void TStreamWorker::Wait()
{
    std::unique_lock lock(m_lock);
    WaitForWorker(lock, [this] { return m_failure || (m_jobs.empty() && !m_busy); });
    RethrowFailure();
}

template <class TReady>
void TStreamWorker::WaitForWorker(std::unique_lock<std::mutex>& lock, TReady ready)
{
    m_taskWaiting = true;
    m_done.wait(lock, ready);
    m_taskWaiting = false;
}

void TStreamWorker::RethrowFailure()
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void TStreamWorker::Run()
{
    std::unique_lock lock(m_lock);
    for (;;)
    {
        m_workerIdle = true;
        m_queued.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
        m_workerIdle = false;
        if (m_quit)
            return;
        TJob job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        std::exception_ptr failure;
        try
        {
            job();
        }
        catch (...)
        {
            failure = std::current_exception();
        }
        job = nullptr; // its pictures go back to their pools outside the lock
        std::deque<TJob> dropped;
        lock.lock();
        if (failure)
        {
            m_failure = failure;
            dropped.swap(m_jobs);
        }
        m_busy = false;
        const bool wake = m_taskWaiting && (m_failure || m_jobs.size() <= m_lowWater);
        lock.unlock();
        if (wake)
            m_done.notify_all();
        dropped.clear();
        lock.lock();
    }
}
