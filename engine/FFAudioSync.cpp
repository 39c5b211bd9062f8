// The audio sync method ("async"): audio whose samples and time stamps disagree (a late start,
// gaps, a clock that drifts) is padded with silence, trimmed, or stretched and squeezed by the
// resampler so that it stays in step with the time stamps, and so with the video.
#include "FFAudioSync.h"

#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpeg.h"
#include "FFmpegException.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace
{
// Below this many samples of difference nothing is corrected.
constexpr double kSyncTolerance = 50;
// Silence is converted in pieces of this many input samples.
constexpr int kSilenceChunk = 4096;

// A sample count for the log, safe for time stamps that are far off.
int LogCount(double samples)
{
    return static_cast<int>(std::clamp(samples, -2e9, 2e9));
}
} // namespace

std::vector<const uint8_t*> SamplePlanes(const AVFrame* frame, int skip)
{
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    const int bytes = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format);
    std::vector<const uint8_t*> planes(static_cast<size_t>(planar ? channels : 1));
    const size_t offset = static_cast<size_t>(skip) * static_cast<size_t>(bytes) * static_cast<size_t>(planar ? 1 : channels);
    for (size_t p = 0; p < planes.size(); ++p)
        planes[p] = frame->extended_data[p] + offset;
    return planes;
}

// Compares where the frame's time stamp says its first sample belongs with where the encoder
// stream has got to (samples sent, waiting in the FIFO and inside the resampler). At the first
// frame, or when the two are further apart than "adrift_threshold", the difference is filled with
// silence or cut from the frame; a smaller difference is spread over the next second by the
// resampler when "async" > 1 (at most "async" samples per second). Returns how many samples at
// the start of the frame to leave out.
int TFFmpeg::SyncAudio(TOutputStream& ost, const AVFrame* frame)
{
    const TTaskOptions& o = m_options;
    if (o.AudioSync <= 0 || frame->sample_rate <= 0)
        return 0;
    const AVCodecContext* enc = ost.Encoder;
    const int rate = enc->sample_rate;
    const TInputStream& sync = m_inputStreams[static_cast<size_t>(ost.SyncIndex >= 0 ? ost.SyncIndex : ost.SourceIndex)];
    const double ipts = static_cast<double>(sync.Pts - o.StartTime) / AV_TIME_BASE;
    const int64_t pending = av_audio_fifo_size(ost.Fifo) + swr_get_delay(ost.Resampler, rate);
    const double delta = ipts * rate - static_cast<double>(ost.SyncOpts) - static_cast<double>(pending);
    if (std::fabs(delta) <= kSyncTolerance)
    {
        ost.AudioSyncStarted = true; // later small drifts are stretched, not filled
        return 0;
    }
    const bool verbose = o.Verbosity > 2;
    if (!ost.AudioSyncStarted || std::fabs(delta) > o.AudioDriftThreshold * rate)
    {
        const double inputDelta = delta * frame->sample_rate / rate;
        if (inputDelta < 0)
        {
            const int drop = static_cast<int>(std::min<double>(-inputDelta, frame->nb_samples));
            if (verbose)
                Logger().LogFmt(this, llVerbose, "discarding %d audio samples", LogCount(-delta));
            if (drop < frame->nb_samples)
                ost.AudioSyncStarted = true;
            return drop;
        }
        // A huge jump is filled a second per frame, so memory stays bounded; the next frames go on.
        const int64_t wanted = static_cast<int64_t>(std::min(inputDelta, 1e18));
        const int64_t count = std::min<int64_t>(wanted, frame->sample_rate);
        if (count == wanted)
            ost.AudioSyncStarted = true;
        if (verbose)
            Logger().LogFmt(this, llVerbose, "adding %d audio samples of silence", LogCount(delta));
        InsertSilence(ost, frame, count);
        return 0;
    }
    if (o.AudioSync > 1)
    {
        const int compensation = static_cast<int>(std::clamp<double>(delta, -o.AudioSync, o.AudioSync));
        if (verbose)
            Logger().LogFmt(this, llVerbose, "compensating audio timestamp drift:%f compensation:%d in:%d", delta,
                            compensation, rate);
        if (swr_set_compensation(ost.Resampler, compensation, rate) < 0)
            throw FFmpegException(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                             frame->ch_layout.nb_channels, frame->sample_rate,
                                             enc->ch_layout.nb_channels, rate));
    }
    return 0;
}

// Silence in the frame's own format through the resampler, so it lands in order before the frame.
void TFFmpeg::InsertSilence(TOutputStream& ost, const AVFrame* like, int64_t count)
{
    const AVCodecContext* enc = ost.Encoder;
    const auto format = static_cast<AVSampleFormat>(like->format);
    const int channels = like->ch_layout.nb_channels;
    uint8_t** silence = nullptr;
    if (av_samples_alloc_array_and_samples(&silence, nullptr, channels, kSilenceChunk, format, 0) < 0)
        throw FFmpegException("Out of memory in do_audio_out");
    av_samples_set_silence(silence, 0, kSilenceChunk, channels, format);
    const int capacity = swr_get_out_samples(ost.Resampler, kSilenceChunk);
    uint8_t** converted = nullptr;
    if (capacity < 0 || av_samples_alloc_array_and_samples(&converted, nullptr, enc->ch_layout.nb_channels,
                                                           std::max(capacity, 1), enc->sample_fmt, 0) < 0)
    {
        av_freep(&silence[0]);
        av_freep(&silence);
        throw FFmpegException("Out of memory in do_audio_out");
    }
    const char* failure = nullptr;
    for (int64_t left = count; left > 0 && !failure;)
    {
        const int piece = static_cast<int>(std::min<int64_t>(left, kSilenceChunk));
        const int made = swr_convert(ost.Resampler, converted, capacity, const_cast<const uint8_t**>(silence), piece);
        if (made < 0)
            failure = "av_audio_convert() failed";
        else if (made > 0 && av_audio_fifo_write(ost.Fifo, reinterpret_cast<void**>(converted), made) < made)
            failure = "av_fifo_realloc2() failed";
        left -= piece;
    }
    av_freep(&silence[0]);
    av_freep(&silence);
    av_freep(&converted[0]);
    av_freep(&converted);
    if (failure)
        throw FFmpegException(failure);
}
