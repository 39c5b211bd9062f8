#pragma once
// Delivery of calls to the program's main (GUI) thread.
//
// engine/ and http/ report to the user interface through this interface only, so they never
// depend on a windowing toolkit. The desktop program and the tests install the Qt
// implementation (TQtMainThreadDispatcher); the command-line companion installs it too, over a
// QCoreApplication.
//
// Threads: Post, Send and IsMainThread may be called from any thread. ProcessPending only from
// the main thread.

#include <functional>

class TMainThreadDispatcher
{
public:
    virtual ~TMainThreadDispatcher() = default;

    // True when the caller runs on the main thread.
    virtual bool IsMainThread() const = 0;

    // Queues the call for the main thread and returns at once ("post").
    virtual void Post(std::function<void()> call) = 0;

    // Runs the call on the main thread and waits until it has run ("send"). On the main thread
    // itself the call runs directly. An exception thrown by the call is rethrown to the caller.
    // After Shutdown() the call is dropped and Send returns at once.
    virtual void Send(const std::function<void()>& call) = 0;

    // Runs the main thread's pending calls and events once; used by the main thread while it
    // waits for a worker that may itself be waiting in Send.
    virtual void ProcessPending() = 0;
};

// The process-wide dispatcher. Must be installed before any worker starts.
TMainThreadDispatcher& MainThread();
void SetMainThreadDispatcher(TMainThreadDispatcher* dispatcher);
