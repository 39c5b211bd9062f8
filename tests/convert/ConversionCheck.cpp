/*
 * Measures what a conversion produced, for the conversion tests. RunQueue drives a TFFEncoder's
 * queue to its end on the calling thread. The other functions inspect a finished file, either by
 * opening it with libavformat directly or by running the ffmpeg program with a detection filter
 * and parsing the filter's log text. FlatClip makes input clips through MediaFixtures::Generate.
 */
#include "ConversionCheck.h"

#include "MainThread.h"
#include "MediaFixtures.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

std::vector<TTerminateInfo> RunQueue(TFFEncoder& encoder, const std::function<void(const TTerminateInfo&)>& onTaskEnd)
{
    // Shared with the delivery threads, which may still be returning from the handler.
    struct TEnds
    {
        std::mutex Lock;
        std::vector<TTerminateInfo> Records;
        bool Final = false;
    };
    // The state is held through shared_ptr so that the handler's copy keeps it alive for a
    // delivery thread still returning after RunQueue has returned.
    auto ends = std::make_shared<TEnds>();
    encoder.SetOnTerminate(
        [ends, onTaskEnd](TFFEncoder*, const TTerminateInfo& info)
        {
            std::lock_guard hold(ends->Lock);
            // A negative TaskIndex marks the queue's final record, which ends the loop below;
            // every other record belongs to one task.
            if (info.TaskIndex < 0)
                ends->Final = true;
            else
            {
                // onTaskEnd runs under the lock, so calls from different delivery threads never
                // overlap, and Records keeps the order in which ends took the lock.
                if (onTaskEnd)
                    onTaskEnd(info);
                ends->Records.push_back(info);
            }
        });
    encoder.StartTask(1);
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    for (;;)
    {
        {
            std::lock_guard hold(ends->Lock);
            if (ends->Final)
                return ends->Records;
        }
        if (std::chrono::steady_clock::now() > guard)
            throw std::runtime_error("the queue did not end");
        // This thread serves main-thread calls and Qt events while it waits, sleeping 2 ms between
        // polls so the loop does not spin.
        MainThread().ProcessPending();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TPictureBox PictureBox(const std::string& path, double fromSec, double seconds)
{
    // reset=0 makes cropdetect widen one box over every frame of the span, so the last
    // "crop=W:H:X:Y" line, found by rfind, covers the whole span; round=2 keeps width and height
    // even.
    const std::string output = MediaFixtures::FfmpegOutput(
        {"-hide_banner", "-nostdin", "-ss", std::to_string(fromSec), "-t", std::to_string(seconds), "-i",
         path, "-vf", "cropdetect=limit=24:round=2:reset=0", "-an", "-f", "null", "-"});
    const size_t at = output.rfind("crop=");
    TPictureBox box;
    if (at == std::string::npos ||
        std::sscanf(output.c_str() + at, "crop=%d:%d:%d:%d", &box.Width, &box.Height, &box.X, &box.Y) != 4)
        throw std::runtime_error("no cropdetect line for " + path + ":\n" + output);
    return box;
}

TFrameShape FrameShape(const std::string& path)
{
    TFrameShape shape;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return shape;
    if (avformat_find_stream_info(context, nullptr) >= 0)
    {
        const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index >= 0)
        {
            AVStream* stream = context->streams[index];
            shape.Width = stream->codecpar->width;
            shape.Height = stream->codecpar->height;
            // av_guess_sample_aspect_ratio weighs the stream's and the codec's sample aspect
            // ratio. A zero numerator means unknown and is stored as 0.
            const AVRational sar = av_guess_sample_aspect_ratio(context, stream, nullptr);
            shape.PixelAspect = sar.num > 0 ? av_q2d(sar) : 0;
        }
    }
    avformat_close_input(&context);
    return shape;
}

std::vector<int64_t> VideoTimesUs(const std::string& path)
{
    std::vector<int64_t> times;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return times;
    // index is -1 when stream info cannot be read, so the read loop is skipped but the packet and
    // context are still freed.
    const int index = avformat_find_stream_info(context, nullptr) >= 0
                          ? av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    AVPacket* packet = av_packet_alloc();
    while (index >= 0 && av_read_frame(context, packet) >= 0)
    {
        if (packet->stream_index == index && packet->pts != AV_NOPTS_VALUE)
            times.push_back(av_rescale_q(packet->pts, context->streams[index]->time_base, AV_TIME_BASE_Q));
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    // Packets come in decode order, which differs from presentation order when frames are
    // reordered, so the times are sorted.
    std::sort(times.begin(), times.end());
    return times;
}

int64_t ContainerDurationUs(const std::string& path)
{
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    const int64_t duration = avformat_find_stream_info(context, nullptr) >= 0 ? context->duration : -1;
    avformat_close_input(&context);
    return duration;
}

namespace
{
// The spans a detection filter reports as "<what>_start: S" ... "<what>_end: E" (or
// "<what>_start:S" without the space); a span still open at the end of the file ends there.
std::vector<TSpan> DetectedSpans(const std::string& output, const std::string& what, double fileEnd)
{
    std::vector<TSpan> spans;
    for (size_t at = output.find(what + "_start:"); at != std::string::npos;
         at = output.find(what + "_start:", at + 1))
    {
        TSpan span;
        // what.size() + 7 skips "<what>_start:", and atof skips any leading space, so
        // "black_start: 1.5" and "black_start:1.5" both give 1.5.
        span.Start = std::atof(output.c_str() + at + what.size() + 7);
        // The end is searched from this start on, so each start pairs with the next end after it;
        // with none, the span runs to fileEnd.
        const size_t end = output.find(what + "_end:", at);
        span.End = end == std::string::npos ? fileEnd : std::atof(output.c_str() + end + what.size() + 5);
        spans.push_back(span);
    }
    return spans;
}
} // namespace

std::vector<TSpan> BlackSpans(const std::string& path)
{
    const std::string output = MediaFixtures::FfmpegOutput(
        {"-hide_banner", "-nostdin", "-i", path, "-vf", "blackdetect=d=0.1", "-an", "-f", "null", "-"});
    // The container duration in seconds closes a span still open at the end of the file. -an keeps
    // audio out of this run, and the null muxer writes nothing.
    return DetectedSpans(output, "black", static_cast<double>(ContainerDurationUs(path)) / 1e6);
}

std::vector<TSpan> SilentSpans(const std::string& path)
{
    const std::string output =
        MediaFixtures::FfmpegOutput({"-hide_banner", "-nostdin", "-i", path, "-af",
                                     "silencedetect=noise=-50dB:d=0.1", "-vn", "-f", "null", "-"});
    return DetectedSpans(output, "silence", static_cast<double>(ContainerDurationUs(path)) / 1e6);
}

std::string FlatClip(const TFlatClip& clip)
{
    MediaFixtures::TMediaSpec desc;
    desc.Name = clip.Name;
    desc.DurationSec = clip.Seconds;
    desc.Width = clip.Width;
    desc.Height = clip.Height;
    desc.FrameRate = clip.FrameRate;
    desc.SampleRate = clip.SampleRate;
    desc.Channels = clip.Channels;
    desc.VideoSource = "color=c=0x4080c0";
    return MediaFixtures::Generate(desc);
}

std::string FlatClip(const std::string& name, int width, int height, double seconds)
{
    // The remaining fields take TFlatClip's defaults: 25 frames per second, 44100 Hz and two
    // channels.
    return FlatClip(TFlatClip{name, width, height, seconds});
}
