#pragma once
// Helpers shared by the HTTP engine tests.

#include "MainThread.h"
#include "WinThread.h"

#include <QElapsedTimer>

// Runs the main thread's pending calls until the predicate holds; gives up after ten seconds
// (a guard against hangs, not a timing assertion).
template <class Pred> bool PumpUntil(Pred pred)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < 10000)
        MainThread().ProcessPending();
    return pred();
}

// Every worker thread of the process, abandoned ones included, has returned.
inline bool AllWorkersEnded()
{
    return TCustomWinThread::WaitForWorkerThreads(10000);
}
