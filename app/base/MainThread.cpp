/*
 * Holds the process-wide dispatcher in an atomic pointer; the release store pairs with the acquire
 * load, so a worker that reads the pointer also sees the object fully built.
 */
#include "MainThread.h"

#include <atomic>
#include <cassert>

namespace
{
std::atomic<TMainThreadDispatcher*> g_dispatcher{nullptr};
}

TMainThreadDispatcher& MainThread()
{
    TMainThreadDispatcher* dispatcher = g_dispatcher.load(std::memory_order_acquire);
    assert(dispatcher && "no main-thread dispatcher installed");
    return *dispatcher;
}

void SetMainThreadDispatcher(TMainThreadDispatcher* dispatcher)
{
    g_dispatcher.store(dispatcher, std::memory_order_release);
}
