/*
 * Turns the per-plane squared errors that an encoder attaches to packets into PSNR figures, and
 * counts quantizers in a histogram. ReadPictureErrors must see each packet first so that
 * TPictureErrors holds the last and summed errors. PsnrText and LastLumaPsnr divide those errors
 * by each plane's pixel count times 255². TFFmpeg::QualityReportText joins the histogram and PSNR
 * text for the report line.
 */
#include "FFQualityStats.h"

#include "FFUtils.h"
#include "FFmpeg.h"

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

namespace
{
// Layout of the side data: quality (32 bits), picture type, error count, 2 reserved bytes, then
// one 64-bit error per plane.
constexpr size_t kErrorsOffset = 8;

double Psnr(double ratio)
{
    // ratio is the mean squared error over 255². For example, 0.001 gives 30.00. A zero error
    // gives an infinite value.
    return -10.0 * std::log10(ratio);
}

// Pixels of each plane, with the chroma planes as small as the pixel format makes them.
std::array<double, 3> PlaneSizes(const AVCodecContext* encoder)
{
    const double luma = static_cast<double>(encoder->width) * encoder->height;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(encoder->pix_fmt);
    // Without a known three-component format, the chroma planes are taken as quarter size, as in
    // 4:2:0.
    if (!desc || desc->nb_components < 3)
        return {luma, luma / 4, luma / 4};
    // The sizes round up, so a width of 721 with log2_chroma_w 1 gives 361 chroma columns.
    const double chroma = static_cast<double>(AV_CEIL_RSHIFT(encoder->width, desc->log2_chroma_w)) *
                          AV_CEIL_RSHIFT(encoder->height, desc->log2_chroma_h);
    return {luma, chroma, chroma};
}
} // namespace

void ReadPictureErrors(TPictureErrors& errors, const AVPacket* packet)
{
    size_t size = 0;
    const uint8_t* data = av_packet_get_side_data(packet, AV_PKT_DATA_QUALITY_STATS, &size);
    // Byte 5 is the error count. At least three errors and 32 bytes are needed to read Y, U and V.
    if (!data || size < kErrorsOffset + 3 * 8 || data[5] < 3)
        return;
    for (size_t plane = 0; plane < 3; ++plane)
    {
        errors.Last[plane] = AV_RL64(data + kErrorsOffset + 8 * plane);
        errors.Sum[plane] += errors.Last[plane];
    }
    ++errors.Pictures;
}

std::string PsnrText(const TPictureErrors& errors, const AVCodecContext* encoder, bool whole)
{
    static constexpr char kPlanes[3] = {'Y', 'U', 'V'};
    const std::array<double, 3> sizes = PlaneSizes(encoder);
    // For the whole stream, the scale spans every counted picture, with at least 1 so that nothing
    // is divided by zero.
    const double pictures = whole ? static_cast<double>(std::max<int64_t>(errors.Pictures, 1)) : 1.0;
    std::string text = "PSNR=";
    double errorSum = 0;
    double scaleSum = 0;
    for (size_t plane = 0; plane < 3; ++plane)
    {
        const double error = static_cast<double>(whole ? errors.Sum[plane] : errors.Last[plane]);
        const double scale = sizes[plane] * 255.0 * 255.0 * pictures;
        errorSum += error;
        scaleSum += scale;
        text += FormatText("%c:%2.2f ", kPlanes[plane], Psnr(error / scale));
    }
    // Summing the errors and scales before the logarithm weights each plane by its pixel count.
    return text + FormatText("*:%2.2f ", Psnr(errorSum / scaleSum));
}

double LastLumaPsnr(const TPictureErrors& errors, const AVCodecContext* encoder)
{
    return Psnr(static_cast<double>(errors.Last[0]) / (PlaneSizes(encoder)[0] * 255.0 * 255.0));
}

void TQpHistogram::Add(float quality)
{
    // Lambda becomes a quantizer; with FF_QP2LAMBDA 118, a quality of 2360 gives qp 20. Negative
    // values and quantizers of 32 or more are not counted.
    const long qp = std::lround(quality / FF_QP2LAMBDA);
    if (quality >= 0 && qp >= 0 && qp < static_cast<long>(m_counts.size()))
        ++m_counts[static_cast<size_t>(qp)];
}

std::string TQpHistogram::Text() const
{
    std::string text;
    for (const int64_t count : m_counts)
        text += FormatText("%X", static_cast<int>(std::lround(std::log2(static_cast<double>(count) + 1))));
    return text;
}

// The report line's part after the first video stream's quantizer: "qphist" and "psnr".
std::string TFFmpeg::QualityReportText(const TOutputStream& video, bool last)
{
    std::string text;
    // Stream copies and streams without an encoder add nothing to the report.
    if (video.Copy || !video.Encoder)
        return text;
    if (m_options.QpHistogram)
    {
        // A sample is added on each call, so the histogram counts reports, not pictures.
        m_qpHistogram.Add(video.LastQuality);
        text += m_qpHistogram.Text();
    }
    if (video.Encoder->flags & AV_CODEC_FLAG_PSNR)
        text += PsnrText(video.PictureErrors, video.Encoder, last);
    return text;
}
