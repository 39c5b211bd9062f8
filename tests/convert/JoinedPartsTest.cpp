// Joining inputs of any kind through a preset: every part is fitted into the first part's frame,
// a part without pictures gets black pictures and one without sound silence, the output lasts as
// long as its parts together and its pictures and sound stay in step at every seam.
#include "ConversionCheck.h"
#include "ConversionQueue.h"
#include "FFLoad.h"
#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace
{
constexpr uint8_t kAvi = 0;
constexpr int32_t kAviOriginalSize = 2; // mpeg4 at the input's size, MP3 stereo 44.1 kHz
constexpr uint8_t kMp4 = 1;
constexpr int32_t kMp4At25Fps = 16; // mpeg4 at the input's size and 25 fps, AAC stereo 48 kHz

class JoinedPartsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(LoadLibraries("lib")) << LastLoadError(); }

    // Joins the files in order with the preset; the output's path, empty when the task failed.
    std::string Join(const std::vector<std::string>& parts, uint8_t format, int32_t preset,
                     const std::string& folder)
    {
        const std::string out = MediaFixtures::FixtureFolder() + folder + "/";
        std::filesystem::create_directories(out);
        std::vector<TQueueInput> inputs;
        for (const std::string& part : parts)
            inputs.push_back({part});
        TFFEncoder encoder;
        const TQueueResult queued =
            QueueJoinedTask(encoder, inputs, TOutputChoice{fcVideo, format, preset, out}, {});
        EXPECT_TRUE(queued.Queued);
        const auto ends = RunQueue(encoder);
        EXPECT_EQ(ends.size(), 1u);
        if (ends.size() != 1 || !ends[0].Finished)
        {
            ADD_FAILURE() << (ends.empty() ? "no end record" : ends[0].ExceptionMsg);
            return {};
        }
        return queued.Rows.front().OutputPath;
    }
};

// The silent WAV's two seconds must show as black pictures over silence in the joined output.
std::string SilentWav()
{
    MediaFixtures::TMediaSpec wav;
    wav.Name = "join-silent.wav";
    wav.DurationSec = 2;
    wav.Width = 0;
    wav.SampleRate = 22050;
    wav.Channels = 1;
    wav.AudioCodec = "pcm_s16le";
    wav.ExtraArgs = {"-af", "volume=0"};
    return MediaFixtures::Generate(wav);
}
} // namespace

TEST_F(JoinedPartsTest, APartOfAnotherShapeIsPillarboxedInTheFirstPartsFrame)
{
    const std::string wide = FlatClip("join-wide.avi", 640, 360);
    const std::string narrow = FlatClip("join-narrow.avi", 320, 240);
    const std::string output = Join({wide, narrow}, kAvi, kAviOriginalSize, "join-shapes");
    ASSERT_FALSE(output.empty());

    const TFrameShape shape = FrameShape(output);
    EXPECT_EQ(shape.Width, 640);
    EXPECT_EQ(shape.Height, 360);
    const TPictureBox first = PictureBox(output, 0.2, 0.6);
    EXPECT_LE(std::abs(first.Width - 640), 4) << first.Width;
    const TPictureBox second = PictureBox(output, 1.2, 0.6);
    EXPECT_LE(std::abs(second.Width - 480), 4) << second.Width; // 4:3 in 360 lines
    EXPECT_LE(std::abs(second.Height - 360), 4) << second.Height;
    EXPECT_LE(std::abs(second.X - 80), 4) << second.X;
}

TEST_F(JoinedPartsTest, VideoWavVideoLastsTheSumWithPicturesThroughoutAndInStepAtTheSeams)
{
    const std::string first = FlatClip(TFlatClip{"join-part1.avi", 640, 360, 1.0, 25, 44100, 2});
    const std::string third = FlatClip(TFlatClip{"join-part3.avi", 320, 240, 1.5, 30, 48000, 1});
    const std::string output = Join({first, SilentWav(), third}, kMp4, kMp4At25Fps, "join-wav");
    ASSERT_FALSE(output.empty());

    EXPECT_NEAR(static_cast<double>(ContainerDurationUs(output)) / 1e6, 4.5, 0.1);
    // Pictures run from start to end without a hole (at 25 fps, 40 ms apart).
    const std::vector<int64_t> pictures = VideoTimesUs(output);
    ASSERT_FALSE(pictures.empty());
    EXPECT_LE(pictures.front(), 40000);
    EXPECT_GE(pictures.back(), 4500000 - 80000);
    for (size_t i = 1; i < pictures.size(); ++i)
        EXPECT_LE(pictures[i] - pictures[i - 1], 60000) << "at " << pictures[i];

    // The WAV's part: black pictures and its silence, starting and ending together.
    const std::vector<TSpan> black = BlackSpans(output);
    const std::vector<TSpan> silent = SilentSpans(output);
    ASSERT_EQ(black.size(), 1u);
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_NEAR(black[0].Start, 1.0, 0.05);
    EXPECT_NEAR(black[0].End, 3.0, 0.05);
    EXPECT_LT(std::fabs(black[0].Start - silent[0].Start), 0.04) << black[0].Start << " " << silent[0].Start;
    EXPECT_LT(std::fabs(black[0].End - silent[0].End), 0.04) << black[0].End << " " << silent[0].End;
}
