#pragma once
// Fitting a picture into a fixed output frame without changing its shape: it is scaled to the
// largest centred rectangle of its own display aspect and the rest of the frame stays black
// (pillar- or letterbox), instead of being stretched to the frame.
//
// Threads: any.

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include <string>

struct TPictureRect
{
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;

    bool operator==(const TPictureRect&) const = default;
};

// Width ÷ height as shown, with `sar` the shape of one pixel (an unknown one counts as square).
double DisplayAspect(int width, int height, AVRational sar);

// Where a picture of display aspect `aspect` goes in a width x height frame of `frameSar` pixels
// in `format`: the whole frame when the aspects differ by 2 % or less (or the format cannot be
// padded), otherwise the largest centred rectangle of that aspect, its edges on the format's
// chroma grid.
TPictureRect FitPicture(double aspect, int width, int height, AVRational frameSar, AVPixelFormat format);

// The filter text that scales a picture into `rect` of a width x height frame:
// "scale=w:h:sws_flags=f" for the whole frame, followed by ",pad=..." otherwise.
std::string FitFilterText(const TPictureRect& rect, int width, int height, int scalerFlags);

// Paints the whole frame black; false for formats without a black (paletted, hardware).
bool FillBlack(AVFrame* frame);

// Makes `view` (an empty frame) show `rect` of `canvas`, sharing its buffers; false without memory.
bool ViewOfRect(AVFrame* view, const AVFrame* canvas, const TPictureRect& rect);
