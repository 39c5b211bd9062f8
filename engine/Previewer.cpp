/*
 * Keeps one process-wide preview-window factory behind a mutex. It can be installed, tested or
 * used to build a previewer, each from any thread.
 */
#include "Previewer.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <mutex>

static_assert(kPreviewNoPts == AV_NOPTS_VALUE);

namespace
{
std::mutex g_factoryLock; // guards g_factory
TPreviewerFactory g_factory;
} // namespace

void SetPreviewerFactory(TPreviewerFactory factory)
{
    std::lock_guard lock(g_factoryLock);
    g_factory = std::move(factory);
}

bool PreviewerAvailable()
{
    std::lock_guard lock(g_factoryLock);
    return static_cast<bool>(g_factory);
}

std::unique_ptr<TPreviewer> CreatePreviewer()
{
    TPreviewerFactory factory;
    {
        std::lock_guard lock(g_factoryLock);
        // Copied under the lock and called outside it, so a slow factory never blocks the other
        // two functions.
        factory = g_factory;
    }
    return factory ? factory() : nullptr;
}
