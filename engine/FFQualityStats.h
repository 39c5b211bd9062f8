#pragma once
// Picture quality figures of an encoded video stream: the squared errors per plane that an
// encoder opened with AV_CODEC_FLAG_PSNR ("psnr") attaches to each packet, turned into PSNR
// values for the report line and the statistics file, and the quantizer histogram ("qphist").
//
// Threads: owned by one task and used by its run only.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <array>
#include <cstdint>
#include <string>

struct TPictureErrors
{
    std::array<uint64_t, 3> Last{}; // squared error of the last coded picture, per plane Y, U, V
    std::array<uint64_t, 3> Sum{};  // over every picture that reported one
    int64_t Pictures = 0;
};

// Takes the plane errors from the packet's AV_PKT_DATA_QUALITY_STATS side data, when it has them.
void ReadPictureErrors(TPictureErrors& errors, const AVPacket* packet);

// "PSNR=Y:%2.2f U:%2.2f V:%2.2f *:%2.2f " for the last picture, or with `whole` for the stream so far.
std::string PsnrText(const TPictureErrors& errors, const AVCodecContext* encoder, bool whole);

// PSNR of the last picture's luma plane (the statistics file's column).
double LastLumaPsnr(const TPictureErrors& errors, const AVCodecContext* encoder);

// How often each quantizer was seen, one sample per report; 32 hex digits of log2(count + 1).
class TQpHistogram
{
public:
    // quality: the picture's lambda (negative: none).
    void Add(float quality);
    std::string Text() const;

private:
    std::array<int64_t, 32> m_counts{};
};
