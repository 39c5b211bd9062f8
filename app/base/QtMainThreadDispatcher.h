#pragma once
// Qt implementation of the main-thread dispatcher: calls wait in a queue of ours and a plain
// QEvent posted to a context object on the main thread tells it to run the next one. The calls
// cross threads only under our own mutex (never inside Qt's event queue), so the hand-off is
// visible to ThreadSanitizer, which cannot see into the uninstrumented Qt libraries.

#include "MainThread.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

class TQtMainThreadDispatcher final : public TMainThreadDispatcher
{
public:
    // Must be created on the main thread, after the Q(Core)Application.
    TQtMainThreadDispatcher();
    ~TQtMainThreadDispatcher() override;

    bool IsMainThread() const override;
    void Post(std::function<void()> call) override;
    void Send(const std::function<void()>& call) override;
    void ProcessPending() override;

    // From now on Send drops its calls instead of waiting (used while the program closes).
    void Shutdown();

    // Main thread: runs the oldest queued call (the context object's event handler).
    void RunNextCall();

private:
    // A call waiting for the main thread. A sent call points at the sender's function, which
    // stays valid because the sender waits until the call is marked finished.
    struct TQueuedCall
    {
        std::function<void()> Posted; // a posted call, owned by the queue
        const std::function<void()>* Sent = nullptr;
        std::exception_ptr Error; // of a sent call
        bool Finished = false;    // of a sent call; guarded by m_lock
    };

    void Enqueue(const std::shared_ptr<TQueuedCall>& call);

    std::unique_ptr<QObject> m_context;
    std::atomic<bool> m_shutDown{false};
    std::mutex m_lock; // guards m_queue and TQueuedCall::Finished
    std::condition_variable m_finished;
    std::deque<std::shared_ptr<TQueuedCall>> m_queue;
};
