// Where a picture of one shape goes in a frame of another: the rectangle and its filter text.
#include "FFPictureFit.h"

#include <gtest/gtest.h>

namespace
{
// One expectation of FitPicture: a picture of display aspect Aspect placed into a Width x Height
// frame whose pixels have shape FrameSar and pixel format Format, with the rectangle it should
// get.
struct TRectCase
{
    const char* Label;
    double Aspect;
    int Width;
    int Height;
    AVRational FrameSar;
    AVPixelFormat Format;
    TPictureRect Expected;
};

// Worked rows: 720 times 720/1280 is 405, expected as width 406 at left edge 436, both even on
// 4:2:0; 640 divided by 16/9 is 360, centred at (480 - 360) / 2 = 60; a 3:4 pixel makes 1280x720
// show as 960:720, that is 4:3, so nothing changes; the 4:1:0 row keeps multiples of four (404,
// 436), while RGB24 allows the odd edge 25.
const TRectCase kRectCases[] = {
    {"portrait into 16:9, pillars", 720.0 / 1280, 1280, 720, {1, 1}, AV_PIX_FMT_YUV420P, {436, 0, 406, 720}},
    {"16:9 into 4:3, letterbox", 16.0 / 9, 640, 480, {1, 1}, AV_PIX_FMT_YUV420P, {0, 60, 640, 360}},
    {"same shape", 16.0 / 9, 1280, 720, {1, 1}, AV_PIX_FMT_YUV420P, {0, 0, 1280, 720}},
    {"within 2 %, stretched", 848.0 / 480, 1280, 720, {1, 1}, AV_PIX_FMT_YUV420P, {0, 0, 1280, 720}},
    {"4:3 into a frame shown 4:3", 4.0 / 3, 1280, 720, {3, 4}, AV_PIX_FMT_YUV420P, {0, 0, 1280, 720}},
    {"unknown pixel shape is square", 4.0 / 3, 640, 360, {0, 1}, AV_PIX_FMT_YUV420P, {80, 0, 480, 360}},
    {"4-pixel chroma grid", 720.0 / 1280, 1280, 720, {1, 1}, AV_PIX_FMT_YUV410P, {436, 0, 404, 720}},
    {"packed RGB on any pixel", 1.0, 101, 50, {1, 1}, AV_PIX_FMT_RGB24, {25, 0, 50, 50}},
    {"a palette cannot be padded", 720.0 / 1280, 1280, 720, {1, 1}, AV_PIX_FMT_PAL8, {0, 0, 1280, 720}},
    {"no picture shape", 0, 1280, 720, {1, 1}, AV_PIX_FMT_YUV420P, {0, 0, 1280, 720}},
};
} // namespace

TEST(PictureFit, RectangleKeepsThePicturesShape)
{
    for (const TRectCase& row : kRectCases)
    {
        SCOPED_TRACE(row.Label);
        const TPictureRect rect = FitPicture(row.Aspect, row.Width, row.Height, row.FrameSar, row.Format);
        EXPECT_EQ(rect.X, row.Expected.X);
        EXPECT_EQ(rect.Y, row.Expected.Y);
        EXPECT_EQ(rect.Width, row.Expected.Width);
        EXPECT_EQ(rect.Height, row.Expected.Height);
    }
}

TEST(PictureFit, FilterTextScalesAndPadsOnlyWhenNeeded)
{
    // A rectangle that fills the frame gives a scale alone; one with an offset adds a black pad
    // back to the frame size at that offset.
    EXPECT_EQ(FitFilterText({0, 0, 640, 360}, 640, 360, 4), "scale=640:360:sws_flags=4");
    EXPECT_EQ(FitFilterText({80, 0, 480, 360}, 640, 360, 4),
              "scale=480:360:sws_flags=4,pad=640:360:80:0:black");
}
