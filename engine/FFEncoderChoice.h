#pragma once
// How a task picks and fits its codecs: codecs by name with the old command line's refusals, the
// container's default encoder with a fall-back, and the adjustments that let an encoder open with
// settings it would refuse (pixel and sample formats, sample rates, frame sizes, audio bit rates).
// Each adjustment that changes what was asked is logged with `sender`.
//
// Threads: pure functions over FFmpeg's static tables; any thread.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>
#include <vector>

// Throws FFmpegException "Unknown %s '%s'", "Invalid %s type '%s'" or the experimental refusal.
const AVCodec* FindCodecByName(const std::string& name, AVMediaType kind, bool encoder, int strictness);

// The container's default encoder of the kind; when the build has no encoder for that codec, the
// first encoder of a codec the container accepts. nullptr when there is none.
const AVCodec* DefaultEncoder(const AVOutputFormat* format, const char* fileName, AVMediaType kind, const void* sender);

AVPixelFormat ChoosePixelFormat(const AVCodec* codec, AVPixelFormat wanted, int strictness);
AVSampleFormat ChooseSampleFormat(const AVCodec* codec, AVSampleFormat wanted);
int ChooseSampleRate(const AVCodec* codec, int wanted, const void* sender);
void ChooseChannelLayout(const AVCodec* codec, int channels, AVChannelLayout& layout, const void* sender);

// Rounds the frame size down to what the encoder accepts (chroma subsampling, rv10/rv20 blocks).
void FitFrameSize(AVCodecContext* context, const void* sender);
// Moves a bit rate the encoder refuses to the nearest accepted one (mp2 table, wmav2 minimum).
void FitAudioBitRate(AVCodecContext* context, const void* sender);

void SetMatrices(AVCodecContext* context, const std::vector<uint16_t>& intra, const std::vector<uint16_t>& inter);
// "start,end,q/start,end,q..." (negative q: quality factor -q/100). Throws "error parsing rc_override".
void SetRcOverride(AVCodecContext* context, const std::string& text);
// Comma-separated times; µs, sorted. Throws "Could not allocate forced key frames array." when malformed.
std::vector<int64_t> ParseForcedKeyFrames(const std::string& text);
