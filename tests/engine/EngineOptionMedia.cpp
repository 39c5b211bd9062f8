/*
 * Builds generated media for the engine-option tests and reads the results back through
 * libavformat and libavcodec. The clip makers pass specs to MediaFixtures::Generate, mostly short
 * PCM clips whose time stamps an audio filter bends. ReadLoudness reduces a 16-bit PCM stream to
 * the peak of each 10 ms window, which Peak and Quietest scan over a time range; ChromaSpread
 * decodes a video stream and gives, for each frame, how far its chroma strays from 128. TInput
 * closes the opened file on every return path.
 */
#include "EngineOptionMedia.h"

#include "MediaFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdlib>

namespace
{
// A three-second PCM clip whose audio passes through the given filter.
std::string TimedAudioClip(const std::string& name, const std::string& audioFilter)
{
    MediaFixtures::TMediaSpec desc;
    desc.Name = name;
    desc.DurationSec = 3;
    desc.AudioCodec = "pcm_s16le";
    desc.ExtraArgs = {"-af", audioFilter};
    return MediaFixtures::Generate(desc);
}

struct TInput
{
    AVFormatContext* Context = nullptr;
    ~TInput() { avformat_close_input(&Context); }
    bool Open(const std::string& path)
    {
        return avformat_open_input(&Context, path.c_str(), nullptr, nullptr) >= 0 &&
               avformat_find_stream_info(Context, nullptr) >= 0;
    }
};
} // namespace

std::string LateGappedAudioClip()
{
    // Drops the samples between 1 s and 1.5 s and shifts every time stamp by 0.3 s: tone from 0.3
    // to 1.3 s, a gap to 1.8 s, tone to 3.3 s; at 44100 Hz the 0.3 s lead is 13230 samples.
    return TimedAudioClip("late-gapped.mkv", "aselect='not(between(t,1,1.5))',asetpts=PTS+0.3/TB");
}

std::string DriftingAudioClip()
{
    // Time stamps run 3% ahead of the samples: 3 s of audio spans 3.09 s, a drift of 0.03 × 44100
    // = 1323 samples a second at that rate.
    return TimedAudioClip("drifting.mkv", "asetpts=PTS*1.03");
}

std::string ShortAudioClip()
{
    MediaFixtures::TMediaSpec desc;
    desc.Name = "short-audio.mkv";
    desc.DurationSec = 2;
    desc.AudioCodec = "pcm_s16le";
    // Audio is cut at 1.5 s of a 2 s clip.
    desc.ExtraArgs = {"-af", "atrim=end=1.5"};
    return MediaFixtures::Generate(desc);
}

// One 96x64 RGB PNG frame written with the image2 muxer, with SampleRate set to 0.
std::string StillPicture()
{
    MediaFixtures::TMediaSpec desc;
    desc.Name = "still.png";
    desc.Format = "image2";
    desc.Width = 96;
    desc.Height = 64;
    desc.VideoCodec = "png";
    desc.PixelFormat = "rgb24";
    desc.SampleRate = 0;
    desc.ExtraArgs = {"-frames:v", "1"};
    return MediaFixtures::Generate(desc);
}

void MakeEngineOptionClips()
{
    LateGappedAudioClip();
    DriftingAudioClip();
    ShortAudioClip();
    StillPicture();
}

// Windows are 10 ms, so a range maps to windows from*100 up to but not including to*100, clipped
// to what was read; an empty range gives 0.
int TLoudness::Peak(double from, double to) const
{
    int peak = 0;
    for (size_t w = static_cast<size_t>(from * 100); w < static_cast<size_t>(to * 100) && w < WindowPeaks.size(); ++w)
        peak = std::max(peak, WindowPeaks[w]);
    return peak;
}

int TLoudness::Quietest(double from, double to) const
{
    // Starts above any 16-bit magnitude, so an empty range returns 65536.
    int quietest = 1 << 16;
    for (size_t w = static_cast<size_t>(from * 100); w < static_cast<size_t>(to * 100) && w < WindowPeaks.size(); ++w)
        quietest = std::min(quietest, WindowPeaks[w]);
    return quietest;
}

TLoudness ReadLoudness(const std::string& path)
{
    TLoudness loudness;
    TInput input;
    if (!input.Open(path))
        return loudness;
    const int stream = av_find_best_stream(input.Context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // Only 16-bit little-endian PCM is read; an unopenable file or any other codec gives the
    // default TLoudness with no windows.
    if (stream < 0 || input.Context->streams[stream]->codecpar->codec_id != AV_CODEC_ID_PCM_S16LE)
        return loudness;
    const AVCodecParameters* par = input.Context->streams[stream]->codecpar;
    const int channels = par->ch_layout.nb_channels;
    // Samples per channel in 10 ms, e.g. 441 at 44100 Hz.
    const int64_t windowSamples = par->sample_rate / 100;
    int64_t sample = 0;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input.Context, packet) >= 0)
    {
        if (packet->stream_index == stream)
            for (int i = 0; i + 1 < packet->size; i += 2)
            {
                // sample counts interleaved values across all channels, so dividing by channels
                // gives the frame index and then by windowSamples its window.
                const size_t window = static_cast<size_t>(sample / channels / windowSamples);
                if (loudness.WindowPeaks.size() <= window)
                    loudness.WindowPeaks.resize(window + 1, 0);
                // Little-endian bytes joined, then cast to int16_t to restore the sign: bytes
                // 0x00, 0xF0 give -4096, stored as 4096; an odd last byte in a packet is skipped.
                const int value = static_cast<int16_t>(packet->data[i] | (packet->data[i + 1] << 8));
                loudness.WindowPeaks[window] = std::max(loudness.WindowPeaks[window], std::abs(value));
                ++sample;
            }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Whole frames over the sample rate: 145530 mono samples at 44100 Hz make 3.3 s.
    loudness.DurationSec = static_cast<double>(sample / channels) / par->sample_rate;
    return loudness;
}

std::vector<int> ChromaSpread(const std::string& path)
{
    std::vector<int> spreads;
    TInput input;
    if (!input.Open(path))
        return spreads;
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(input.Context, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0)
        return spreads;
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, input.Context->streams[stream]->codecpar);
    if (avcodec_open2(decoder, codec, nullptr) < 0)
    {
        avcodec_free_context(&decoder);
        return spreads;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto takeFrames = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0)
        {
            const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
            // 255 marks a frame with no chroma to measure: an RGB format, fewer than three
            // components or no descriptor.
            int spread = 255;
            if (desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3)
            {
                spread = 0;
                // Chroma planes shrink by the format's shifts, rounded up: 96x64 in yuv420p gives
                // 48x32.
                const int width = AV_CEIL_RSHIFT(frame->width, desc->log2_chroma_w);
                const int height = AV_CEIL_RSHIFT(frame->height, desc->log2_chroma_h);
                for (int plane = 1; plane <= 2; ++plane)
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x)
                            spread = std::max(spread, std::abs(frame->data[plane][y * frame->linesize[plane] + x] - 128));
            }
            spreads.push_back(spread);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input.Context, packet) >= 0)
    {
        if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0)
            takeFrames();
        av_packet_unref(packet);
    }
    // An empty packet flushes the decoder so the frames it still holds are collected too.
    avcodec_send_packet(decoder, nullptr);
    takeFrames();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return spreads;
}
