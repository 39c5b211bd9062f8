#pragma once
// Process-wide set-up of the HTTP engine.
// Threads: main thread only; InitHttpLibrary before any transfer (or other thread) starts.

#include <cstdint>

// Initialises libcurl once; later calls do nothing. False when libcurl cannot be initialised.
bool InitHttpLibrary();

// Waits (running the main thread's pending calls) up to `waitMs` for every transfer thread,
// abandoned ones included, to end, then releases libcurl. True when all had ended; otherwise
// libcurl stays initialised, because a thread still uses it.
bool ShutdownHttpLibrary(int32_t waitMs = 5000);
