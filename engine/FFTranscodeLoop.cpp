// The run of a task: the packet loop, decoding, conversion, encoding, writing and the progress
// reports.
#include "FFmpeg.h"

#include "FFErrors.h"
#include "FFFilterLibrary.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpegException.h"
#include "FFTranscodeSupport.h"
#include "MainThread.h"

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
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace
{
// Index into TTaskOptions::MaxFrames: video, audio and data get slots 0 to 2, and every other
// kind, subtitles included, shares slot 3.
int MaxFramesIndex(AVMediaType kind)
{
    switch (kind)
    {
    case AVMEDIA_TYPE_VIDEO: return 0;
    case AVMEDIA_TYPE_AUDIO: return 1;
    case AVMEDIA_TYPE_DATA: return 2;
    default: return 3;
    }
}

// "vol": 256 leaves the samples unchanged. 16-bit samples follow the old integer formula.
void ApplyVolume(AVFrame* frame, int volume)
{
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    // A planar frame has one plane per channel with nb_samples values each. A packed frame has one
    // plane holding samples times channels values, e.g. 1024 stereo samples give 2048 values.
    const int planes = planar ? frame->ch_layout.nb_channels : 1;
    const int count = frame->nb_samples * (planar ? 1 : frame->ch_layout.nb_channels);
    const double factor = volume / 256.0;
    for (int p = 0; p < planes; ++p)
    {
        uint8_t* data = frame->extended_data[p];
        // Planar and packed variants share a case through the packed format. Any other format,
        // such as 64-bit integers, is left unchanged.
        switch (av_get_packed_sample_fmt(format))
        {
        case AV_SAMPLE_FMT_S16:
            // (s * volume + 128) >> 8 rounds to nearest, e.g. 1000 at volume 512 gives 2000. The
            // result is then clamped to the 16-bit range.
            for (int i = 0; i < count; ++i)
            {
                auto* s = reinterpret_cast<int16_t*>(data) + i;
                *s = static_cast<int16_t>(std::clamp((*s * volume + 128) >> 8, -32768, 32767));
            }
            break;
        case AV_SAMPLE_FMT_S32:
            for (int i = 0; i < count; ++i)
            {
                // The sample is widened to 64 bits before the multiply so a loud sample cannot
                // overflow before the clamp.
                auto* s = reinterpret_cast<int32_t*>(data) + i;
                *s = static_cast<int32_t>(std::clamp<int64_t>((int64_t{*s} * volume) >> 8, INT32_MIN, INT32_MAX));
            }
            break;
        case AV_SAMPLE_FMT_FLT:
            for (int i = 0; i < count; ++i)
                reinterpret_cast<float*>(data)[i] *= static_cast<float>(factor);
            break;
        case AV_SAMPLE_FMT_DBL:
            for (int i = 0; i < count; ++i)
                reinterpret_cast<double*>(data)[i] *= factor;
            break;
        case AV_SAMPLE_FMT_U8:
            // Unsigned 8-bit samples are centred on 128: they are shifted to signed, scaled and
            // shifted back, so silence (128) stays 128.
            for (int i = 0; i < count; ++i)
                data[i] = static_cast<uint8_t>(std::clamp((((data[i] - 128) * volume + 128) >> 8) + 128, 0, 255));
            break;
        default:
            break;
        }
    }
}
} // namespace

void TFFmpeg::Transcode()
{
    // The run is set up, and the hooks and encoder workers started, before the clock starts, so
    // fps and progress timing leave set-up out.
    PrepareRun();
    m_hooks.BeginRun(m_options.BitsPixel, m_options.Deinterlace);
    StartWorkers();
    m_timerStart = av_gettime();
    m_lastReport = m_timerStart;
    // Clears the "try again" marks left by an earlier run, which would otherwise make ChooseInput
    // skip those inputs.
    for (auto& input : m_inputs)
        input->NoPacketNow = false;
    // Blocking reads abort on a stop request and after IOTimeout. On the main thread a stop
    // request reaches them through the I/O timer (RequestStop zeroes it).
    std::optional<TInterruptScope> stopScope;
    stopScope.emplace(MainThread().IsMainThread() ? &TFFmpeg::TimeoutCheck : &TFFmpeg::StopCheck, this);

    TPacketPtr packet(av_packet_alloc());
    if (!packet)
        throw FFmpegException("Out of memory");
    m_currentInput = 0;
    const TTaskOptions& o = m_options;
    // Each pass picks one input, reads one packet, corrects its time stamps and hands it on. The
    // loop ends on a stop request, when no input is left, on a frame or time limit, or on "fs".
    while (!m_stopRequested)
    {
        const int fileIndex = ChooseInput();
        // ChooseInput returns -1 when no input can be read now and -2 when a limit has ended the
        // output. Only a -1 from a task that is not joined, with an input that said "try again",
        // sleeps 10 ms and retries. Every other case ends the loop.
        if (fileIndex < 0)
        {
            const bool waiting = std::any_of(m_inputs.begin(), m_inputs.end(), [](const auto& in) { return in->NoPacketNow; });
            if (fileIndex == -1 && waiting && !m_joined)
            {
                for (auto& input : m_inputs)
                    input->NoPacketNow = false;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            break;
        }
        if (o.LimitFileSize > 0)
        {
            // What is queued would be written anyway: the size counts it, so "fs" cuts where
            // the one-thread loop cuts.
            WaitWorkers();
            if (OutputSize() >= o.LimitFileSize)
                break;
        }
        TInputFile& input = *m_inputs[static_cast<size_t>(fileIndex)];
        const int result = ReadPacket(input, packet.get());
        // Only this input is marked, and ChooseInput skips it until a packet arrives from any
        // input, which clears all the marks.
        if (result == AVERROR(EAGAIN))
        {
            input.NoPacketNow = true;
            continue;
        }
        if (result < 0)
        {
            // A finished input of a normal task is no longer chosen, and the others go on. With
            // "shortest", the first input to end stops the whole run.
            input.Eof = true;
            if (m_joined)
            {
                if (!SwitchJoinedInput(fileIndex))
                    break;
                continue;
            }
            if (o.Shortest)
                break;
            continue;
        }
        for (auto& in : m_inputs)
            in->NoPacketNow = false;
        // Streams that appeared after set-up have no entry in the input-stream table, so their
        // packets are dropped.
        if (packet->stream_index >= input.StreamCount)
        {
            av_packet_unref(packet.get());
            continue;
        }
        TInputStream& ist = m_inputStreams[static_cast<size_t>(input.FirstStream + packet->stream_index)];
        if (o.DoDump)
            av_pkt_dump_log2(nullptr, AV_LOG_INFO, packet.get(), o.DoHexDump, ist.Stream);
        if (ist.Discard)
        {
            av_packet_unref(packet.get());
            continue;
        }
        const AVRational tb = ist.Stream->time_base;
        // TsOffset is in µs and is rescaled to the stream's time base, e.g. 1 s at 1/90000 adds
        // 90000 ticks.
        if (input.TsOffset != 0)
        {
            const int64_t offset = av_rescale_q(input.TsOffset, AV_TIME_BASE_Q, tb);
            if (packet->dts != AV_NOPTS_VALUE)
                packet->dts += offset;
            if (packet->pts != AV_NOPTS_VALUE)
                packet->pts += offset;
        }
        // The scale is applied after the offset, so the offset is scaled too.
        const double scale = input.TsScale[static_cast<size_t>(packet->stream_index)];
        if (scale != 1.0)
        {
            if (packet->dts != AV_NOPTS_VALUE)
                packet->dts = std::llround(static_cast<double>(packet->dts) * scale);
            if (packet->pts != AV_NOPTS_VALUE)
                packet->pts = std::llround(static_cast<double>(packet->pts) * scale);
        }
        // Only for formats that declare time stamp discontinuities and without "copyts", and only
        // once the stream has an expected next time.
        if (packet->dts != AV_NOPTS_VALUE && ist.NextPts != AV_NOPTS_VALUE &&
            (input.Context->iformat->flags & AVFMT_TS_DISCONT) && !o.CopyTs)
        {
            const int64_t dts = av_rescale_q(packet->dts, tb, AV_TIME_BASE_Q);
            const int64_t delta = dts - ist.NextPts;
            // A jump larger than the threshold in either direction, or a step back before the
            // current frame, is absorbed into the file's offset so later packets continue
            // smoothly. E.g. NextPts 5 s with dts 105 s gives delta 100 s, so the offset drops by
            // 100 s and this packet moves back to 5 s.
            if (std::llabs(delta) > static_cast<int64_t>(o.DtsDeltaThreshold * AV_TIME_BASE) || dts + 1 < ist.Pts)
            {
                input.TsOffset -= delta;
                if (o.Verbosity > 2)
                    Logger().LogFmt(this, llVerbose, "timestamp discontinuity %lld, new offset= %lld",
                                    static_cast<long long>(delta), static_cast<long long>(input.TsOffset));
                const int64_t shift = av_rescale_q(delta, AV_TIME_BASE_Q, tb);
                packet->dts -= shift;
                if (packet->pts != AV_NOPTS_VALUE)
                    packet->pts -= shift;
            }
        }
        // The recording time counts from "ss". Past it, the stream is marked so ChooseInput stops
        // choosing its input, and the packet is dropped.
        if (o.RecordingTime != AV_NOPTS_VALUE)
        {
            const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (ts != AV_NOPTS_VALUE && av_compare_ts(ts, tb, o.RecordingTime + o.StartTime, AV_TIME_BASE_Q) >= 0)
            {
                ist.PastRecordingTime = true;
                av_packet_unref(packet.get());
                continue;
            }
        }
        // A decode error stops the run only with "xerror". Otherwise it is logged and the loop
        // goes on.
        if (OutputPacket(ist, packet.get()) < 0)
        {
            const std::string text = FormatText("Error while decoding stream #%d.%d (%s)", ist.FileIndex, ist.StreamIndex,
                                                KindName(ist.Stream->codecpar->codec_type));
            if (o.ExitOnError)
                throw FFmpegException(text);
            if (o.Verbosity >= 0)
                Logger().Log(this, llVerbose, text);
        }
        av_packet_unref(packet.get());
        if (m_joined)
            FillJoinedGaps();
        const int64_t now = av_gettime();
        // Progress is reported at most once per interval, and only between packets.
        if (now - m_lastReport > m_progressIntervalUs)
        {
            Report(false, fileIndex);
            m_lastReport = now;
        }
    }
    // From here on nothing may be aborted by the stop request: the output is finalised.
    stopScope.reset();
    // After a stop the encoders get only a short drain; otherwise every decoder and encoder is
    // drained in full.
    if (m_stopRequested)
        FinishStoppedOutputs();
    else
        FlushInputs();
    // Queued jobs still write packets, so the workers must finish and stop before any trailer is
    // written.
    WaitWorkers();
    StopWorkers();
    for (auto& output : m_outputs)
    {
        // Joined entries after the first share entry 0's context, so each container gets one
        // trailer. An output whose header was never written gets none.
        if (output->SharedContext || !output->HeaderWritten)
            continue;
        const int result = av_write_trailer(output->Context);
        if (result < 0)
            throw FFmpegException(FormatErrorText(output->FileName, result));
    }
    Report(true, -1);
    m_finished = !m_stopRequested;
}

int TFFmpeg::ChooseInput()
{
    const TTaskOptions& o = m_options;
    // A joined task reads its inputs strictly one after another, starting from m_currentInput.
    if (m_joined)
    {
        // Past the recording time the later inputs are too (their time stamps continue).
        bool allPast = true;
        for (TOutputStream* ost : CurrentEntryStreams())
        {
            // One stream reaching its frame limit ends the whole run.
            if (ost->FrameNumber >= o.MaxFrames[static_cast<size_t>(MaxFramesIndex(ost->Kind))])
                return -2;
            // Filler streams have no source and are left out. An entry made only of fillers
            // therefore also counts as past and gives -2.
            if (!IsFiller(*ost))
                allPast = allPast && m_inputStreams[static_cast<size_t>(ost->SourceIndex)].PastRecordingTime;
        }
        if (allPast)
            return -2;
        // The current input at EOF gives -1, which ends a joined loop because the EOF read already
        // switched inputs.
        return m_inputs[static_cast<size_t>(m_currentInput)]->Eof ? -1 : m_currentInput;
    }
    int chosen = -1;
    int64_t best = std::numeric_limits<int64_t>::max();
    for (TOutputStream* ost : m_outputStreams)
    {
        if (ost->FrameNumber >= o.MaxFrames[static_cast<size_t>(MaxFramesIndex(ost->Kind))])
            return -2;
        const TInputStream& ist = m_inputStreams[static_cast<size_t>(ost->SourceIndex)];
        const TInputFile& input = *m_inputs[static_cast<size_t>(ist.FileIndex)];
        if (ist.PastRecordingTime || input.Eof || input.NoPacketNow)
            continue;
        // Otherwise the input whose stream lags most is read: by output time, or with "isync" by
        // input time. E.g. audio at 3.00 s and video at 2.96 s means the video's input is read
        // next.
        const int64_t key = o.InputSync ? ist.Pts : ost->LastTimeUs;
        if (key < best)
        {
            best = key;
            chosen = ist.FileIndex;
        }
    }
    // -1 when every stream's input is finished, past its time or waiting.
    return chosen;
}

std::vector<TOutputStream*> TFFmpeg::CurrentEntryStreams()
{
    std::vector<TOutputStream*> streams;
    // A joined task uses the entry of the current input. The clamp keeps an input index beyond the
    // last output on the last entry.
    if (!m_joined)
        return m_outputStreams;
    const size_t entry = static_cast<size_t>(std::clamp(m_currentInput, 0, OutputCount() - 1));
    for (auto& ost : m_outputs[entry]->Streams)
        streams.push_back(ost.get());
    return streams;
}

// End of input `fileIndex` of a joined task. The shared encoders stay open across the boundary
// (5.1 encoders cannot be restarted without a new stream header); only the decoders are drained.
bool TFFmpeg::SwitchJoinedInput(int fileIndex)
{
    // Each decoder is drained and reset so it can take the next input's packets. Flushed keeps
    // FlushInputs from draining it again.
    for (TInputStream& ist : m_inputStreams)
        if (ist.FileIndex == fileIndex && ist.DecodingNeeded && !ist.Flushed)
        {
            DrainDecoder(ist);
            avcodec_flush_buffers(ist.Decoder);
            ist.Flushed = true;
        }
    const int64_t endTime = FinishJoinedPart(fileIndex);
    // The next entry takes over the encoders' figures as they stand after this part.
    WaitWorkers();
    // Each later entry takes the figures of the one before it, so the values pass along the chain.
    // This relies on every entry listing its streams in the same order.
    for (size_t k = static_cast<size_t>(fileIndex) + 1; k < m_outputs.size(); ++k)
        for (size_t s = 0; s < m_outputs[k]->Streams.size(); ++s)
        {
            const TOutputStream& previous = *m_outputs[k - 1]->Streams[s];
            TOutputStream& next = *m_outputs[k]->Streams[s];
            next.SyncOpts = previous.SyncOpts;
            next.FrameNumber = previous.FrameNumber;
            next.LastTimeUs = previous.LastTimeUs;
            next.LastQuality = previous.LastQuality;
            next.PictureErrors = previous.PictureErrors;
            // Stream copy starts again at a key frame in the next part.
            next.SeenKeyFrame = false;
        }
    // After the last input the loop ends.
    if (fileIndex + 1 >= InputCount())
        return false;
    // The next input's time stamps are shifted by this part's end time so the output's times
    // continue across the boundary.
    m_inputs[static_cast<size_t>(fileIndex) + 1]->TsOffset += endTime;
    m_currentInput = fileIndex + 1;
    return true;
}

int TFFmpeg::OutputPacket(TInputStream& ist, const AVPacket* packet)
{
    const AVRational tb = ist.Stream->time_base;
    // A null packet means end of stream. With dts 3600 at 1/90000, Pts becomes 40000 µs and, with
    // a duration of 3600, NextPts becomes 80000 µs.
    if (packet && packet->dts != AV_NOPTS_VALUE)
    {
        ist.Pts = av_rescale_q(packet->dts, tb, AV_TIME_BASE_Q);
        ist.NextPts = ist.Pts + (packet->duration > 0 ? av_rescale_q(packet->duration, tb, AV_TIME_BASE_Q) : 0);
    }
    if (!ist.DecodingNeeded)
    {
        if (packet)
        {
            // The table index comes from pointer arithmetic, which needs ist to be an element of
            // m_inputStreams.
            const int index = static_cast<int>(&ist - m_inputStreams.data());
            for (TOutputStream* ost : m_outputStreams)
                if (ost->SourceIndex == index && ost->Copy)
                    CopyPacket(*ost, ist, packet);
        }
        return 0;
    }
    if (!packet)
    {
        DrainDecoder(ist);
        return 0;
    }
    if (ist.Stream->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
    {
        AVSubtitle subtitle{};
        int got = 0;
        const int result = avcodec_decode_subtitle2(ist.Decoder, &subtitle, &got, const_cast<AVPacket*>(packet));
        if (result < 0)
            return result;
        if (got)
        {
            const int index = static_cast<int>(&ist - m_inputStreams.data());
            for (TOutputStream* ost : m_outputStreams)
                if (ost->SourceIndex == index && ost->EncodingNeeded)
                    DoSubtitleOut(*ost, ist, subtitle);
            avsubtitle_free(&subtitle);
        }
        return 0;
    }
    // EAGAIN and EOF on sending are not failures: any frames the decoder holds are still taken out
    // below.
    int result = avcodec_send_packet(ist.Decoder, packet);
    if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF)
        return result;
    TFramePtr frame(av_frame_alloc());
    int frames = 0;
    while ((result = avcodec_receive_frame(ist.Decoder, frame.get())) >= 0)
    {
        // The second frame from one packet is logged once per stream at verbosity 1, and for every
        // such packet above that.
        if (++frames == 2 && m_options.Verbosity > 0 && (!ist.MultipleFramesLogged || m_options.Verbosity > 1) &&
            ist.Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        {
            Logger().LogFmt(this, llError, "Multiple frames in a packet from stream %d", ist.StreamIndex);
            ist.MultipleFramesLogged = true;
        }
        HandleFrame(ist, frame.get());
        av_frame_unref(frame.get());
    }
    // EAGAIN and EOF only mean the decoder has nothing more for now; any other code is passed to
    // the caller.
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF ? 0 : result;
}

void TFFmpeg::DrainDecoder(TInputStream& ist)
{
    // Subtitles are decoded one packet at a time and have nothing to drain.
    if (!ist.Decoder || ist.Stream->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
        return;
    // The null packet puts the decoder in drain mode. It must be flushed before it takes packets
    // again, as SwitchJoinedInput does.
    avcodec_send_packet(ist.Decoder, nullptr);
    TFramePtr frame(av_frame_alloc());
    while (avcodec_receive_frame(ist.Decoder, frame.get()) >= 0)
    {
        HandleFrame(ist, frame.get());
        av_frame_unref(frame.get());
    }
    // The null frame ends the graph's input, so it hands out the pictures it still holds.
    if (ist.FilterGraph && FilterApi().av_buffersrc_add_frame_flags(ist.FilterSource, nullptr, 0) >= 0)
        DeliverFilteredFrames(ist);
}

// Hands on every picture the graph has ready, its time stamp back in µs.
void TFFmpeg::DeliverFilteredFrames(TInputStream& ist)
{
    const TFFFilterApi& api = FilterApi();
    TFramePtr filtered(av_frame_alloc());
    while (api.av_buffersink_get_frame(ist.FilterSink, filtered.get()) >= 0)
    {
        if (filtered->pts != AV_NOPTS_VALUE)
            filtered->pts = av_rescale_q(filtered->pts, api.av_buffersink_get_time_base(ist.FilterSink), AV_TIME_BASE_Q);
        DeliverFrame(ist, filtered.get());
        av_frame_unref(filtered.get());
    }
}

void TFFmpeg::HandleFrame(TInputStream& ist, AVFrame* frame)
{
    const AVRational tb = ist.Stream->time_base;
    const AVMediaType kind = ist.Stream->codecpar->codec_type;
    // The best-effort time is used when known. Otherwise the predicted NextPts is used, except for
    // the first frame, which keeps the time taken from its packet.
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        ist.Pts = av_rescale_q(frame->best_effort_timestamp, tb, AV_TIME_BASE_Q);
    else if (ist.NextPts != AV_NOPTS_VALUE && !ist.IsStart)
        ist.Pts = ist.NextPts;
    ist.IsStart = false;
    // Audio's next time follows from the sample count, e.g. 1024 samples at 48000 Hz advance it by
    // 21333 µs.
    if (kind == AVMEDIA_TYPE_AUDIO && frame->sample_rate > 0)
        ist.NextPts = ist.Pts + av_rescale(frame->nb_samples, AV_TIME_BASE, frame->sample_rate);
    else if (kind == AVMEDIA_TYPE_VIDEO)
    {
        // A picture lasts its packet duration, or else one frame at the average or real frame
        // rate, e.g. 25/1 gives 40000 µs.
        const AVRational rate = ist.Stream->avg_frame_rate.num ? ist.Stream->avg_frame_rate : ist.Stream->r_frame_rate;
        const int64_t duration = frame->pkt_duration > 0 ? av_rescale_q(frame->pkt_duration, tb, AV_TIME_BASE_Q)
                                 : rate.num && rate.den ? av_rescale(AV_TIME_BASE, rate.den, rate.num)
                                                        : 0;
        ist.NextPts = ist.Pts + duration;
    }
    if (kind == AVMEDIA_TYPE_AUDIO)
        m_hooks.AudioFrame(frame, ist.Pts);
    else if (kind == AVMEDIA_TYPE_VIDEO)
        frame = m_hooks.InputPicture(frame, ++ist.PictureCount, ist.Pts);
    // Volume is applied after the audio hook, and only if the frame could be made writable;
    // otherwise the samples stay unchanged.
    if (kind == AVMEDIA_TYPE_AUDIO && m_options.AudioVolume != 256 && av_frame_make_writable(frame) >= 0)
        ApplyVolume(frame, m_options.AudioVolume);

    // "re" sleeps in steps of 1 to 10 ms until the wall clock since the stream's start is within 1
    // ms of the frame's time. A stop request ends the wait.
    if (m_options.RateEmulation)
        while (!m_stopRequested && ist.Pts - (av_gettime() - ist.RateEmuStart) > 1000)
            std::this_thread::sleep_for(std::chrono::milliseconds(
                std::clamp<int64_t>((ist.Pts - (av_gettime() - ist.RateEmuStart)) / 1000, 1, 10)));

    frame->pts = ist.Pts; // from here on frames carry µs
    if (kind == AVMEDIA_TYPE_VIDEO && ist.FilterGraph)
    {
        // KEEP_REF leaves the caller's reference in place; the caller unreferences the frame after
        // this returns.
        if (FilterApi().av_buffersrc_add_frame_flags(ist.FilterSource, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
            throw FFmpegException("Error opening filters!");
        DeliverFilteredFrames(ist);
        return;
    }
    DeliverFrame(ist, frame);
}

void TFFmpeg::DeliverFrame(TInputStream& ist, AVFrame* frame)
{
    // Frames before "ss" are decoded but dropped here. A frame without a time always passes.
    if (frame->pts != AV_NOPTS_VALUE && frame->pts < m_options.StartTime)
        return;
    const int index = static_cast<int>(&ist - m_inputStreams.data());
    for (TOutputStream* ost : m_outputStreams)
    {
        if (ost->SourceIndex != index || !ost->EncodingNeeded)
            continue;
        if (ost->Kind == AVMEDIA_TYPE_AUDIO)
            DoAudioOut(*ost, ist, frame);
        else if (ost->Kind == AVMEDIA_TYPE_VIDEO)
            DoVideoOut(*ost, ist, frame);
    }
}

void TFFmpeg::FlushInputs()
{
    for (TInputStream& ist : m_inputStreams)
        if (ist.DecodingNeeded && !ist.Flushed)
        {
            DrainDecoder(ist);
            ist.Flushed = true;
        }
    // Each encoder once: for a joined task through the records of the current entry, which carry
    // the time stamps reached (the last one, unless a limit ended the run early).
    const size_t first = m_joined ? static_cast<size_t>(std::clamp(m_currentInput, 0, OutputCount() - 1)) : 0;
    const size_t end = m_joined ? first + 1 : m_outputs.size();
    for (size_t f = first; f < end; ++f)
        for (auto& ost : m_outputs[f]->Streams)
            if (ost->EncodingNeeded || (m_joined && !ost->Copy))
                DrainEncoder(*ost);
}

// A stop keeps what the encoders can still hand out within a moment and drops the rest: draining
// a slow encoder's queue (look-ahead, frame threads) would hold the stop for seconds, and the
// rest of the input is not wanted anyway. The output stays valid; it just ends a little earlier.
void TFFmpeg::FinishStoppedOutputs()
{
    constexpr int64_t kStopDrainUs = 300000;
    // The few pictures already queued are encoded first, outside the moment the encoders get.
    WaitWorkers();
    // The 300 ms deadline is shared by all encoders, and it is taken only after the queued
    // pictures are done.
    const int64_t deadline = av_gettime() + kStopDrainUs;
    for (TOutputStream* ost : CurrentEntryStreams())
        if (!ost->Copy && ost->Encoder && avcodec_is_open(ost->Encoder) && ost->Kind != AVMEDIA_TYPE_SUBTITLE)
            ToEncoder(*ost, [this, ost, deadline, frameNumber = ost->FrameNumber, syncOpts = ost->SyncOpts] {
                ost->EncoderFrameNumber = frameNumber;
                ost->EncoderSyncOpts = syncOpts;
                if (avcodec_send_frame(ost->Encoder, nullptr) >= 0)
                    ReceivePackets(*ost, deadline);
            });
}

int64_t TFFmpeg::OutputSize() const
{
    if (m_outputs.empty())
        return 0;
    // The lock is needed because encoder workers write to the output while it is measured. Only
    // the first output is counted, and an output without a file counts as 0.
    std::lock_guard lock(m_outputLock);
    AVIOContext* pb = m_outputs.front()->Context->pb;
    if (!pb || (m_outputs.front()->Context->oformat->flags & AVFMT_NOFILE))
        return 0;
    const int64_t size = avio_size(pb);
    // The write position can lie beyond the known size, so the larger of the two is taken. When
    // the size is unknown, the position is used alone.
    return size >= 0 ? std::max(size, avio_tell(pb)) : avio_tell(pb);
}

void TFFmpeg::Report(bool last, int fileIndex)
{
    const TTaskOptions& o = m_options;
    // A joined task reports only the current entry.
    const std::vector<TOutputStream*> streams = CurrentEntryStreams();
    const TOutputStream* video = nullptr;
    for (const TOutputStream* ost : streams)
        if (ost->Kind == AVMEDIA_TYPE_VIDEO)
        {
            video = ost;
            break;
        }
    TTaskProgress progress;
    progress.FileIndex = fileIndex;
    progress.TotalDuration = o.TotalDuration;
    progress.Size = OutputSize();
    const double elapsed = static_cast<double>(av_gettime() - m_timerStart) / AV_TIME_BASE;
    std::string line;
    std::unique_lock lock(m_outputLock); // the quality figures the encoders' workers update
    if (video)
    {
        // No report is made before the first picture, unless this is the last one.
        if (video->FrameNumber == 0 && !last)
            return;
        progress.Frame = static_cast<int32_t>(video->FrameNumber);
        // fps is shown only after the first second, so an early ratio doesn't spike.
        progress.Fps = elapsed > 1 ? static_cast<int32_t>(std::lround(static_cast<double>(video->FrameNumber) / elapsed)) : 0;
        // The quality is stored as a lambda and shown as a quantizer. A copied stream, or one with
        // unknown quality, shows -1.
        progress.Quality = video->Copy || video->LastQuality < 0 ? -1.0f : video->LastQuality / FF_QP2LAMBDA;
        line = FormatText("frame=%5d fps=%3d q=%3.1f ", progress.Frame, progress.Fps, progress.Quality);
        if (last)
            line += "L";
        line += QualityReportText(*video, last);
    }
    for (const TOutputStream* ost : streams)
        if (ost->Kind == AVMEDIA_TYPE_VIDEO && ost != video)
            line += FormatText("q=%2.1f ", ost->Copy || ost->LastQuality < 0 ? -1.0 : ost->LastQuality / FF_QP2LAMBDA);
    lock.unlock();
    double time = std::numeric_limits<double>::max();
    for (const TOutputStream* ost : streams)
        time = std::min(time, static_cast<double>(ost->LastTimeUs) / AV_TIME_BASE);
    // The time is that of the slowest stream, floored at 0.01 s so the bitrate never divides by
    // zero. E.g. 1048576 bytes at 10 s give about 838.9 kbit/s.
    time = std::max(time == std::numeric_limits<double>::max() ? 0.0 : time, 0.01);
    progress.TimeUs = std::llround(time * AV_TIME_BASE);
    progress.BitRate = static_cast<float>(static_cast<double>(progress.Size) * 8 / time / 1000);
    line += FormatText("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", static_cast<double>(progress.Size) / 1024, time,
                       static_cast<double>(progress.BitRate));
    if (m_dupFrames || m_dropFrames)
        line += FormatText(" dup=%d drop=%d", static_cast<int>(m_dupFrames), static_cast<int>(m_dropFrames));

    // A task that ran to its end has converted all of its input, whatever its last frame's time
    // falls short of the container's duration: its last report says so.
    if (last && !m_stopRequested && o.TotalDuration > progress.TimeUs)
        progress.TimeUs = o.TotalDuration;
    // The line goes out when a callback is set, at verbosity above 0, or for the last report.
    if (m_onProgress || o.Verbosity > 0 || last)
    {
        // With a callback, the text line is still logged when dup or drop counts have changed.
        if (m_dupDropChanged && m_onProgress)
            Logger().Log(this, llVerbose, line);
        m_dupDropChanged = false;
        if (m_onProgress)
            m_onProgress(*this, progress);
        else if (o.Verbosity >= 0)
            Logger().Log(this, llVerbose, line);
    }
    if (last && o.Verbosity >= 0)
    {
        // Overhead is the container's share above the payload, e.g. 1050 kB written for 1000 kB of
        // payload gives 5%.
        const double payload = static_cast<double>(m_videoBytes + m_audioBytes + m_extraBytes);
        Logger().LogFmt(this, llVerbose, "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
                        static_cast<double>(m_videoBytes) / 1024, static_cast<double>(m_audioBytes) / 1024,
                        static_cast<double>(m_extraBytes) / 1024,
                        payload > 0 ? (static_cast<double>(progress.Size) - payload) * 100 / payload : 0.0);
    }
}
