#include "FFStreamWorker.h"

#include <utility>

TStreamWorker::TStreamWorker(size_t capacity) : m_capacity(capacity), m_thread([this] { Run(); }) {}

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

void TStreamWorker::Push(TJob job)
{
    std::unique_lock lock(m_lock);
    m_done.wait(lock, [this] { return m_failure || m_jobs.size() < m_capacity; });
    RethrowFailure();
    m_jobs.push_back(std::move(job));
    lock.unlock();
    m_queued.notify_one();
}

void TStreamWorker::Wait()
{
    std::unique_lock lock(m_lock);
    m_done.wait(lock, [this] { return m_failure || (m_jobs.empty() && !m_busy); });
    RethrowFailure();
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
        m_queued.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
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
        lock.unlock();
        m_done.notify_all();
        dropped.clear();
        lock.lock();
    }
}
