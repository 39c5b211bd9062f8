#include "QtMainThreadDispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

namespace
{
const QEvent::Type kRunCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Lives on the main thread; each event it gets runs one queued call. The event is not even
// looked at: it was allocated on the posting thread, and reading it here would be a hand-off
// that ThreadSanitizer cannot see. Nothing else sends events to this private object, and an
// extra event would only run a queued call early, in order.
class TCallContext final : public QObject
{
public:
    explicit TCallContext(TQtMainThreadDispatcher& dispatcher) : m_dispatcher(dispatcher) {}

    bool event(QEvent* event) override
    {
        m_dispatcher.RunNextCall();
        return QObject::event(event);
    }

private:
    TQtMainThreadDispatcher& m_dispatcher;
};
} // namespace

TQtMainThreadDispatcher::TQtMainThreadDispatcher() : m_context(std::make_unique<TCallContext>(*this)) {}

TQtMainThreadDispatcher::~TQtMainThreadDispatcher()
{
    Shutdown();
}

bool TQtMainThreadDispatcher::IsMainThread() const
{
    return QThread::currentThread() == m_context->thread();
}

void TQtMainThreadDispatcher::Enqueue(const std::shared_ptr<TQueuedCall>& call)
{
    // The event carries no data: the call itself never passes through Qt's queue. It is made
    // before the lock is taken, so its allocation is ordered before the main thread frees it.
    auto* wakeUp = new QEvent(kRunCallEvent);
    {
        std::lock_guard lock(m_lock);
        m_queue.push_back(call);
    }
    QCoreApplication::postEvent(m_context.get(), wakeUp);
}

void TQtMainThreadDispatcher::Post(std::function<void()> call)
{
    auto queued = std::make_shared<TQueuedCall>();
    queued->Posted = std::move(call);
    Enqueue(queued);
}

void TQtMainThreadDispatcher::Send(const std::function<void()>& call)
{
    if (IsMainThread())
    {
        call();
        return;
    }
    if (m_shutDown.load())
        return;
    auto queued = std::make_shared<TQueuedCall>();
    queued->Sent = &call; // safe: this thread waits below until the call has run or was dropped
    Enqueue(queued);
    std::unique_lock lock(m_lock);
    m_finished.wait(lock, [&] { return queued->Finished; });
    lock.unlock();
    if (queued->Error)
        std::rethrow_exception(queued->Error);
}

void TQtMainThreadDispatcher::RunNextCall()
{
    std::shared_ptr<TQueuedCall> call;
    {
        std::lock_guard lock(m_lock);
        if (m_queue.empty())
            return;
        call = std::move(m_queue.front());
        m_queue.pop_front();
    }
    if (call->Posted)
    {
        call->Posted();
        return;
    }
    if (!m_shutDown.load())
    {
        try
        {
            (*call->Sent)();
        }
        catch (...)
        {
            call->Error = std::current_exception();
        }
    }
    {
        std::lock_guard lock(m_lock);
        call->Finished = true;
    }
    m_finished.notify_all();
}

void TQtMainThreadDispatcher::ProcessPending()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void TQtMainThreadDispatcher::Shutdown()
{
    m_shutDown.store(true);
    // Threads waiting in Send are let go at once; their calls are dropped.
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_queue.begin(); it != m_queue.end();)
        {
            if ((*it)->Sent)
            {
                (*it)->Finished = true;
                it = m_queue.erase(it);
            }
            else
                ++it;
        }
    }
    m_finished.notify_all();
}
