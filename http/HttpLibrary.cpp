/*
 * Pairs libcurl's global set-up with its release: Init records success in a flag, and Shutdown
 * releases libcurl only after every worker thread has ended.
 */
#include "HttpLibrary.h"

#include "WinThread.h"

#include <curl/curl.h>

namespace
{
bool g_initialised = false; // main thread only
}

bool InitHttpLibrary()
{
    if (!g_initialised)
        g_initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return g_initialised;
}

bool ShutdownHttpLibrary(int32_t waitMs)
{
    if (!TCustomWinThread::WaitForWorkerThreads(waitMs))
        return false;
    if (g_initialised)
        curl_global_cleanup();
    g_initialised = false;
    return true;
}
