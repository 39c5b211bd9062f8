#pragma once
// A task's hooks and preview: decoded audio handed to the host before "vol", each decoded picture
// handed to the host (and deinterlaced) before filtering and scaling, each picture about to be
// encoded handed to the host, and at most ten previews a second, as bitmaps or in the preview
// window (Previewer.h).
//
// Threads: the callback setters run in the host's thread before the task starts. SetPreviewFlags
// and PreviewFlags may be called from any thread at any time; a running task picks the change up
// at its next picture. OutputPicture runs in the thread of the video stream's encoder stage (the
// task's own thread on the serial loop; one at a time when a task has several video streams);
// everything else, and the other callbacks, in the task's thread. The preview window is created,
// shown and destroyed on the main thread through MainThread().Send, while the calling thread waits.

#include "FFFormatConverter.h"
#include "FFUtils.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TPreviewer;

class TFrameHooks
{
public:
    // Samples are interleaved (a planar chunk is handed over interleaved and split again after).
    using TAudioHook = std::function<void(uint8_t* samples, int32_t size, int32_t sampleRate, int32_t channels,
                                          AVSampleFormat format, int64_t pts)>;
    // update and stopHook come in as true and false; the host may change both.
    using TVideoHook =
        std::function<void(TBitmap& bitmap, bool& update, bool& stopHook, int64_t pts, int32_t frameNumber)>;
    using TPreviewBitmap = std::function<void(const TBitmap& bitmap, int32_t frameNumber, int64_t pts)>;

    static constexpr int kPreviewWindow = 1;
    static constexpr int kPreviewBitmap = 2;
    static constexpr int64_t kPreviewIntervalUs = 100000;

    explicit TFrameHooks(const void* logSender);
    ~TFrameHooks();
    TFrameHooks(const TFrameHooks&) = delete;
    TFrameHooks& operator=(const TFrameHooks&) = delete;

    void SetAudioHook(TAudioHook hook) { m_audioHook = std::move(hook); }
    void SetVideoInputHook(TVideoHook hook) { m_inputHook = std::move(hook); }
    void SetVideoOutputHook(TVideoHook hook) { m_outputHook = std::move(hook); }
    void SetPreviewBitmap(TPreviewBitmap callback) { m_previewBitmap = std::move(callback); }

    // Bit 0: preview window, bit 1: preview bitmaps.
    void SetPreviewFlags(int flags) { m_previewFlags.store(flags); }
    int PreviewFlags() const { return m_previewFlags.load(); }

    // Start of the run: the bitmaps' depth (throws "Invalid BitsPixel %d") and "deinterlace".
    void BeginRun(int bitsPixel, bool deinterlace);
    // A decoded audio chunk, right before "vol"; the host may change the samples.
    void AudioFrame(AVFrame* frame, int64_t pts);
    // A decoded picture: the picture that replaces it for everything that follows (a
    // deinterlaced or hooked copy), or the picture itself when nothing applies.
    AVFrame* InputPicture(AVFrame* frame, int32_t pictureNumber, int64_t pts);
    // A picture about to be encoded: runs the output hook and the preview and returns the
    // picture to encode.
    AVFrame* OutputPicture(AVFrame* picture, int32_t frameNumber, int64_t pts);
    // End of the run: the preview window goes, the picture copies are freed.
    void EndRun();

private:
    // Converts, calls the hook and writes a changed bitmap back; true when the converter's
    // bitmap now holds the picture. A failed conversion or the host's StopHook clears `hook`.
    bool HookStep(TFormatConverter& converter, TVideoHook& hook, AVFrame* picture, int32_t frameNumber, int64_t pts);
    void Preview(const AVFrame* picture, int32_t frameNumber, int64_t pts, bool bitmapCurrent);
    void ShowInWindow(int32_t frameNumber, int64_t pts);
    void ReleasePreviewer();
    // `copy` holds a writable duplicate of `picture` afterwards; false when out of memory.
    bool CopyPicture(AVFrame*& copy, const AVFrame* picture);

    const void* m_logSender;
    TAudioHook m_audioHook;
    TVideoHook m_inputHook;
    TVideoHook m_outputHook;
    TPreviewBitmap m_previewBitmap;
    std::atomic<int> m_previewFlags{0};

    // The input side in the task thread, the output side in OutputPicture's.
    TFormatConverter m_inputConverter;
    TFormatConverter m_outputConverter; // shared by the output hook and the preview
    AVFrame* m_inputCopy = nullptr;
    AVFrame* m_outputCopy = nullptr;
    std::vector<uint8_t> m_interleaved; // a planar audio chunk, interleaved for the host
    bool m_deinterlace = false;
    bool m_deinterlaceFailureLogged = false;
    bool m_previewed = false; // a preview was produced this run
    int64_t m_lastPreview = 0; // µs, monotonic clock

    // Created, used and destroyed on the main thread; OutputPicture's thread (and EndRun's, once
    // that one has ended) only tests it while no main-thread call of its own is under way.
    std::unique_ptr<TPreviewer> m_previewer;
};
