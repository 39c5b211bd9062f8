/*
 * Fits a picture into a fixed frame without distorting it. FitPicture picks the target rectangle
 * from the two display aspects and snaps it to the pixel format's chroma grid. FitFilterText turns
 * that rectangle into scale-and-pad filter text. For frames built by hand, FillBlack paints a
 * canvas, and ViewOfRect gives a frame that writes into the rectangle's part of the canvas through
 * shared buffers.
 */
#include "FFPictureFit.h"

#include "FFUtils.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <string_view>

namespace
{
// Beyond this relative difference of display aspects a picture is fitted, not stretched.
constexpr double kAspectTolerance = 0.02;

bool CanPad(const AVPixFmtDescriptor* descriptor)
{
    // Paletted, hardware and bitstream formats have no plain per-pixel planes, so they can be
    // neither offset into nor painted black.
    return descriptor &&
           !(descriptor->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM));
}

// The nearest multiple of `step` from 1 step up to `limit`.
int OnGrid(double value, int step, int limit)
{
    // For example, value 405.3 with step 2 rounds to 203 × 2 = 406. The upper bound is the limit
    // cut down to the grid (575 becomes 574), and the bound never falls below one step.
    const int rounded = static_cast<int>(std::lround(value / step)) * step;
    return std::clamp(rounded, step, std::max(step, limit - limit % step));
}

bool IsChromaPlane(int plane)
{
    return plane == 1 || plane == 2;
}
} // namespace

double DisplayAspect(int width, int height, AVRational sar)
{
    if (width <= 0 || height <= 0)
        return 0;
    const double pixel = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    return width * pixel / height;
}

TPictureRect FitPicture(double aspect, int width, int height, AVRational frameSar, AVPixelFormat format)
{
    const TPictureRect whole{0, 0, width, height};
    const double frameAspect = DisplayAspect(width, height, frameSar);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    // Near-equal aspects count as equal, so no thin bars appear. A 1.76 picture in a 1.778 frame
    // differs by about 1 % and gets the whole frame.
    if (aspect <= 0 || frameAspect <= 0 || !CanPad(descriptor) ||
        std::fabs(aspect / frameAspect - 1) <= kAspectTolerance)
        return whole;
    const int stepX = 1 << descriptor->log2_chroma_w;
    const int stepY = 1 << descriptor->log2_chroma_h;
    const double pixel = DisplayAspect(1, 1, frameSar);
    TPictureRect rect = whole;
    // A wider picture keeps the full width and loses height (letterbox); otherwise it keeps the
    // height (pillarbox). For example, 720x576 with SAR 16:15 has frame aspect 1.333, and a 16:9
    // picture gets height 720 × 1.0667 / 1.7778 = 432.
    if (aspect > frameAspect)
        rect.Height = OnGrid(width * pixel / aspect, stepY, height);
    else
        rect.Width = OnGrid(height * aspect / pixel, stepX, width);
    // Offsets are rounded down to the chroma grid so the chroma planes start on whole samples. For
    // 576 − 432 = 144 and stepY 2, Y = 72.
    rect.X = (width - rect.Width) / 2 / stepX * stepX;
    rect.Y = (height - rect.Height) / 2 / stepY * stepY;
    return rect;
}

std::string FitFilterText(const TPictureRect& rect, int width, int height, int scalerFlags)
{
    std::string text = FormatText("scale=%d:%d:sws_flags=%d", rect.Width, rect.Height, scalerFlags);
    // The pad is added only when the rectangle is smaller than the frame. The whole frame needs
    // the scale alone.
    if (rect != TPictureRect{0, 0, width, height})
        text += FormatText(",pad=%d:%d:%d:%d:black", width, height, rect.X, rect.Y);
    return text;
}

bool FillBlack(AVFrame* frame)
{
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (!CanPad(descriptor))
        return false;
    // av_image_fill_black takes ptrdiff_t line sizes, while AVFrame keeps them as int.
    ptrdiff_t linesizes[4] = {};
    for (int plane = 0; plane < 4; ++plane)
        linesizes[plane] = frame->linesize[plane];
    // The "yuvj" formats are full range: their black is 0, not 16.
    const bool fullRange =
        frame->color_range == AVCOL_RANGE_JPEG || std::string_view(descriptor->name).starts_with("yuvj");
    // The range decides the luma black level passed to av_image_fill_black.
    const AVColorRange range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    return av_image_fill_black(frame->data, linesizes, format, range, frame->width, frame->height) >= 0;
}

bool ViewOfRect(AVFrame* view, const AVFrame* canvas, const TPictureRect& rect)
{
    // The view shares the canvas buffers by reference, so writing through the view changes the
    // canvas.
    if (av_frame_ref(view, canvas) < 0)
        return false;
    const auto format = static_cast<AVPixelFormat>(canvas->format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    int steps[4] = {};
    // steps receives the bytes of one pixel in each plane, which turn the X offset into a byte
    // offset.
    av_image_fill_max_pixsteps(steps, nullptr, descriptor);
    for (int plane = 0; plane < 4 && view->data[plane]; ++plane)
    {
        // Only planes 1 and 2 are subsampled; luma and alpha use full-resolution offsets.
        const int x = IsChromaPlane(plane) ? rect.X >> descriptor->log2_chroma_w : rect.X;
        const int y = IsChromaPlane(plane) ? rect.Y >> descriptor->log2_chroma_h : rect.Y;
        view->data[plane] +=
            static_cast<ptrdiff_t>(y) * view->linesize[plane] + static_cast<ptrdiff_t>(x) * steps[plane];
    }
    // The line sizes stay those of the canvas, so each row of the view still steps through the
    // canvas rows.
    view->width = rect.Width;
    view->height = rect.Height;
    return true;
}
