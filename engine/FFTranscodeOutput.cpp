// The output side of a task's run: audio framing and resampling, picture conversion, the video
// frame-rate rule, encoding and writing packets.
#include "FFmpeg.h"

#include "FFAudioSync.h"
#include "FFErrors.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpegException.h"
#include "FFTranscodeSupport.h"

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace
{
// A scaler that slices each picture over the cores, as the ffmpeg program's scale filter does;
// a plain sws_getContext scaler works in the calling thread alone.
SwsContext* CreateScaler(const AVFrame* from, const TPictureRect& to, AVPixelFormat format, int flags)
{
    SwsContext* scaler = sws_alloc_context();
    if (!scaler)
        return nullptr;
    av_opt_set_int(scaler, "srcw", from->width, 0);
    av_opt_set_int(scaler, "srch", from->height, 0);
    av_opt_set_int(scaler, "src_format", from->format, 0);
    av_opt_set_int(scaler, "dstw", to.Width, 0);
    av_opt_set_int(scaler, "dsth", to.Height, 0);
    av_opt_set_int(scaler, "dst_format", format, 0);
    av_opt_set_int(scaler, "sws_flags", flags, 0);
    av_opt_set_int(scaler, "threads", 0, 0); // one slice thread per core
    if (sws_init_context(scaler, nullptr, nullptr) < 0)
    {
        sws_freeContext(scaler);
        return nullptr;
    }
    return scaler;
}
} // namespace

// Until the stream has passed one key frame, non-key packets are dropped unless the options keep
// them. After the first packet passes, SeenKeyFrame stays set and every later packet is copied.
void TFFmpeg::CopyPacket(TOutputStream& ost, TInputStream& ist, const AVPacket* packet)
{
    if (!ost.SeenKeyFrame && !(packet->flags & AV_PKT_FLAG_KEY) && !m_options.CopyInitialNonKeyframes)
        return;
    ost.SeenKeyFrame = true;
    // The changes below go into a copy, so the caller's packet keeps its own time stamps.
    TPacketPtr copy(av_packet_clone(packet));
    if (!copy)
        throw FFmpegException("Out of memory");
    const AVRational tb = ist.Stream->time_base;
    if (m_options.StartTime != 0)
    {
        // StartTime is in AV_TIME_BASE units (microseconds) and is rescaled to the input stream's
        // base. For example, 2,000,000 µs with a base of 1/90000 gives 180000 ticks, subtracted
        // from pts and dts where they are set.
        const int64_t start = av_rescale_q(m_options.StartTime, AV_TIME_BASE_Q, tb);
        if (copy->pts != AV_NOPTS_VALUE)
            copy->pts -= start;
        if (copy->dts != AV_NOPTS_VALUE)
            copy->dts -= start;
    }
    // End of the packet: pts, or dts when there is no pts, plus the duration with negatives taken
    // as zero. When both stamps are missing this sum is meaningless, which is why the next line
    // checks first.
    const int64_t end = (copy->pts != AV_NOPTS_VALUE ? copy->pts : copy->dts) + std::max<int64_t>(copy->duration, 0);
    // LastTimeUs only moves forward, so a packet with an earlier end never pulls it back.
    if (copy->pts != AV_NOPTS_VALUE || copy->dts != AV_NOPTS_VALUE)
        ost.LastTimeUs = std::max(ost.LastTimeUs, av_rescale_q(end, tb, AV_TIME_BASE_Q));
    // From here on the stamps are in the output stream's time base, which is what WritePacket
    // expects.
    av_packet_rescale_ts(copy.get(), tb, ost.Stream->time_base);
    ++ost.FrameNumber;
    // The byte counters and the muxer are shared by all streams, so the count and the write happen
    // under the output lock.
    std::lock_guard lock(m_outputLock);
    (ost.Kind == AVMEDIA_TYPE_VIDEO ? m_videoBytes : m_audioBytes) += copy->size;
    WritePacket(ost, copy.get());
}

void TFFmpeg::DoAudioOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame)
{
    AVCodecContext* enc = ost.Encoder;
    const int channels = frame->ch_layout.nb_channels;
    // The resampler is built on the first frame and rebuilt whenever the frame's rate, sample
    // format or channel count differs from the values it was built for (the Resampler* fields).
    if (!ost.Resampler || frame->sample_rate != ost.ResamplerRate || frame->format != ost.ResamplerFormat ||
        channels != ost.ResamplerChannels)
    {
        // Logged only when an existing resampler is being replaced, i.e. the input changed
        // mid-stream.
        if (ost.Resampler)
            Logger().LogFmt(this, llInfo, "Input stream #%d.%d frame changed from rate:%d fmt:%s ch:%d to rate:%d fmt:%s ch:%d",
                            ist.FileIndex, ist.StreamIndex, ost.ResamplerRate,
                            av_get_sample_fmt_name(static_cast<AVSampleFormat>(ost.ResamplerFormat)), ost.ResamplerChannels,
                            frame->sample_rate, av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format)), channels);
        swr_free(&ost.Resampler);
        AVChannelLayout inLayout{};
        // A layout with unspecified order has only a channel count, so the default layout for that
        // count stands in for it.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout, channels);
        else
            av_channel_layout_copy(&inLayout, &frame->ch_layout);
        // The output side is always the encoder's layout, format and rate. The input side is the
        // current frame.
        int result = swr_alloc_set_opts2(&ost.Resampler, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &inLayout,
                                         static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        // "async" > 1 stretches and squeezes the samples, which only a resampling context can.
        if (result >= 0 && (frame->sample_rate != enc->sample_rate || m_options.AudioSync > 1))
        {
            // With audio sync above 1 the samples are stretched even at equal rates, so resampling
            // is forced on.
            if (m_options.AudioSync > 1)
                av_opt_set_int(ost.Resampler, "flags", SWR_FLAG_RESAMPLE, 0);
            av_opt_set_int(ost.Resampler, "filter_size", 16, 0);
            av_opt_set_int(ost.Resampler, "phase_shift", 10, 0);
            av_opt_set_double(ost.Resampler, "cutoff", 0.8, 0);
        }
        // A failed allocation or init throws, naming both channel counts and both rates.
        if (result < 0 || swr_init(ost.Resampler) < 0)
            throw FFmpegException(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz", channels,
                                             frame->sample_rate, enc->ch_layout.nb_channels, enc->sample_rate));
        // Recorded so the next frame's comparison can tell whether the resampler still fits.
        ost.ResamplerRate = frame->sample_rate;
        ost.ResamplerFormat = frame->format;
        ost.ResamplerChannels = channels;
    }
    // SyncAudio gives the number of leading samples to leave out. If that covers the whole frame,
    // nothing of it reaches the encoder.
    const int skip = SyncAudio(ost, frame);
    if (skip >= frame->nb_samples)
        return;
    // For example, a 1024-sample frame with 24 skipped converts 1000 samples.
    const int samples = frame->nb_samples - skip;
    const std::vector<const uint8_t*> planes = SamplePlanes(frame, skip);
    // An upper bound on the output for these samples plus whatever the resampler still buffers;
    // the buffer below is sized to it.
    const int capacity = swr_get_out_samples(ost.Resampler, samples);
    if (capacity < 0)
        throw FFmpegException("Buffer sizes too large in do_audio_out");
    uint8_t** converted = nullptr;
    // At least one sample is allocated, so a zero estimate still gives a valid buffer.
    if (av_samples_alloc_array_and_samples(&converted, nullptr, enc->ch_layout.nb_channels, std::max(capacity, 1),
                                           enc->sample_fmt, 0) < 0)
        throw FFmpegException("Out of memory in do_audio_out");
    // The resampler may return fewer samples than capacity and keep the rest for later calls.
    const int count = swr_convert(ost.Resampler, converted, capacity, const_cast<const uint8_t**>(planes.data()), samples);
    // written starts equal to count, so a call that converts nothing does not fail the check
    // below.
    int written = count;
    if (count > 0)
        written = av_audio_fifo_write(ost.Fifo, reinterpret_cast<void**>(converted), count);
    // Both the sample buffer and the pointer array are freed before any throw below, so neither
    // leaks on error.
    av_freep(&converted[0]);
    av_freep(&converted);
    if (count < 0)
        throw FFmpegException("av_audio_convert() failed");
    if (written < count)
        throw FFmpegException("av_fifo_realloc2() failed");
    // Hands every full encoder frame now in the FIFO to the encoder; a partial tail waits for more
    // audio or for the flush.
    EncodeAudioFromFifo(ost, false);
}

void TFFmpeg::EncodeAudioFromFifo(TOutputStream& ost, bool flush)
{
    AVCodecContext* enc = ost.Encoder;
    // anySize: the encoder has no fixed frame size, or it accepts frames of any size. Such
    // encoders get chunks of up to 4096 samples.
    const bool anySize = enc->frame_size <= 0 || (enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    const int frameSize = anySize ? 4096 : enc->frame_size;
    for (;;)
    {
        const int available = av_audio_fifo_size(ost.Fifo);
        // Stop when the FIFO is empty. A fixed-size encoder also stops while it lacks a full
        // frame, unless flushing.
        if (available <= 0 || (available < frameSize && !anySize && !flush))
            return;
        if (available < frameSize && anySize && !flush && frameSize != 4096)
            return;
        // Never more than one frame's worth per loop pass. Leftover samples are taken by the next
        // pass.
        const int take = std::min(available, frameSize);
        // Only a flushed partial last frame of a fixed-size encoder that rejects short last frames
        // is padded. For example, frame_size 1024 with 300 samples left gives a 1024-sample frame
        // holding 724 samples of silence.
        const bool pad = take < frameSize && !anySize && !(enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
        // A frame of its own: the encoder's worker may still hold the last ones.
        TFramePtr frame(av_frame_alloc());
        if (!frame)
            throw FFmpegException("Out of memory in do_audio_out");
        frame->nb_samples = pad ? frameSize : take;
        frame->format = enc->sample_fmt;
        frame->sample_rate = enc->sample_rate;
        if (av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
            throw FFmpegException("frame_bytes invalid.");
        // Reads exactly the samples taken; padding is written after them.
        if (av_audio_fifo_read(ost.Fifo, reinterpret_cast<void**>(frame->extended_data), take) < take)
            throw FFmpegException("Audio encoding failed");
        if (pad)
            av_samples_set_silence(frame->extended_data, take, frameSize - take, enc->ch_layout.nb_channels, enc->sample_fmt);
        // pts counts samples sent so far, and SyncOpts moves on by the whole frame, padding
        // included.
        frame->pts = ost.SyncOpts;
        ost.SyncOpts += frame->nb_samples;
        // For example, SyncOpts 48000 at 48000 Hz gives LastTimeUs 1,000,000.
        ost.LastTimeUs = av_rescale(ost.SyncOpts, AV_TIME_BASE, enc->sample_rate);
        ++ost.FrameNumber;
        // The closure holds a shared reference to the frame, so it stays alive until the encoder
        // call on the worker has run.
        ToEncoder(ost, [this, &ost, samples = ShareFrame(std::move(frame))] {
            if (avcodec_send_frame(ost.Encoder, samples.get()) < 0)
                throw FFmpegException("Audio encoding failed");
            ReceivePackets(ost);
        });
    }
}

void TFFmpeg::DoVideoOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame)
{
    const TTaskOptions& o = m_options;
    AVCodecContext* enc = ost.Encoder;
    // Frame time relative to the start, in encoder time-base ticks. For example, pts 2,040,000 µs,
    // start 2,000,000 and base 1/25 give 0.04 s / 0.04 = 1.0.
    const double syncIpts = static_cast<double>(frame->pts - o.StartTime) / AV_TIME_BASE / av_q2d(enc->time_base);
    int64_t copies = 1;
    const AVFormatContext* output = m_outputs[static_cast<size_t>(ost.FileIndex)]->Context;
    if (o.VideoSync != 0)
    {
        // delta is how far the frame lies from the stream's next slot, in ticks. Negative means
        // the frame is late.
        const double delta = syncIpts - static_cast<double>(ost.SyncOpts);
        // More than 1.1 ticks late: dropped in every nonzero sync mode.
        if (delta < -1.1)
            copies = 0;
        else if (o.VideoSync == 2 || (o.VideoSync < 0 && (output->oformat->flags & AVFMT_VARIABLE_FPS)))
        {
            // Variable-rate mode: frames within 0.6 of the slot keep its place. Later ones move
            // SyncOpts to their own time instead of being duplicated.
            if (delta <= -0.6)
                copies = 0;
            else if (delta > 0.6)
                ost.SyncOpts = std::llround(syncIpts);
        }
        else if (delta > 1.1)
            copies = std::llround(delta);
    }
    else
        ost.SyncOpts = std::llround(syncIpts);
    // Caps the copies to the frames still allowed by MaxFrames[0]. At or past the limit this goes
    // to zero or below and counts as a drop.
    copies = std::min<int64_t>(copies, o.MaxFrames[0] - ost.FrameNumber);
    if (copies <= 0)
    {
        // m_dupDropChanged marks that the drop and duplicate counters moved.
        ++m_dropFrames;
        m_dupDropChanged = true;
        if (o.Verbosity > 2)
            Logger().Log(this, llVerbose, "*** drop!");
        return;
    }
    if (copies > 1)
    {
        m_dupFrames += copies - 1;
        m_dupDropChanged = true;
        if (o.Verbosity > 2)
            Logger().LogFmt(this, llVerbose, "*** %d dup!", static_cast<int>(copies - 1));
    }
    std::vector<TVideoSlot> slots;
    // Slots are taken here, on the calling thread, so the next frame's delta already sees them. A
    // stop request cuts the copies short.
    for (int64_t i = 0; i < copies && !m_stopRequested; ++i)
        slots.push_back(NextVideoSlot(ost, static_cast<float>(frame->quality)));
    // A stop request before the first slot leaves nothing to encode.
    if (slots.empty())
        return;
    // The worker gets a frame reference of its own, independent of the caller's frame after this
    // returns.
    TFramePtr picture(av_frame_clone(frame));
    if (!picture)
        throw FFmpegException("Cannot allocate temp picture, check pix fmt");
    // The picture's placement is worked out now from the stream state. Scaling then happens once
    // on the worker, and the scaled picture is encoded once per slot.
    ToEncoder(ost, [this, &ost, source = PictureSource(ost, ist, frame), picture = ShareFrame(std::move(picture)),
                    slots = std::move(slots)] {
        AVFrame* scaled = ScaledPicture(ost, source, picture.get());
        for (const TVideoSlot& slot : slots)
            EncodeVideoSlot(ost, scaled, slot);
    });
}

// The next frame slot of the stream: its time stamp, number and forced key frame; the stream's
// counters move on, so the loop's decisions see the slot taken at once.
TFFmpeg::TVideoSlot TFFmpeg::NextVideoSlot(TOutputStream& ost, float sourceQuality)
{
    const AVRational tb = ost.Encoder->time_base;
    TVideoSlot slot;
    slot.Pts = ost.SyncOpts;
    slot.TimeUs = av_rescale_q(ost.SyncOpts, tb, AV_TIME_BASE_Q);
    // Numbers start at 1: the slot is FrameNumber + 1 before the counter moves.
    slot.Number = static_cast<int32_t>(ost.FrameNumber + 1);
    slot.SourceQuality = sourceQuality;
    // At most one forced key time is used per slot: the first one not yet reached at or before
    // this slot's time.
    if (ost.NextForcedKeyFrame < ost.ForcedKeyFrames.size() && slot.TimeUs >= ost.ForcedKeyFrames[ost.NextForcedKeyFrame])
    {
        slot.KeyFrame = true;
        ++ost.NextForcedKeyFrame;
    }
    ++ost.SyncOpts;
    ++ost.FrameNumber;
    // LastTimeUs is the end of this slot, i.e. the start of the next one.
    ost.LastTimeUs = av_rescale_q(ost.SyncOpts, tb, AV_TIME_BASE_Q);
    return slot;
}

// On the stream's worker: one picture into its frame slot, with field order and quantizer, the
// output hook and the preview, the encoder.
void TFFmpeg::EncodeVideoSlot(TOutputStream& ost, AVFrame* picture, const TVideoSlot& slot)
{
    const TTaskOptions& o = m_options;
    AVCodecContext* enc = ost.Encoder;
    picture->pts = slot.Pts;
    picture->pict_type = slot.KeyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    // A negative TopFieldFirst keeps the picture's own field order.
    if (o.TopFieldFirst >= 0)
        picture->top_field_first = o.TopFieldFirst;
    if (enc->flags & AV_CODEC_FLAG_QSCALE)
        picture->quality = o.SameQuality && o.VideoQScale <= 0 ? static_cast<int>(slot.SourceQuality) : enc->global_quality;
    // These record the slot being encoded, for WriteVStats when its packets come out.
    ost.EncoderFrameNumber = slot.Number - 1;
    ost.EncoderSyncOpts = slot.Pts;
    {
        // The hooks hand back their own picture copy, which the next stream's call reuses.
        std::unique_lock hookLock(m_outputPictureLock, std::defer_lock);
        // The lock is taken only when several video workers may call the hooks at once.
        if (m_videoWorkers > 1)
            hookLock.lock();
        // The encoder gets the picture the hook returns, not necessarily the one passed in.
        if (avcodec_send_frame(enc, m_hooks.OutputPicture(picture, slot.Number, slot.TimeUs)) < 0)
            throw FFmpegException("Video encoding failed");
    }
    // Collected after the hook lock is released, so packet writing does not hold up other streams'
    // hooks.
    ReceivePackets(ost);
}

// Where a picture of the stream (or, without one, the stream's own picture) goes in a
// frameWidth x frameHeight frame of the encoder's pixels: all of it, unless the frame is fixed
// and the picture's shape differs from the frame's.
TPictureRect TFFmpeg::PictureRect(const TOutputStream& ost, const TInputStream& ist, const AVFrame* picture,
                                  int frameWidth, int frameHeight)
{
    const TPictureRect whole{0, 0, frameWidth, frameHeight};
    // Streams that do not fit the picture always fill the whole frame.
    if (!ost.FitPicture)
        return whole;
    AVFormatContext* input = m_inputs[static_cast<size_t>(ist.FileIndex)]->Context;
    // The sample aspect is guessed from the container, stream and picture (the picture may be
    // null).
    const AVRational sar = av_guess_sample_aspect_ratio(input, ist.Stream, const_cast<AVFrame*>(picture));
    // Without a picture, the stream's coded size stands in for it.
    const int width = picture ? picture->width : ist.Stream->codecpar->width;
    const int height = picture ? picture->height : ist.Stream->codecpar->height;
    const AVCodecContext* enc = ost.Encoder;
    return FitPicture(DisplayAspect(width, height, sar), frameWidth, frameHeight, enc->sample_aspect_ratio, enc->pix_fmt);
}

TFFmpeg::TPictureSource TFFmpeg::PictureSource(const TOutputStream& ost, const TInputStream& ist, const AVFrame* picture)
{
    const AVCodecParameters* in = ist.Stream->codecpar;
    // The input's coded size and format are taken now, at queue time. ScaledPicture compares
    // frames against them to report a size change.
    return TPictureSource{PictureRect(ost, ist, picture, ost.Encoder->width, ost.Encoder->height), in->width, in->height,
                          in->format, ist.FileIndex, ist.StreamIndex};
}

// On the stream's worker: the picture in the encoder's size and format, converted when it differs
// (also when the input changes its size mid-stream, which the scaler absorbs).
AVFrame* TFFmpeg::ScaledPicture(TOutputStream& ost, const TPictureSource& source, AVFrame* frame)
{
    AVCodecContext* enc = ost.Encoder;
    const TPictureRect& rect = source.Rect;
    const TPictureRect whole{0, 0, enc->width, enc->height};
    // Fast path: a picture already in the encoder's size and format that fills the whole frame is
    // sent as is, with no copy.
    if (rect == whole && frame->width == enc->width && frame->height == enc->height && frame->format == enc->pix_fmt)
        return frame;
    // The scaler is tied to the last input size, format and placement, and any change needs a new
    // one.
    const bool changed = frame->width != ost.ScalerWidth || frame->height != ost.ScalerHeight ||
                         frame->format != ost.ScalerFormat || rect != ost.ScalerRect;
    // Logged only when an existing scaler is replaced and the frame also differs from the stream's
    // coded size or format.
    if (changed && ost.Scaler &&
        (frame->width != source.Width || frame->height != source.Height || frame->format != source.Format))
        Logger().LogFmt(this, llQuiet, "Input Stream #%d.%d frame size changed to %dx%d, %s", source.FileIndex,
                        source.StreamIndex, frame->width, frame->height,
                        av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format)));
    if (!ost.Scaler || changed)
    {
        sws_freeContext(ost.Scaler);
        ost.Scaler = CreateScaler(frame, rect, enc->pix_fmt, m_options.Library.ScalerFlags());
    }
    // CreateScaler returns null on failure, which ends the task here.
    if (!ost.Scaler)
        throw FFmpegException("Cannot get resampling context");
    ost.ScalerWidth = frame->width;
    ost.ScalerHeight = frame->height;
    ost.ScalerFormat = frame->format;
    // The canvas is allocated once at the encoder's size and format and is reused for every later
    // picture.
    const bool newCanvas = !ost.ScaledFrame;
    if (newCanvas)
    {
        ost.ScaledFrame = av_frame_alloc();
        if (!ost.ScaledFrame)
            throw FFmpegException("Cannot allocate temp picture, check pix fmt");
        ost.ScaledFrame->width = enc->width;
        ost.ScaledFrame->height = enc->height;
        ost.ScaledFrame->format = enc->pix_fmt;
        if (av_frame_get_buffer(ost.ScaledFrame, 0) < 0)
            throw FFmpegException("Cannot allocate temp picture, check pix fmt");
    }
    // The encoder may still hold the previous picture (frame threads, look-ahead).
    else if (av_frame_make_writable(ost.ScaledFrame) < 0)
        throw FFmpegException("Cannot allocate temp picture, check pix fmt");
    // The borders stay black from picture to picture until the picture's place changes.
    if (rect != whole && (newCanvas || rect != ost.ScalerRect))
        FillBlack(ost.ScaledFrame);
    ost.ScalerRect = rect;
    // The view covers only the rect inside the canvas, so the scaler writes just there and the
    // black borders stay intact.
    TFramePtr view(av_frame_alloc());
    if (!view || !ViewOfRect(view.get(), ost.ScaledFrame, rect))
        throw FFmpegException("Cannot allocate temp picture, check pix fmt");
    if (sws_scale_frame(ost.Scaler, view.get(), frame) < 0)
        throw FFmpegException("Cannot get resampling context");
    // Properties such as the time stamps come from the source frame. The aspect is then set back
    // to the encoder's, since the copy brings the source's.
    av_frame_copy_props(ost.ScaledFrame, frame);
    ost.ScaledFrame->sample_aspect_ratio = enc->sample_aspect_ratio;
    // The returned frame is the stream's own canvas and is overwritten by the next call.
    return ost.ScaledFrame;
}

void TFFmpeg::DrainEncoder(TOutputStream& ost)
{
    // Streams with no encoder, or with one that was never opened, have nothing to drain.
    if (!ost.Encoder || !avcodec_is_open(ost.Encoder))
        return;
    // Audio first pushes out what is left in the FIFO, padded if needed, before the encoder is
    // flushed.
    if (ost.Kind == AVMEDIA_TYPE_AUDIO)
        EncodeAudioFromFifo(ost, true);
    if (ost.Kind == AVMEDIA_TYPE_SUBTITLE)
        return;
    // The counters are captured at queue time and set on the worker, so the statistics of the last
    // packets use the final frame number and time.
    ToEncoder(ost, [this, &ost, frameNumber = ost.FrameNumber, syncOpts = ost.SyncOpts] {
        ost.EncoderFrameNumber = frameNumber;
        ost.EncoderSyncOpts = syncOpts;
        // A null frame tells the encoder to flush. AVERROR_EOF means it was already flushed, which
        // is not an error.
        const int result = avcodec_send_frame(ost.Encoder, nullptr);
        if (result < 0 && result != AVERROR_EOF)
            throw FFmpegException(ost.Kind == AVMEDIA_TYPE_AUDIO ? "Audio encoding failed" : "Video encoding failed");
        ReceivePackets(ost);
    });
}

void TFFmpeg::ReceivePackets(TOutputStream& ost, int64_t deadline)
{
    TPacketPtr packet(av_packet_alloc());
    AVCodecContext* enc = ost.Encoder;
    // The loop also ends once the wall clock passes deadline, leaving any remaining packets for a
    // later call.
    while (av_gettime() <= deadline)
    {
        const int result = avcodec_receive_packet(enc, packet.get());
        // EAGAIN: the encoder needs more input. EOF: it is fully drained. Either way there is
        // nothing more to write now.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        if (result < 0)
            throw FFmpegException(ost.Kind == AVMEDIA_TYPE_AUDIO ? "Audio encoding failed" : "Video encoding failed");
        // The lock covers the counters, the pass log, vstats and the write for this one packet.
        std::lock_guard lock(m_outputLock);
        if (ost.Kind == AVMEDIA_TYPE_VIDEO)
        {
            m_videoBytes += packet->size;
            size_t statsSize = 0;
            // Quality stats side data: the first 4 bytes are a little-endian quality, and byte 4
            // is the picture type.
            if (const uint8_t* stats = av_packet_get_side_data(packet.get(), AV_PKT_DATA_QUALITY_STATS, &statsSize);
                stats && statsSize >= 5)
            {
                ost.LastQuality = static_cast<float>(static_cast<int32_t>(AV_RL32(stats))); // negative: none
                ost.LastPictType = av_get_picture_type_char(static_cast<AVPictureType>(stats[4]));
            }
            ReadPictureErrors(ost.PictureErrors, packet.get());
            // In multi-pass encoding, the encoder's stats text is appended to the pass log after
            // each packet.
            if (ost.PassLog && enc->stats_out)
                std::fputs(enc->stats_out, ost.PassLog);
            // vstats is written when the file is already open, has a name set, or is switched on.
            if (m_vstats || !m_options.VStatsFileName.empty() || m_options.DoVStats)
                WriteVStats(ost, packet.get());
        }
        else
            m_audioBytes += packet->size;
        // Encoder time base to stream time base, the base WritePacket and the muxer expect.
        av_packet_rescale_ts(packet.get(), enc->time_base, ost.Stream->time_base);
        WritePacket(ost, packet.get());
    }
}

void TFFmpeg::WritePacket(TOutputStream& ost, AVPacket* packet)
{
    // Set before any filtering. The filtered packets get it again below, since filters hand back
    // new packets.
    packet->stream_index = ost.Index;
    AVFormatContext* output = m_outputs[static_cast<size_t>(ost.FileIndex)]->Context;
    if (ost.BitstreamFilters.empty())
    {
        const int result = av_interleaved_write_frame(output, packet);
        if (result < 0)
            throw FFmpegException(FormatErrorText("av_interleaved_write_frame()", result));
        return;
    }
    // Through each filter in turn; a filter may hold packets back or split them.
    std::vector<AVPacket*> pending{av_packet_clone(packet)};
    av_packet_unref(packet);
    for (size_t f = 0; f < ost.BitstreamFilters.size(); ++f)
    {
        AVBSFContext* filter = ost.BitstreamFilters[f];
        std::vector<AVPacket*> out;
        for (AVPacket* in : pending)
        {
            // The packet is freed right after sending. A filter can answer with no packets
            // (EAGAIN) or with several.
            int result = av_bsf_send_packet(filter, in);
            av_packet_free(&in);
            while (result >= 0)
            {
                AVPacket* filtered = av_packet_alloc();
                result = av_bsf_receive_packet(filter, filtered);
                if (result < 0)
                    av_packet_free(&filtered);
                else
                    out.push_back(filtered);
            }
            // Other errors end the task with ExitOnError. Otherwise they are logged, and the
            // packets already produced still go on to the next filter.
            if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF)
            {
                const std::string text = FormatErrorText(
                    FormatText("%s failed for stream %d, codec %s", filter->filter->name, ost.Index,
                               ost.Copy ? "copy" : (ost.Encoder ? ost.Encoder->codec->name : "copy")),
                    result);
                if (m_options.ExitOnError)
                {
                    for (AVPacket* p : out)
                        av_packet_free(&p);
                    throw FFmpegException(text);
                }
                Logger().Log(this, llError, text);
            }
        }
        // This filter's output is the next filter's input. After the last filter it is what gets
        // written.
        pending = std::move(out);
    }
    // Each packet is freed once written. A failed write frees all the unwritten ones before
    // throwing.
    for (size_t i = 0; i < pending.size(); ++i)
    {
        pending[i]->stream_index = ost.Index;
        const int result = av_interleaved_write_frame(output, pending[i]);
        av_packet_free(&pending[i]);
        if (result < 0)
        {
            for (size_t j = i + 1; j < pending.size(); ++j)
                av_packet_free(&pending[j]);
            throw FFmpegException(FormatErrorText("av_interleaved_write_frame()", result));
        }
    }
}

void TFFmpeg::WriteVStats(TOutputStream& ost, const AVPacket* packet)
{
    // The file is opened on first use. Without a name, it is named after the local time as hours,
    // minutes and seconds.
    if (!m_vstats)
    {
        std::string name = m_options.VStatsFileName;
        if (name.empty())
        {
            const time_t now = time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            name = FormatText("vstats_%02d%02d%02d.log", local.tm_hour, local.tm_min, local.tm_sec);
        }
        m_vstats = std::fopen(name.c_str(), "w");
        if (!m_vstats)
            throw FFmpegException("fopen fail: " + name);
    }
    const AVRational tb = ost.Encoder->time_base;
    // The frame number is shown from 1, and the quality is turned from lambda into a quantizer by
    // dividing by FF_QP2LAMBDA.
    std::fprintf(m_vstats, "frame= %5d q= %2.1f ", static_cast<int>(ost.EncoderFrameNumber + 1),
                 ost.LastQuality / FF_QP2LAMBDA);
    if (ost.Encoder->flags & AV_CODEC_FLAG_PSNR)
        std::fprintf(m_vstats, "PSNR= %6.2f ", LastLumaPsnr(ost.PictureErrors, ost.Encoder));
    std::fprintf(m_vstats, "f_size= %6d ", packet->size);
    // The time is floored at 0.01 s so the average below never divides by zero.
    const double time = std::max(static_cast<double>(ost.EncoderSyncOpts) * av_q2d(tb), 0.01);
    // This packet's bits over one time-base tick. For example, 5000 bytes at 1/25 gives
    // 5000*8*25/1000 = 1000 kbit/s.
    const double bitrate = packet->size * 8 / av_q2d(tb) / 1000.0;
    // All video bytes so far over the stream time. ReceivePackets calls this under the output
    // lock, so the total is consistent.
    const double average = static_cast<double>(m_videoBytes) * 8 / time / 1000.0;
    std::fprintf(m_vstats, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
                 static_cast<double>(m_videoBytes) / 1024, time, bitrate, average);
    std::fprintf(m_vstats, "type= %c\n", ost.LastPictType);
}

void TFFmpeg::DoSubtitleOut(TOutputStream& ost, TInputStream& ist, AVSubtitle& subtitle)
{
    // Subtitles without a pts throw under ExitOnError. Otherwise they are logged and skipped.
    if (subtitle.pts == AV_NOPTS_VALUE)
    {
        if (m_options.ExitOnError)
            throw FFmpegException("Subtitle packets must have a pts");
        Logger().Log(this, llError, "Subtitle packets must have a pts");
        return;
    }
    // Each encoded subtitle must fit in this 1 MiB buffer.
    static constexpr int kBufferSize = 1 << 20;
    std::vector<uint8_t> buffer(kBufferSize);
    // The pts is in AV_TIME_BASE units, relative to the task's start.
    const int64_t pts = subtitle.pts - m_options.StartTime;
    const bool dvb = ost.Encoder->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
    // The end time is kept for the second DVB pass. The caller's subtitle comes back with
    // num_rects set to zero after that pass.
    const uint32_t endTime = subtitle.end_display_time;
    for (int pass = 0; pass < (dvb ? 2 : 1); ++pass)
    {
        // DVB subtitles are shown and then cleared with an empty picture at their end time.
        if (pass == 1)
            subtitle.num_rects = 0;
        // A negative size (including a buffer too small) ends the task.
        const int size = avcodec_encode_subtitle(ost.Encoder, buffer.data(), kBufferSize, &subtitle);
        if (size < 0)
            throw FFmpegException("Subtitle encoding failed");
        TPacketPtr packet(av_packet_alloc());
        if (av_new_packet(packet.get(), size) < 0)
            throw FFmpegException("Subtitle encoding failed");
        std::memcpy(packet->data, buffer.data(), static_cast<size_t>(size));
        packet->pts = av_rescale_q(pts, AV_TIME_BASE_Q, ost.Stream->time_base);
        // DVB packets are shifted by the display times in milliseconds. For example, pts 10 s and
        // end 3000 ms put the clearing packet at 13 s.
        if (dvb)
            packet->pts += av_rescale_q(pass == 0 ? subtitle.start_display_time : endTime, AVRational{1, 1000},
                                        ost.Stream->time_base);
        packet->dts = packet->pts;
        // LastTimeUs only moves forward, and is in microseconds relative to the start.
        ost.LastTimeUs = std::max(ost.LastTimeUs, pts);
        ++ost.FrameNumber;
        // The muxer is shared with the other streams' workers, so writes hold the output lock.
        std::lock_guard lock(m_outputLock);
        WritePacket(ost, packet.get());
    }
    (void)ist;
}

