#pragma once
// Qt implementation of the main-thread dispatcher: queued and blocking-queued calls on a
// context object that lives on the thread that created the dispatcher.

#include "MainThread.h"

#include <QObject>
#include <atomic>
#include <memory>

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

private:
    std::unique_ptr<QObject> m_context;
    std::atomic<bool> m_shutDown{false};
};
