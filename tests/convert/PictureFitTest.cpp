// Pictures keep their shape: a preset that fixes the frame size fits a picture of another shape
// inside the frame with black borders, the frame shows the preset's aspect (square pixels unless
// the preset names one), and presets that keep the size leave the picture as it is.
#include "ConversionCheck.h"
#include "FFLoad.h"
#include "MediaFixtures.h"
#include "OutputOptionBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace
{
struct TFitCase
{
    const char* Label;
    int SourceWidth;
    int SourceHeight;
    uint8_t FormatClass;
    uint8_t Format;
    int32_t Preset;
    int FrameWidth;
    int FrameHeight;
    TPictureBox Box;    // where the picture must sit
    double PixelAspect; // of the written frame; 0: not checked
};

const TFitCase kFitCases[] = {
    {"portrait phone clip, 1280x720 AVI", 720, 1280, fcVideo, 0, 0, 1280, 720, {405, 720, 437, 0}, 1.0},
    {"16:9 clip, 1280x720 AVI", 640, 360, fcVideo, 0, 0, 1280, 720, {1280, 720, 0, 0}, 1.0},
    {"16:9 clip, 640x480 iPod", 1280, 720, fcDevice, 0, 0, 640, 480, {640, 360, 0, 60}, 1.0},
    {"16:9 clip, 1280x720 MPEG shown 4:3", 640, 360, fcVideo, 4, 1, 1280, 720, {1280, 540, 0, 90}, 0.75},
    {"4:3 clip, AVI keeping the size", 320, 240, fcVideo, 0, 2, 320, 240, {320, 240, 0, 0}, 0},
};

class PictureFitTest : public ::testing::TestWithParam<TFitCase>
{
protected:
    void SetUp() override { ASSERT_TRUE(LoadLibraries("lib")) << LastLoadError(); }
};
} // namespace

TEST_P(PictureFitTest, PictureSitsInTheFrameWithItsOwnShape)
{
    const TFitCase& row = GetParam();
    SCOPED_TRACE(row.Label);
    const std::string clip =
        FlatClip("fit-" + std::to_string(row.SourceWidth) + "x" + std::to_string(row.SourceHeight) + ".avi",
                 row.SourceWidth, row.SourceHeight);
    const std::string folder = MediaFixtures::FixtureFolder() + "fit-" + std::to_string(row.FormatClass) +
                               "-" + std::to_string(row.Format) + "-" + std::to_string(row.Preset) + "/";
    std::filesystem::create_directories(folder);
    TOutputOptions options =
        BuildOutputOptions(TOutputChoice{row.FormatClass, row.Format, row.Preset, folder}, clip, -1);

    TFFEncoder encoder;
    const int task = encoder.AddTask(clip);
    ASSERT_GE(task, 0) << encoder.LastErrorMessage();
    ASSERT_TRUE(encoder.SetOutputFile(task, options.FileName, &options)) << encoder.LastErrorMessage();
    const auto ends = RunQueue(encoder);
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_TRUE(ends[0].Finished) << ends[0].ExceptionMsg;

    const TFrameShape shape = FrameShape(options.FileName);
    EXPECT_EQ(shape.Width, row.FrameWidth);
    EXPECT_EQ(shape.Height, row.FrameHeight);
    if (row.PixelAspect > 0)
    {
        EXPECT_NEAR(shape.PixelAspect, row.PixelAspect, 0.01);
    }
    const TPictureBox box = PictureBox(options.FileName, 0, 1);
    EXPECT_LE(std::abs(box.Width - row.Box.Width), 4) << box.Width;
    EXPECT_LE(std::abs(box.Height - row.Box.Height), 4) << box.Height;
    EXPECT_LE(std::abs(box.X - row.Box.X), 4) << box.X;
    EXPECT_LE(std::abs(box.Y - row.Box.Y), 4) << box.Y;
}

INSTANTIATE_TEST_SUITE_P(Presets, PictureFitTest, ::testing::ValuesIn(kFitCases));
