// The audio sync method ("async"): audio whose time stamps and samples disagree is padded,
// trimmed or stretched so that it stays where its time stamps put it.
#include "EngineOptionMedia.h"
#include "FFEncode.h"
#include "MediaFixtures.h"
#include "TranscodeSupport.h"

#include <gtest/gtest.h>

namespace
{
class AudioSyncTest : public EngineTest
{
protected:
    // Converts the input's audio into 16-bit PCM WAV with the given "async".
    TTerminateInfo ToWav(const std::string& input, const std::string& output, int audioSync, const std::string& extra = {})
    {
        m_log->Logger().SetLogLevel(llVerbose);
        TFFEncoder encoder;
        TEventRecorder events(encoder);
        const int task = encoder.AddTask(input);
        EXPECT_GE(task, 0) << encoder.LastErrorMessage();
        TOutputOptions options;
        options.AudioSync = audioSync;
        options.ExtraOptions = extra;
        EXPECT_TRUE(encoder.SetOutputFile(task, output, &options)) << encoder.LastErrorMessage();
        encoder.StartTask(1);
        EXPECT_TRUE(events.WaitForFinal());
        const auto ends = events.Ends();
        return ends.empty() ? TTerminateInfo{} : ends.front().Info;
    }
};

constexpr int kSilent = 0;   // inserted silence is exact
constexpr int kAudible = 1000; // the test tone peaks near 4096
} // namespace

TEST_F(AudioSyncTest, ALateStartAndAGapAreFilledWithSilenceOnlyWhenAsked)
{
    const std::string input = LateGappedAudioClip();

    // Without "async" the samples follow one another: the late start and the gap vanish.
    const std::string plain = OutputPath("late-gapped-plain.wav");
    TTerminateInfo end = ToWav(input, plain, 0);
    ASSERT_TRUE(end.Finished) << end.ExceptionMsg;
    TLoudness loudness = ReadLoudness(plain);
    EXPECT_NEAR(loudness.DurationSec, 2.5, 0.05);
    EXPECT_GT(loudness.Quietest(0.0, 2.4), kAudible);

    // "async" 1: silence where the time stamps have no samples, the tone where they have.
    const std::string synced = OutputPath("late-gapped-async.wav");
    end = ToWav(input, synced, 1, "v=3");
    ASSERT_TRUE(end.Finished) << end.ExceptionMsg;
    loudness = ReadLoudness(synced);
    EXPECT_NEAR(loudness.DurationSec, 3.3, 0.05);
    EXPECT_EQ(loudness.Peak(0.0, 0.28), kSilent);
    EXPECT_GT(loudness.Quietest(0.32, 1.28), kAudible);
    EXPECT_EQ(loudness.Peak(1.36, 1.78), kSilent);
    EXPECT_GT(loudness.Quietest(1.84, 3.25), kAudible);
    EXPECT_TRUE(m_log->ContainsText("adding 13230 audio samples of silence"));
}

TEST_F(AudioSyncTest, DriftIsStretchedAwayWithoutGaps)
{
    const std::string input = DriftingAudioClip();

    const std::string plain = OutputPath("drifting-plain.wav");
    TTerminateInfo end = ToWav(input, plain, 0);
    ASSERT_TRUE(end.Finished) << end.ExceptionMsg;
    EXPECT_NEAR(ReadLoudness(plain).DurationSec, 3.0, 0.02);

    // Up to 2000 samples a second of stretching follow a drift of 1323 samples a second: the
    // audio grows towards the 3.09 s its time stamps span, and no silence is put in.
    const std::string stretched = OutputPath("drifting-async.wav");
    end = ToWav(input, stretched, 2000, "v=3");
    ASSERT_TRUE(end.Finished) << end.ExceptionMsg;
    const TLoudness loudness = ReadLoudness(stretched);
    EXPECT_GT(loudness.DurationSec, 3.04);
    EXPECT_LT(loudness.DurationSec, 3.1);
    EXPECT_GT(loudness.Quietest(0.0, loudness.DurationSec - 0.02), kAudible);
    bool compensated = false;
    for (const std::string& line : m_log->LinesStartingWith("compensating audio timestamp drift:"))
        compensated = compensated || line.find(" in:44100") != std::string::npos;
    EXPECT_TRUE(compensated);
    EXPECT_TRUE(m_log->LinesStartingWith("adding ").empty());
}

TEST_F(AudioSyncTest, AJoinedPartWithShortAudioIsPaddedSoTheNextPartStaysInStep)
{
    // The first part's audio stops 0.5 s before its video; the second part starts after the video.
    TFFEncoder encoder;
    TEventRecorder events(encoder);
    const int task = encoder.AddTask(ShortAudioClip());
    ASSERT_GE(task, 0) << encoder.LastErrorMessage();
    ASSERT_TRUE(encoder.AddInputFile(task, Clip("join-a.avi", 2))) << encoder.LastErrorMessage();
    TOutputOptions options;
    options.JoinInputs = true;
    options.AudioCodec = "pcm_s16le";
    options.AudioSync = 1;
    const std::string output = OutputPath("joined-short-audio.mkv");
    ASSERT_TRUE(encoder.SetOutputFile(task, output, &options)) << encoder.LastErrorMessage();
    encoder.StartTask(1);
    ASSERT_TRUE(events.WaitForFinal());
    const TTerminateInfo end = events.Ends().front().Info;
    ASSERT_TRUE(end.Finished) << end.ExceptionMsg;

    const TLoudness loudness = ReadLoudness(output);
    EXPECT_NEAR(loudness.DurationSec, 4.0, 0.05);
    EXPECT_GT(loudness.Quietest(0.0, 1.48), kAudible);
    EXPECT_EQ(loudness.Peak(1.52, 1.98), kSilent);
    EXPECT_GT(loudness.Quietest(2.04, 3.95), kAudible);
}
