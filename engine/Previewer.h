#pragma once
// The built-in preview window, seen from the engine: an interface that the program implements
// with its window toolkit and registers at start-up. Without a registered factory a task's
// preview shows nothing.
//
// Threads: SetPreviewerFactory is called once at start-up, before any task runs. The factory,
// Show and the destructor run on the main thread only (the engine calls them through
// MainThread().Send).

#include "FFUtils.h"

#include <cstdint>
#include <functional>
#include <memory>

// FFmpeg's "no time stamp" value (AV_NOPTS_VALUE), for code that does not include FFmpeg.
inline constexpr int64_t kPreviewNoPts = INT64_MIN;

class TPreviewer
{
public:
    TPreviewer() = default;
    TPreviewer(const TPreviewer&) = delete;
    TPreviewer& operator=(const TPreviewer&) = delete;
    // Removes the window.
    virtual ~TPreviewer() = default;

    // Shows the bitmap (the window appears on the first call, sized to it); pts in µs or
    // kPreviewNoPts. False, without showing, once the user has closed the window.
    virtual bool Show(const TBitmap& bitmap, int32_t frameNumber, int64_t pts) = 0;
};

using TPreviewerFactory = std::function<std::unique_ptr<TPreviewer>()>;

// Installs the window factory (an empty function removes it).
void SetPreviewerFactory(TPreviewerFactory factory);
// A new previewer from the factory; nullptr when none is registered. Main thread.
std::unique_ptr<TPreviewer> CreatePreviewer();
// Whether a factory is registered. Any thread.
bool PreviewerAvailable();
