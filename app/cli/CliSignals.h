#pragma once
// Turns SIGINT and SIGTERM into a call on the main thread. The signal handler only writes the
// signal number into a pipe (the one thing it may safely do); the event loop reads it and runs
// the callback, which may then stop the encoder like the wizard's Cancel does.
//
// Threads: construct, use and destroy on the main thread, inside a Q(Core)Application. Only one
// watch may exist at a time.

#include <signal.h>

#include <functional>
#include <memory>

class QSocketNotifier;

class TSignalWatch
{
public:
    // `onSignal` receives the signal number, once per signal that arrived.
    explicit TSignalWatch(std::function<void(int signal)> onSignal);
    ~TSignalWatch(); // restores the earlier handlers
    TSignalWatch(const TSignalWatch&) = delete;
    TSignalWatch& operator=(const TSignalWatch&) = delete;

private:
    void ReadSignals();

    std::function<void(int)> m_onSignal;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_previousInt = {};
    struct sigaction m_previousTerm = {};
};
