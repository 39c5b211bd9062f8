#pragma once
// Picture conversions of the hooks and the preview: decoded pictures to and from bitmaps of a
// chosen depth, and the field blending that deinterlaces one picture on its own.
//
// Threads: a TFormatConverter belongs to one task and is used by the task's thread only;
// BlendFields may be called from any thread.

#include "FFUtils.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <string>

struct SwsContext;

class TFormatConverter
{
public:
    TFormatConverter();
    ~TFormatConverter();
    TFormatConverter(const TFormatConverter&) = delete;
    TFormatConverter& operator=(const TFormatConverter&) = delete;

    // 8 (BGR8), 15 (BGR555LE), 16 (BGR565LE), 24 (BGR24) or 32 (BGRA); throws FFmpegException
    // "Invalid BitsPixel %d" for any other value.
    void SetBitsPixel(int bitsPixel);
    int BitsPixel() const { return m_bitsPixel; }
    AVPixelFormat BitmapFormat() const { return m_bitmapFormat; }

    // Fills the bitmap with the picture (width x height, rows top to bottom). False with
    // LastError() when no conversion context can be had.
    bool ToBitmap(const AVFrame* picture);
    // Writes the bitmap back into `picture`, which must be writable and of the size and format
    // the last ToBitmap converted. False with LastError() otherwise.
    bool FromBitmap(AVFrame* picture);

    TBitmap& Bitmap() { return m_bitmap; }
    const std::string& LastError() const { return m_lastError; }

private:
    bool PrepareIntermediate(int width, int height);

    TBitmap m_bitmap;
    int m_bitsPixel = 24;
    AVPixelFormat m_bitmapFormat = AV_PIX_FMT_BGR24;
    // The bitmap's layout with the scaler's row alignment; holds the last converted picture.
    AVFrame* m_intermediate = nullptr;
    SwsContext* m_toBitmap = nullptr;
    SwsContext* m_fromBitmap = nullptr;
    // What the last successful ToBitmap saw: the target FromBitmap must match.
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    int m_sourceFormat = -1;
    bool m_direct = false; // the picture already had the bitmap's layout
    std::string m_lastError;
};

// Deinterlaces a writable picture in place by blending each odd line with its neighbours. Only
// 8-bit planar pictures whose sides are multiples of 4 qualify; false (picture untouched) for
// any other.
bool BlendFields(AVFrame* frame);
