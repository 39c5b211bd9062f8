#include "FrameHook.h"

#include "FFLog.h"
#include "MainThread.h"
#include "Previewer.h"

extern "C" {
#include <libavutil/time.h>
}

#include <cstring>
#include <mutex>

namespace
{
// Engine-wide: one task at a time produces a preview.
std::mutex& PreviewLock()
{
    static std::mutex lock;
    return lock;
}

// Frame properties (side data, metadata) are merged by av_frame_copy_props, not replaced.
void ClearProperties(AVFrame* frame)
{
    while (frame->nb_side_data > 0)
        av_frame_remove_side_data(frame, frame->side_data[0]->type);
    av_dict_free(&frame->metadata);
}
} // namespace

TFrameHooks::TFrameHooks(const void* logSender) : m_logSender(logSender) {}

TFrameHooks::~TFrameHooks()
{
    ReleasePreviewer();
    av_frame_free(&m_inputCopy);
    av_frame_free(&m_outputCopy);
}

void TFrameHooks::BeginRun(int bitsPixel, bool deinterlace)
{
    m_inputConverter.SetBitsPixel(bitsPixel);
    m_outputConverter.SetBitsPixel(bitsPixel);
    m_deinterlace = deinterlace;
    m_deinterlaceFailureLogged = false;
    m_previewed = false;
}

void TFrameHooks::EndRun()
{
    ReleasePreviewer();
    av_frame_free(&m_inputCopy);
    av_frame_free(&m_outputCopy);
}

void TFrameHooks::AudioFrame(AVFrame* frame, int64_t pts)
{
    if (!m_audioHook || frame->nb_samples <= 0 || av_frame_make_writable(frame) < 0)
        return;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    const int channels = frame->ch_layout.nb_channels;
    const int bytes = av_get_bytes_per_sample(format);
    const size_t size = static_cast<size_t>(frame->nb_samples) * static_cast<size_t>(channels) * static_cast<size_t>(bytes);
    if (bytes <= 0 || channels <= 0 || size > INT32_MAX)
        return;
    if (!av_sample_fmt_is_planar(format) || channels == 1)
    {
        m_audioHook(frame->extended_data[0], static_cast<int32_t>(size), frame->sample_rate, channels, packed, pts);
        return;
    }
    m_interleaved.resize(size);
    const size_t step = static_cast<size_t>(channels) * static_cast<size_t>(bytes);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frame->nb_samples; ++i)
            std::memcpy(&m_interleaved[static_cast<size_t>(i) * step + static_cast<size_t>(c * bytes)],
                        frame->extended_data[c] + static_cast<ptrdiff_t>(i) * bytes, static_cast<size_t>(bytes));
    m_audioHook(m_interleaved.data(), static_cast<int32_t>(size), frame->sample_rate, channels, packed, pts);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frame->nb_samples; ++i)
            std::memcpy(frame->extended_data[c] + static_cast<ptrdiff_t>(i) * bytes,
                        &m_interleaved[static_cast<size_t>(i) * step + static_cast<size_t>(c * bytes)],
                        static_cast<size_t>(bytes));
}

bool TFrameHooks::CopyPicture(AVFrame*& copy, const AVFrame* picture)
{
    if (!copy && !(copy = av_frame_alloc()))
        return false;
    const bool sameShape = copy->data[0] && copy->width == picture->width && copy->height == picture->height &&
                           copy->format == picture->format;
    if (sameShape)
    {
        // The encoder or a filter may still hold the previous picture: then a new buffer is made.
        if (av_frame_make_writable(copy) < 0)
            return false;
    }
    else
    {
        av_frame_unref(copy);
        copy->width = picture->width;
        copy->height = picture->height;
        copy->format = picture->format;
        if (av_frame_get_buffer(copy, 0) < 0)
        {
            av_frame_unref(copy);
            return false;
        }
    }
    ClearProperties(copy);
    return av_frame_copy(copy, picture) >= 0 && av_frame_copy_props(copy, picture) >= 0;
}

AVFrame* TFrameHooks::InputPicture(AVFrame* frame, int32_t pictureNumber, int64_t pts)
{
    if (!m_deinterlace && !m_inputHook)
        return frame;
    // A new buffer for every picture: the last one may still be on its way to an encoder's
    // worker, which hands it back through the library's reference count alone.
    if (m_inputCopy)
        av_frame_unref(m_inputCopy);
    if (!CopyPicture(m_inputCopy, frame))
    {
        Logger().Log(m_logSender, llError, "hook buf malloc error.");
        return frame;
    }
    if (m_deinterlace)
    {
        if (BlendFields(m_inputCopy))
            m_inputCopy->interlaced_frame = 0;
        else if (!m_deinterlaceFailureLogged)
        {
            // Every picture of the stream would fail alike: one line says it.
            Logger().Log(m_logSender, llError, "Deinterlacing failed.");
            m_deinterlaceFailureLogged = true;
        }
    }
    if (m_inputHook)
        HookStep(m_inputConverter, m_inputHook, m_inputCopy, pictureNumber, pts);
    return m_inputCopy;
}

AVFrame* TFrameHooks::OutputPicture(AVFrame* picture, int32_t frameNumber, int64_t pts)
{
    AVFrame* result = picture;
    bool bitmapCurrent = false;
    if (m_outputHook)
    {
        if (CopyPicture(m_outputCopy, picture))
        {
            bitmapCurrent = HookStep(m_outputConverter, m_outputHook, m_outputCopy, frameNumber, pts);
            result = m_outputCopy;
        }
        else
            Logger().Log(m_logSender, llError, "hook buf malloc error.");
    }
    Preview(result, frameNumber, pts, bitmapCurrent);
    return result;
}

bool TFrameHooks::HookStep(TFormatConverter& converter, TVideoHook& hook, AVFrame* picture, int32_t frameNumber,
                           int64_t pts)
{
    if (!converter.ToBitmap(picture))
    {
        Logger().Log(m_logSender, llError, converter.LastError());
        hook = nullptr;
        return false;
    }
    bool update = true;
    bool stopHook = false;
    try
    {
        hook(converter.Bitmap(), update, stopHook, pts, frameNumber);
    }
    catch (const std::exception& error)
    {
        Logger().Log(m_logSender, llError, std::string("Error occurs VideoHook event: ") + error.what());
        update = false;
    }
    catch (...)
    {
        Logger().Log(m_logSender, llError, "Error occurs VideoHook event: unknown exception");
        update = false;
    }
    bool current = false;
    if (update)
    {
        current = converter.FromBitmap(picture);
        if (!current)
        {
            Logger().Log(m_logSender, llError, converter.LastError());
            stopHook = true;
        }
    }
    if (stopHook)
        hook = nullptr;
    // Without Update the host's drawing is not in the picture: the preview converts again.
    return current;
}

void TFrameHooks::Preview(const AVFrame* picture, int32_t frameNumber, int64_t pts, bool bitmapCurrent)
{
    const int flags = m_previewFlags.load();
    if (!(flags & kPreviewWindow) && m_previewer)
        ReleasePreviewer();
    const bool bitmaps = (flags & kPreviewBitmap) && m_previewBitmap;
    // Without a window to show in, the preview window costs nothing.
    if (!bitmaps && !((flags & kPreviewWindow) && (m_previewer || PreviewerAvailable())))
        return;
    const int64_t now = av_gettime_relative();
    if (m_previewed && now - m_lastPreview <= kPreviewIntervalUs)
        return;
    std::unique_lock lock(PreviewLock(), std::defer_lock);
    // A task running on the main thread must not wait for a task that waits for the main thread.
    if (MainThread().IsMainThread())
    {
        if (!lock.try_lock())
            return;
    }
    else
        lock.lock();
    m_previewed = true;
    m_lastPreview = now;
    if (!bitmapCurrent && !m_outputConverter.ToBitmap(picture))
    {
        Logger().Log(m_logSender, llError, m_outputConverter.LastError());
        m_previewFlags.fetch_and(bitmaps ? ~kPreviewBitmap : ~kPreviewWindow);
        if (!bitmaps)
            ReleasePreviewer();
        return;
    }
    if (bitmaps)
        m_previewBitmap(m_outputConverter.Bitmap(), frameNumber, pts);
    else if (flags & kPreviewWindow)
        ShowInWindow(frameNumber, pts);
}

void TFrameHooks::ShowInWindow(int32_t frameNumber, int64_t pts)
{
    bool open = true;
    try
    {
        MainThread().Send([this, frameNumber, pts, &open] {
            if (!m_previewer)
                m_previewer = CreatePreviewer();
            if (m_previewer)
                open = m_previewer->Show(m_outputConverter.Bitmap(), frameNumber, pts);
        });
    }
    catch (const std::exception& error)
    {
        Logger().Log(m_logSender, llError, error.what());
        open = false;
    }
    if (open)
        return;
    // The user closed the window: this task shows no more previews.
    m_previewFlags.fetch_and(~kPreviewWindow);
    ReleasePreviewer();
}

void TFrameHooks::ReleasePreviewer()
{
    if (!m_previewer)
        return;
    MainThread().Send([this] { m_previewer.reset(); });
    // A dispatcher that is shut down (the program is closing) drops the call; a window must not
    // be destroyed off the main thread, so it is left to the process's end.
    if (m_previewer)
        static_cast<void>(m_previewer.release());
}
