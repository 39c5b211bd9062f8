// The parts of a joined task that lack pictures or sound: black pictures and silence for their
// length, kept in pace with the part while it is read. At every seam the sound is padded to where
// the part ends, so that the next part's pictures and sound start together.
#include "FFmpeg.h"

#include "FFPictureFit.h"
#include "FFmpegException.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <climits>

namespace
{
// Silence goes into the FIFO in pieces of this many samples.
constexpr int kSilenceChunk = 4096;

bool IsMedia(const TOutputStream& ost)
{
    return ost.Kind == AVMEDIA_TYPE_VIDEO || ost.Kind == AVMEDIA_TYPE_AUDIO;
}
} // namespace

// Where the stream has got to on the output's time line: the end of its last picture, or of its
// last sample (those still waiting for a whole encoder frame included).
int64_t TFFmpeg::StreamEndUs(const TOutputStream& ost) const
{
    const AVCodecContext* enc = ost.Encoder;
    if (ost.Copy || !enc)
        return ost.LastTimeUs;
    if (ost.Kind == AVMEDIA_TYPE_AUDIO && enc->sample_rate > 0)
        return av_rescale(ost.SyncOpts + (ost.Fifo ? av_audio_fifo_size(ost.Fifo) : 0), AV_TIME_BASE,
                          enc->sample_rate);
    if (ost.Kind == AVMEDIA_TYPE_VIDEO)
        return av_rescale_q(ost.SyncOpts, enc->time_base, AV_TIME_BASE_Q);
    return ost.LastTimeUs;
}

// After each packet of the current part: its filled streams catch up with its own ones. Filling
// as the part goes (not all at its end) keeps the output's pictures and sound interleaved.
void TFFmpeg::FillJoinedGaps()
{
    const auto& streams = m_outputs[static_cast<size_t>(m_currentInput)]->Streams;
    int64_t reached = INT64_MAX;
    bool anyFiller = false;
    for (const auto& ost : streams)
    {
        if (IsFiller(*ost))
            anyFiller = true;
        else if (IsMedia(*ost))
            reached = std::min(reached, StreamEndUs(*ost));
    }
    if (!anyFiller || reached == INT64_MAX)
        return;
    for (const auto& ost : streams)
        if (IsFiller(*ost))
            FillUpTo(*ost, reached);
}

// The end of part `entry`: the filled streams and the sound reach the part's end, the latest
// of its streams. Pictures are not stretched to it: the next part's first picture follows at
// its time anyway. Returns that end, µs.
int64_t TFFmpeg::FinishJoinedPart(int entry)
{
    const auto& streams = m_outputs[static_cast<size_t>(entry)]->Streams;
    int64_t end = 0;
    for (const auto& ost : streams)
        end = std::max(end, StreamEndUs(*ost));
    for (const auto& ost : streams)
        if (IsFiller(*ost) || ost->Kind == AVMEDIA_TYPE_AUDIO)
            FillUpTo(*ost, end);
    return end;
}

void TFFmpeg::FillUpTo(TOutputStream& ost, int64_t endUs)
{
    if (ost.Copy || !ost.Encoder || !avcodec_is_open(ost.Encoder))
        return;
    if (ost.Kind == AVMEDIA_TYPE_VIDEO)
        FillPictures(ost, endUs);
    else if (ost.Kind == AVMEDIA_TYPE_AUDIO)
        FillSilence(ost, endUs);
}

// Black pictures at the encoder's rate up to the frame slot nearest to `endUs`.
void TFFmpeg::FillPictures(TOutputStream& ost, int64_t endUs)
{
    const int64_t endSlot = av_rescale_q(endUs, AV_TIME_BASE_Q, ost.Encoder->time_base);
    while (ost.SyncOpts < endSlot && ost.FrameNumber < m_options.MaxFrames[0] && !m_stopRequested)
        ToEncoder(ost, [this, &ost, slot = NextVideoSlot(ost, 0)] { EncodeVideoSlot(ost, BlackPicture(ost), slot); });
}

// On the stream's worker: the black picture, writable again for the next slot (the encoder may
// still hold the last one, and an output hook may have drawn on it).
AVFrame* TFFmpeg::BlackPicture(TOutputStream& ost)
{
    const AVCodecContext* enc = ost.Encoder;
    if (!ost.FillFrame)
    {
        ost.FillFrame = av_frame_alloc();
        if (!ost.FillFrame)
            throw FFmpegException("Cannot allocate temp picture, check pix fmt");
        ost.FillFrame->width = enc->width;
        ost.FillFrame->height = enc->height;
        ost.FillFrame->format = enc->pix_fmt;
        ost.FillFrame->sample_aspect_ratio = enc->sample_aspect_ratio;
        if (av_frame_get_buffer(ost.FillFrame, 0) < 0)
            throw FFmpegException("Cannot allocate temp picture, check pix fmt");
    }
    else if (av_frame_make_writable(ost.FillFrame) < 0)
        throw FFmpegException("Cannot allocate temp picture, check pix fmt");
    if (!FillBlack(ost.FillFrame))
        throw FFmpegException("Cannot allocate temp picture, check pix fmt");
    return ost.FillFrame;
}

// Silence in the encoder's format up to `endUs`, framed and encoded like the decoded sound.
void TFFmpeg::FillSilence(TOutputStream& ost, int64_t endUs)
{
    const AVCodecContext* enc = ost.Encoder;
    const int64_t missing =
        av_rescale(endUs, enc->sample_rate, AV_TIME_BASE) - ost.SyncOpts - av_audio_fifo_size(ost.Fifo);
    if (missing <= 0)
        return;
    const int channels = enc->ch_layout.nb_channels;
    uint8_t** silence = nullptr;
    if (av_samples_alloc_array_and_samples(&silence, nullptr, channels, kSilenceChunk, enc->sample_fmt, 0) <
        0)
        throw FFmpegException("Out of memory in do_audio_out");
    av_samples_set_silence(silence, 0, kSilenceChunk, channels, enc->sample_fmt);
    bool written = true;
    for (int64_t left = missing; left > 0 && written && !m_stopRequested;)
    {
        const int piece = static_cast<int>(std::min<int64_t>(left, kSilenceChunk));
        written = av_audio_fifo_write(ost.Fifo, reinterpret_cast<void**>(silence), piece) == piece;
        left -= piece;
        if (written)
            EncodeAudioFromFifo(ost, false);
    }
    av_freep(&silence[0]);
    av_freep(&silence);
    if (!written)
        throw FFmpegException("av_fifo_realloc2() failed");
}
