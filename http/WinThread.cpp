#include "WinThread.h"

#include "MainThread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
thread_local TEventWinThread* t_currentWorker = nullptr;

// Worker threads that have not returned yet; guarded by g_liveLock for the waiters.
std::mutex g_liveLock;
std::condition_variable g_liveSignal;
int g_liveWorkers = 0;

// Linux has per-thread nice values only; raising the priority needs privileges, so a refusal
// is ignored and the thread runs at normal priority.
int NiceValue(TThreadPriority priority)
{
    switch (priority)
    {
    case TThreadPriority::tpIdle:
        return 19;
    case TThreadPriority::tpLowest:
        return 10;
    case TThreadPriority::tpLower:
        return 5;
    case TThreadPriority::tpNormal:
        return 0;
    case TThreadPriority::tpHigher:
        return -5;
    case TThreadPriority::tpHighest:
        return -10;
    case TThreadPriority::tpTimeCritical:
        return -20;
    }
    return 0;
}

void ApplyPriority(TThreadPriority priority)
{
    if (priority == TThreadPriority::tpNormal)
        return;
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, tid, NiceValue(priority));
}
} // namespace

TEventWinThread::TEventWinThread(THooks hooks, TThreadPriority priority, bool handleException)
    : m_hooks(std::move(hooks)), m_priority(priority), m_handleException(handleException)
{
}

TEventWinThread::~TEventWinThread()
{
    // Normally joined or detached by the component; the last reference may also be dropped
    // by the worker thread itself, which must not join itself.
    if (m_thread.joinable())
        m_thread.detach();
}

TEventWinThread* TEventWinThread::Current()
{
    return t_currentWorker;
}

void TEventWinThread::Resume()
{
    if (m_started)
        return;
    m_started = true;
    // Executing from the start: an Abort right after Read must find the work running.
    m_executing.store(true, std::memory_order_release);
    {
        std::lock_guard lock(g_liveLock);
        ++g_liveWorkers;
    }
    m_thread = std::thread([self = shared_from_this()] { self->Run(); });
}

void TEventWinThread::Run()
{
    t_currentWorker = this;
    ApplyPriority(m_priority);
    // A stop requested before the thread got going still runs the work: its first check point
    // turns the stop into the work's own abort report.
    if (!Abandoned())
    {
        bool endsWithoutTerminate = false;
        try
        {
            if (m_hooks.OnExecute)
                m_hooks.OnExecute(*this);
        }
        catch (...)
        {
            if (m_handleException)
            {
                const std::exception_ptr error = std::current_exception();
                try
                {
                    Synchronize(
                        [&]
                        {
                            if (m_hooks.OnException)
                                m_hooks.OnException(error);
                        });
                }
                catch (...)
                {
                }
            }
            else
                endsWithoutTerminate = true;
        }
        if (!endsWithoutTerminate)
            RunTerminate();
    }
    m_executing.store(false, std::memory_order_release);
    t_currentWorker = nullptr;
    MarkEnded();
}

void TEventWinThread::RunTerminate()
{
    if (!m_hooks.OnTerminate)
        return;
    try
    {
        Synchronize(
            [&]
            {
                try
                {
                    m_hooks.OnTerminate(*this);
                }
                catch (...)
                {
                    if (!m_handleException)
                        throw;
                    if (m_hooks.OnException)
                        m_hooks.OnException(std::current_exception());
                }
            });
    }
    catch (...)
    {
        // Without exception handling the error ends the thread; nothing is left to run.
    }
}

void TEventWinThread::MarkEnded()
{
    {
        std::lock_guard lock(m_endLock);
        m_ended.store(true, std::memory_order_release);
        m_endSignal.notify_all();
    }
    // Notified under the lock: a waiter at process exit may return as soon as the count is 0,
    // and the condition variable must not be in use by then.
    std::lock_guard lock(g_liveLock);
    --g_liveWorkers;
    g_liveSignal.notify_all();
}

void TEventWinThread::Synchronize(const std::function<void()>& call, TSyncDelivery delivery)
{
    if (Abandoned())
        return;
    std::exception_ptr captured;
    auto self = shared_from_this();
    MainThread().Send(
        [self, &call, &captured, delivery]
        {
            // Checked here, on the main thread, so a worker abandoned (or stopped) while this call
            // was queued never reaches the application.
            if (self->Abandoned() || (delivery == TSyncDelivery::UnlessStopping && self->StopRequested()))
                return;
            self->m_synchronizedCalls.fetch_add(1, std::memory_order_acq_rel);
            try
            {
                call();
            }
            catch (...)
            {
                captured = std::current_exception();
            }
        });
    if (captured && !m_handleException)
        std::rethrow_exception(captured);
}

void TEventWinThread::RunUnlessAbandoned(const std::function<void()>& call)
{
    std::lock_guard lock(m_workerEventLock);
    if (!Abandoned())
        call();
}

void TEventWinThread::Abandon()
{
    m_stopRequested.store(true, std::memory_order_relaxed);
    if (t_currentWorker == this)
    {
        m_abandoned.store(true, std::memory_order_release);
        return;
    }
    {
        std::lock_guard lock(m_workerEventLock);
        m_abandoned.store(true, std::memory_order_release);
    }
    if (m_thread.joinable())
        m_thread.detach();
}

bool TEventWinThread::WaitEnded(std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_endLock);
    return m_endSignal.wait_for(lock, wait, [this] { return m_ended.load(std::memory_order_acquire); });
}

void TEventWinThread::WaitForEnd()
{
    const bool onMainThread = MainThread().IsMainThread();
    while (m_started && !WaitEnded(std::chrono::milliseconds(5)))
        if (onMainThread)
            MainThread().ProcessPending();
    if (m_thread.joinable())
        m_thread.join();
}

TCustomWinThread::TCustomWinThread() : m_worker(MakeWorker()) {}

TCustomWinThread::~TCustomWinThread()
{
    m_destroying = true;
    if (m_worker && m_worker->Executing())
        m_worker->Abandon();
    else if (m_worker)
    {
        m_worker->RequestStop();
        m_worker->WaitForEnd();
    }
}

std::shared_ptr<TEventWinThread> TCustomWinThread::MakeWorker() const
{
    return std::make_shared<TEventWinThread>(m_hooks, m_priority, HandleException);
}

bool TCustomWinThread::Start()
{
    if (m_destroying)
        return false;
    RenewWorker();
    const std::shared_ptr<TEventWinThread> worker = m_worker;
    worker->Resume();
    if (!WaitThread)
        return true;
    return WaitForWork(worker);
}

// Keeps the main thread's calls running while it waits, so a worker blocked in Synchronize can
// finish; a plain join here would deadlock.
bool TCustomWinThread::WaitForWork(const std::shared_ptr<TEventWinThread>& worker)
{
    using Clock = std::chrono::steady_clock;
    const auto timeout = std::chrono::milliseconds(WaitTimeout);
    unsigned seenCalls = worker->SynchronizedCalls();
    auto deadline = Clock::now() + timeout;
    for (;;)
    {
        if (worker->WaitEnded(std::chrono::milliseconds(5)))
            return true;
        MainThread().ProcessPending();
        if (m_destroying || worker != m_worker)
            return true;
        // A call handed over by the worker counts as a wake-up: the wait starts afresh.
        const unsigned calls = worker->SynchronizedCalls();
        if (calls != seenCalls)
        {
            seenCalls = calls;
            deadline = Clock::now() + timeout;
            continue;
        }
        if (WaitTimeout > 0 && Clock::now() >= deadline)
        {
            bool terminateThread = true;
            if (OnWaitTimeoutExpired)
                OnWaitTimeoutExpired(*this, terminateThread);
            if (terminateThread && worker == m_worker)
                RenewWorker();
            return !terminateThread;
        }
    }
}

void TCustomWinThread::RequestStop()
{
    if (m_worker)
        m_worker->RequestStop();
}

// Never blocks on a worker that may be waiting for the main thread: an executing worker is
// abandoned, and one that is not executing can only be about to return.
void TCustomWinThread::RenewWorker()
{
    TEventWinThread* current = TEventWinThread::Current();
    if (current)
    {
        // On a worker thread the component must not be changed; the next Start replaces it.
        if (current == m_worker.get())
            current->Abandon();
        return;
    }
    if (m_worker && (m_worker->Executing() || m_worker->Abandoned()))
        m_worker->Abandon();
    else if (m_worker && m_worker->Started())
    {
        m_worker->RequestStop();
        m_worker->WaitForEnd();
    }
    m_worker = MakeWorker();
}

void TCustomWinThread::Synchronize(const std::function<void()>& call)
{
    if (TEventWinThread* current = TEventWinThread::Current())
        current->Synchronize(call);
    else
        MainThread().Send(call);
}

bool TCustomWinThread::Executing() const
{
    return m_worker && m_worker->Executing();
}

bool TCustomWinThread::Suspended() const
{
    return !m_worker || !m_worker->Started();
}

void TCustomWinThread::SetSuspended(bool suspended)
{
    if (!suspended && m_worker && !m_worker->Started())
        m_worker->Resume();
}

int TCustomWinThread::LiveWorkerCount()
{
    std::lock_guard lock(g_liveLock);
    return g_liveWorkers;
}

bool TCustomWinThread::WaitForWorkerThreads(int32_t timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const bool onMainThread = MainThread().IsMainThread();
    for (;;)
    {
        {
            std::unique_lock lock(g_liveLock);
            if (g_liveSignal.wait_for(lock, std::chrono::milliseconds(5), [] { return g_liveWorkers == 0; }))
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (onMainThread)
            MainThread().ProcessPending();
    }
}
