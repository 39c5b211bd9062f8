// Pictures to bitmaps and back at every depth, on pictures made with the FFmpeg libraries.
#include "FFFormatConverter.h"
#include "FFmpegException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
// av_frame_free needs a pointer to the pointer, so unique_ptr cannot call it directly and uses
// this deleter.
struct TFrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using TFrame = std::unique_ptr<AVFrame, TFrameDeleter>;

// Alignment 0 lets FFmpeg choose its own alignment. Rows can therefore be wider than the picture,
// so the code indexes them through linesize. A failed allocation is only reported, and the frame
// is still returned.
TFrame MakeFrame(int width, int height, AVPixelFormat format)
{
    TFrame frame(av_frame_alloc());
    frame->width = width;
    frame->height = height;
    frame->format = format;
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
}

// Black YUV picture with a one-pixel white column at x.
TFrame YuvWithColumn(int width, int height, int x)
{
    // In limited-range YUV, luma 16 is black, 235 is white, and chroma 128 is grey.
    TFrame frame = MakeFrame(width, height, AV_PIX_FMT_YUV420P);
    for (int y = 0; y < height; ++y)
    {
        std::memset(frame->data[0] + y * frame->linesize[0], 16, static_cast<size_t>(width));
        frame->data[0][y * frame->linesize[0] + x] = 235;
    }
    // The chroma planes are half size, rounded up: for a width of 854 that is 427 bytes per row.
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < (height + 1) / 2; ++y)
            std::memset(frame->data[plane] + y * frame->linesize[plane], 128, static_cast<size_t>((width + 1) / 2));
    return frame;
}
} // namespace

TEST(FormatConverterTest, EveryDepthHasItsLayoutAndAlignedRows)
{
    TFormatConverter converter;
    try
    {
        // A depth that is not allowed throws and keeps the previous depth, which starts at 24.
        converter.SetBitsPixel(12);
        ADD_FAILURE() << "12 bits accepted";
    }
    catch (const FFmpegException& error)
    {
        EXPECT_STREQ(error.what(), "Invalid BitsPixel 12");
    }
    EXPECT_EQ(converter.BitsPixel(), 24); // unchanged

    const TFrame picture = YuvWithColumn(854, 480, 101);
    struct TCase
    {
        int Bits;
        int Stride;
        AVPixelFormat Format;
    };
    // Each stride is width times bytes per pixel, rounded up to a multiple of 4. Worked out: 854
    // becomes 856, 1708 and 3416 stay as they are, and 2562 becomes 2564.
    for (const TCase& c : {TCase{8, 856, AV_PIX_FMT_BGR8}, TCase{15, 1708, AV_PIX_FMT_BGR555LE},
                           TCase{16, 1708, AV_PIX_FMT_BGR565LE}, TCase{24, 2564, AV_PIX_FMT_BGR24},
                           TCase{32, 3416, AV_PIX_FMT_BGRA}})
    {
        SCOPED_TRACE(c.Bits);
        converter.SetBitsPixel(c.Bits);
        EXPECT_EQ(converter.BitmapFormat(), c.Format);
        ASSERT_TRUE(converter.ToBitmap(picture.get())) << converter.LastError();
        const TBitmap& bitmap = converter.Bitmap();
        EXPECT_EQ(bitmap.Width, 854);
        EXPECT_EQ(bitmap.Height, 480);
        EXPECT_EQ(bitmap.Stride, c.Stride);
        // Pixels holds every row including its padding: stride times height.
        ASSERT_EQ(bitmap.Pixels.size(), static_cast<size_t>(c.Stride) * 480);
    }

    // At 24 bits the white column sits at x = 101 in every row.
    converter.SetBitsPixel(24);
    ASSERT_TRUE(converter.ToBitmap(picture.get()));
    const TBitmap& bitmap = converter.Bitmap();
    for (int y = 0; y < bitmap.Height; ++y)
    {
        // Offset 101*3+1 is the green byte of pixel 101. Column 140 lies far enough from the white
        // column to stay dark.
        ASSERT_GT(bitmap.Row(y)[101 * 3 + 1], 200) << "row " << y;
        ASSERT_LT(bitmap.Row(y)[140 * 3 + 1], 40) << "row " << y;
    }
}

TEST(FormatConverterTest, ChangedBitmapGoesBackIntoThePicture)
{
    TFormatConverter converter;
    TFrame picture = YuvWithColumn(320, 240, 10);
    ASSERT_TRUE(converter.ToBitmap(picture.get()));
    for (int y = 100; y < 140; ++y)
        std::memset(converter.Bitmap().Row(y) + 100 * 3, 255, 40 * 3);
    ASSERT_TRUE(converter.FromBitmap(picture.get())) << converter.LastError();
    // Pixel (120,120) lies inside the square, pixel (120,20) lies outside it, and pixel (10,20)
    // lies on the original column.
    EXPECT_GT(picture->data[0][120 * picture->linesize[0] + 120], 220); // white now
    EXPECT_LT(picture->data[0][20 * picture->linesize[0] + 120], 30);   // still black
    EXPECT_GT(picture->data[0][20 * picture->linesize[0] + 10], 220);   // the column kept

    // A picture already in the bitmap's layout is used as it is, and written straight back.
    TFrame bgr = MakeFrame(640, 480, AV_PIX_FMT_BGR24);
    // 640 * 3 = 1920 leaves no padding, so row y starts at y*1920.
    ASSERT_EQ(bgr->linesize[0], 1920);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            std::memcpy(bgr->data[0] + y * 1920 + x * 3, "\x10\x20\x30", 3);
    ASSERT_TRUE(converter.ToBitmap(bgr.get()));
    EXPECT_EQ(std::memcmp(converter.Bitmap().Row(479) + 639 * 3, "\x10\x20\x30", 3), 0);
    // The changed byte must show up at the same offset in the frame, which shows the bitmap shares
    // the frame's layout.
    converter.Bitmap().Row(5)[7] = 0x99;
    ASSERT_TRUE(converter.FromBitmap(bgr.get()));
    EXPECT_EQ(bgr->data[0][5 * 1920 + 7], 0x99);
}

TEST(FormatConverterTest, ConversionsThatCannotWorkFailWithTheirTexts)
{
    TFormatConverter converter;
    TFrame picture = YuvWithColumn(64, 48, 3);
    // FromBitmap has no conversion context until ToBitmap has built one.
    EXPECT_FALSE(converter.FromBitmap(picture.get())); // nothing converted yet
    EXPECT_EQ(converter.LastError(), "Cannot initialize the fromRGB conversion context");

    TFrame empty(av_frame_alloc());
    // A frame with no size or pixel format cannot get a conversion context.
    EXPECT_FALSE(converter.ToBitmap(empty.get()));
    EXPECT_EQ(converter.LastError(), "Cannot initialize the toRGB conversion context");

    // A host that resized the bitmap, or a target of another size: nothing is written.
    ASSERT_TRUE(converter.ToBitmap(picture.get()));
    converter.Bitmap().SetSize(8, 8);
    EXPECT_FALSE(converter.FromBitmap(picture.get()));
    // Converting again restores a matching bitmap. The target is then a different width, 32, so
    // the context is refused once more.
    ASSERT_TRUE(converter.ToBitmap(picture.get()));
    TFrame other = YuvWithColumn(32, 48, 3);
    EXPECT_FALSE(converter.FromBitmap(other.get()));
    EXPECT_EQ(converter.LastError(), "Cannot initialize the fromRGB conversion context");
}
