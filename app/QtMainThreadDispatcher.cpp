/*
 * Runs calls on the thread that created the dispatcher by invoking lambdas on a private context
 * object. Post queues the call through Qt's event queue and returns. Send blocks the worker until
 * the main thread has run the call, then rethrows any exception it threw. After Shutdown, sends
 * return without running their calls, including ones already queued.
 */
#include "QtMainThreadDispatcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <exception>

TQtMainThreadDispatcher::TQtMainThreadDispatcher() : m_context(std::make_unique<QObject>()) {}

TQtMainThreadDispatcher::~TQtMainThreadDispatcher() = default;

bool TQtMainThreadDispatcher::IsMainThread() const
{
    return QThread::currentThread() == m_context->thread();
}

void TQtMainThreadDispatcher::Post(std::function<void()> call)
{
    QMetaObject::invokeMethod(m_context.get(), std::move(call), Qt::QueuedConnection);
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
    std::exception_ptr error;
    // Capturing by reference is safe: the worker blocks here until the call has run.
    QMetaObject::invokeMethod(
        m_context.get(),
        [&] {
            // A send that was queued before Shutdown still releases its waiting worker, but the
            // call itself is skipped.
            if (m_shutDown.load())
                return;
            try
            {
                call();
            }
            catch (...)
            {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

void TQtMainThreadDispatcher::ProcessPending()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void TQtMainThreadDispatcher::Shutdown()
{
    m_shutDown.store(true);
}
