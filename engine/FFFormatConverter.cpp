/*
 * Converts decoded AVFrames into a TBitmap of the packed BGR layout chosen by SetBitsPixel, and
 * writes an edited bitmap back into a picture. ToBitmap either copies rows straight from the
 * picture or first scales it with libswscale into m_intermediate, then records the source size and
 * format. FromBitmap only works after a successful ToBitmap and needs a target of that same size
 * and format; it reuses m_intermediate and a second cached scaler for the way back. A failed
 * ToBitmap or a SetBitsPixel call clears the record, so FromBitmap refuses until the next ToBitmap
 * succeeds. BlendFields stands apart: it blends the odd lines of 8-bit planar pictures in place.
 */
#include "FFFormatConverter.h"

#include "FFmpegException.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace
{
const char* const kToError = "Cannot initialize the toRGB conversion context";
const char* const kFromError = "Cannot initialize the fromRGB conversion context";

size_t RowBytes(int width, int bitsPixel)
{
    // Worked example: width 3 at 15 bits stores 3 x 16 = 48 bits, and (48 + 7) / 8 gives 6 bytes.
    const size_t storedBits = bitsPixel == 15 ? 16 : static_cast<size_t>(bitsPixel); // 5-5-5 pixels take two bytes
    // Rounds partial bytes up, so an 8-bit row of width 5 takes 5 bytes and a 24-bit one 15.
    return (static_cast<size_t>(width) * storedBits + 7) / 8;
}
} // namespace

// av_frame_alloc may return null; PrepareIntermediate then reports false, so a conversion that
// needs scaling fails with LastError instead of using the null frame.
TFormatConverter::TFormatConverter() : m_intermediate(av_frame_alloc()) {}

TFormatConverter::~TFormatConverter()
{
    // These libav calls accept null, so a converter that never converted can be destroyed.
    av_frame_free(&m_intermediate);
    sws_freeContext(m_toBitmap);
    sws_freeContext(m_fromBitmap);
}

void TFormatConverter::SetBitsPixel(int bitsPixel)
{
    AVPixelFormat format = AV_PIX_FMT_NONE;
    switch (bitsPixel)
    {
    case 8: format = AV_PIX_FMT_BGR8; break;
    case 15: format = AV_PIX_FMT_BGR555LE; break;
    case 16: format = AV_PIX_FMT_BGR565LE; break;
    case 24: format = AV_PIX_FMT_BGR24; break;
    case 32: format = AV_PIX_FMT_BGRA; break;
    default: throw FFmpegException(FormatText("Invalid BitsPixel %d", bitsPixel));
    }
    m_bitsPixel = bitsPixel;
    m_bitmapFormat = format;
    m_sourceFormat = -1; // a FromBitmap needs a fresh ToBitmap in the new layout
}

bool TFormatConverter::PrepareIntermediate(int width, int height)
{
    if (!m_intermediate)
        return false;
    // Reuses the buffer while size and format stay the same; a new depth from SetBitsPixel changes
    // m_bitmapFormat and forces a new buffer.
    if (m_intermediate->width == width && m_intermediate->height == height && m_intermediate->format == m_bitmapFormat &&
        m_intermediate->data[0])
        return true;
    av_frame_unref(m_intermediate);
    m_intermediate->width = width;
    m_intermediate->height = height;
    m_intermediate->format = m_bitmapFormat;
    // Alignment 0 lets libavutil pick the row padding, so linesize can exceed RowBytes; this is
    // why rows are copied one by one rather than in one block.
    if (av_frame_get_buffer(m_intermediate, 0) >= 0)
        return true;
    av_frame_unref(m_intermediate);
    return false;
}

bool TFormatConverter::ToBitmap(const AVFrame* picture)
{
    // Cleared first, so any early return below leaves FromBitmap refusing to write a stale size or
    // format.
    m_sourceFormat = -1;
    if (!picture || picture->width <= 0 || picture->height <= 0 || !picture->data[0])
    {
        m_lastError = kToError;
        return false;
    }
    const int width = picture->width;
    const int height = picture->height;
    // Resizing only on a change keeps the same bitmap buffer across frames of equal size.
    if (m_bitmap.Width != width || m_bitmap.Height != height || m_bitmap.BitsPixel != m_bitsPixel)
        m_bitmap.SetSize(width, height, m_bitsPixel);
    // Direct mode copies rows straight from the picture and skips the scaler; m_intermediate is
    // then not filled, and FromBitmap copies straight back in the same way.
    m_direct = picture->format == m_bitmapFormat && width % 2 == 0 && height % 2 == 0 &&
               picture->linesize[0] == m_bitmap.Stride;
    const uint8_t* source = picture->data[0];
    int sourceStride = picture->linesize[0];
    if (!m_direct)
    {
        // The cached context is kept while size and formats are unchanged and rebuilt when any of
        // them changes.
        m_toBitmap = sws_getCachedContext(m_toBitmap, width, height, static_cast<AVPixelFormat>(picture->format), width,
                                          height, m_bitmapFormat, SWS_BICUBIC, nullptr, nullptr, nullptr);
        // sws_scale returns the number of output rows written; anything short of the full height
        // counts as a failure.
        if (!m_toBitmap || !PrepareIntermediate(width, height) ||
            sws_scale(m_toBitmap, picture->data, picture->linesize, 0, height, m_intermediate->data,
                      m_intermediate->linesize) != height)
        {
            m_lastError = kToError;
            return false;
        }
        source = m_intermediate->data[0];
        sourceStride = m_intermediate->linesize[0];
    }
    // Only the meaningful bytes of each row are copied, so padding in either stride never reaches
    // the bitmap.
    const size_t rowBytes = RowBytes(width, m_bitsPixel);
    for (int y = 0; y < height; ++y)
        std::memcpy(m_bitmap.Row(y), source + static_cast<ptrdiff_t>(y) * sourceStride, rowBytes);
    m_sourceWidth = width;
    m_sourceHeight = height;
    m_sourceFormat = picture->format;
    return true;
}

bool TFormatConverter::FromBitmap(AVFrame* picture)
{
    // Uses what ToBitmap recorded rather than the bitmap's own size, since the host may have
    // changed the bitmap since.
    const int width = m_sourceWidth;
    const int height = m_sourceHeight;
    const size_t rowBytes = RowBytes(width, m_bitsPixel);
    // The host may have replaced the bitmap's buffer; never read past what it holds.
    const bool bitmapIntact = m_bitmap.Width == width && m_bitmap.Height == height && m_bitmap.BitsPixel == m_bitsPixel &&
                              m_bitmap.Stride >= static_cast<int32_t>(rowBytes) &&
                              m_bitmap.Pixels.size() >= static_cast<size_t>(m_bitmap.Stride) * static_cast<size_t>(height);
    // Refuses without a successful ToBitmap since the last reset, or when the target differs from
    // the recorded picture in size or format.
    if (m_sourceFormat < 0 || !picture || picture->width != width || picture->height != height ||
        picture->format != m_sourceFormat || !picture->data[0] || !bitmapIntact)
    {
        m_lastError = kFromError;
        return false;
    }
    if (m_direct)
    {
        for (int y = 0; y < height; ++y)
            std::memcpy(picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0], m_bitmap.Row(y), rowBytes);
        return true;
    }
    // m_intermediate still has this size and the bitmap format from ToBitmap, because SetBitsPixel
    // clears the record when the format changes.
    for (int y = 0; y < height; ++y)
        std::memcpy(m_intermediate->data[0] + static_cast<ptrdiff_t>(y) * m_intermediate->linesize[0], m_bitmap.Row(y),
                    rowBytes);
    // A separate context from m_toBitmap, so the two directions do not keep rebuilding each
    // other's cached context.
    m_fromBitmap = sws_getCachedContext(m_fromBitmap, width, height, m_bitmapFormat, width, height,
                                        static_cast<AVPixelFormat>(picture->format), SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m_fromBitmap || sws_scale(m_fromBitmap, m_intermediate->data, m_intermediate->linesize, 0, height, picture->data,
                                   picture->linesize) != height)
    {
        m_lastError = kFromError;
        return false;
    }
    return true;
}

bool BlendFields(AVFrame* frame)
{
    // Accepts only YUV-like formats: no RGB, palette or bitstream layout; planar or
    // single-component (gray); 8 bits in the first component; and both sides multiples of 4.
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!descriptor || (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM)) ||
        !(descriptor->flags & AV_PIX_FMT_FLAG_PLANAR || descriptor->nb_components == 1) ||
        descriptor->comp[0].depth != 8 || frame->width % 4 != 0 || frame->height % 4 != 0)
        return false;
    // A step other than one means components share a plane, interleaved with each other.
    for (int i = 0; i < descriptor->nb_components; ++i)
        if (descriptor->comp[i].step != 1) // interleaved planes such as NV12's
            return false;
    // Stops at the first plane without data; planes other than 1 and 2, such as an alpha plane,
    // are blended at full size.
    for (int plane = 0; plane < descriptor->nb_components && frame->data[plane]; ++plane)
    {
        const bool chroma = plane == 1 || plane == 2;
        // Rounds up, e.g. width 1920 with log2_chroma_w 1 gives 960.
        const int width = chroma ? AV_CEIL_RSHIFT(frame->width, descriptor->log2_chroma_w) : frame->width;
        const int height = chroma ? AV_CEIL_RSHIFT(frame->height, descriptor->log2_chroma_h) : frame->height;
        for (int y = 1; y + 1 < height; y += 2)
        {
            const uint8_t* above = frame->data[plane] + (y - 1) * frame->linesize[plane];
            const uint8_t* below = frame->data[plane] + (y + 1) * frame->linesize[plane];
            uint8_t* line = frame->data[plane] + y * frame->linesize[plane];
            for (int x = 0; x < width; ++x)
                line[x] = static_cast<uint8_t>((above[x] + 2 * line[x] + below[x] + 2) / 4);
        }
    }
    return true;
}
