// Picture-side options of a run: the filter chain on every part of a joined task, a looping
// still picture, and limits that end a joined task inside a later part.
#include "EngineOptionMedia.h"
#include "FFEncode.h"
#include "MediaFixtures.h"
#include "TranscodeSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using PictureOptionsTest = EngineTest;

struct TRun
{
    TTerminateInfo End;
    int64_t TotalDuration = 0;
};

// One task over the inputs (joined when there are several) into `output`.
TRun Convert(const std::vector<std::string>& inputs, const std::string& output, TOutputOptions options,
             TInputOptions* inputOptions = nullptr)
{
    TFFEncoder encoder;
    TEventRecorder events(encoder);
    TRun run;
    const int task = encoder.AddTask(inputs.front(), inputOptions);
    EXPECT_GE(task, 0) << encoder.LastErrorMessage();
    for (size_t i = 1; i < inputs.size(); ++i)
        EXPECT_TRUE(encoder.AddInputFile(task, inputs[i])) << encoder.LastErrorMessage();
    options.JoinInputs = inputs.size() > 1;
    EXPECT_TRUE(encoder.SetOutputFile(task, output, &options)) << encoder.LastErrorMessage();
    run.TotalDuration = encoder.Task(task)->TotalDuration();
    encoder.StartTask(1);
    EXPECT_TRUE(events.WaitForFinal());
    const auto ends = events.Ends();
    if (!ends.empty())
        run.End = ends.front().Info;
    return run;
}

std::vector<std::string> JoinPair()
{
    return {Clip("join-a.avi", 2), Clip("join-b.avi", 2, 320, 240, 48000)};
}
} // namespace

TEST_F(PictureOptionsTest, TheFilterChainShapesEveryPartOfAJoin)
{
    // 160x120, 320x240, 160x120, encoded at 160x120 (the last input opened sets the size): the
    // middle part is brought to that size before the chain, so all are cropped alike to 80x60,
    // and all lose their colour.
    TOutputOptions options;
    options.VideoFilters = "crop=iw/2:ih/2:0:0,hue=s=0";
    const std::string output = OutputPath("join-filtered.avi");
    std::vector<std::string> inputs = JoinPair();
    inputs.push_back(inputs.front());
    const TRun run = Convert(inputs, output, options);
    ASSERT_TRUE(run.End.Finished) << run.End.ExceptionMsg;

    const TWrittenFile file = ReadWrittenFile(output);
    EXPECT_EQ(file.Width, 80);
    EXPECT_EQ(file.Height, 60);
    EXPECT_NEAR(static_cast<double>(run.TotalDuration), 6.0e6, 0.15e6);
    ASSERT_EQ(file.VideoPtsUs.size(), 150u);
    EXPECT_NEAR(static_cast<double>(file.VideoPtsUs.back()), 5.96e6, 0.05e6);
    EXPECT_NEAR(static_cast<double>(file.AudioEndUs), 6.0e6, 0.1e6);
    const std::vector<int> spreads = ChromaSpread(output);
    ASSERT_EQ(spreads.size(), file.VideoPtsUs.size());
    EXPECT_LE(*std::max_element(spreads.begin(), spreads.end()), 4);
}

TEST_F(PictureOptionsTest, AFrameLimitEndsAJoinInsideItsSecondPartCleanly)
{
    // 50 pictures in the first part; the limit lands in the second, and the encoders are
    // drained through the part that was being read.
    TOutputOptions options;
    options.ExtraOptions = "vframes=60";
    const std::string output = OutputPath("join-limited.avi");
    const TRun run = Convert(JoinPair(), output, options);
    ASSERT_TRUE(run.End.Finished) << run.End.ExceptionMsg;
    EXPECT_FALSE(run.End.Exception);
    const TWrittenFile file = ReadWrittenFile(output);
    EXPECT_EQ(file.VideoPtsUs.size(), 60u);
    EXPECT_GT(file.AudioEndUs, 2'000'000);

    // A recording time inside the second part ends the run there too.
    options.ExtraOptions.clear();
    options.RecordingTime = 3'000'000;
    const std::string timed = OutputPath("join-timed.avi");
    const TRun timedRun = Convert(JoinPair(), timed, options);
    ASSERT_TRUE(timedRun.End.Finished) << timedRun.End.ExceptionMsg;
    EXPECT_NEAR(static_cast<double>(ReadWrittenFile(timed).VideoPtsUs.size()), 75, 2);
}

TEST_F(PictureOptionsTest, AStillPictureLoopsUntilTheRecordingTime)
{
    TInputOptions looping;
    looping.ExtraOptions = "loop_input=1";
    TOutputOptions options;
    options.RecordingTime = 2'000'000;
    const std::string output = OutputPath("still-looped.avi");
    TRun run = Convert({StillPicture()}, output, options, &looping);
    ASSERT_TRUE(run.End.Finished) << run.End.ExceptionMsg;
    TWrittenFile file = ReadWrittenFile(output);
    EXPECT_EQ(file.Width, 96);
    EXPECT_NEAR(static_cast<double>(file.VideoPtsUs.size()), 50, 1);

    // Without an end the picture repeats until the run is stopped; the output stays valid.
    {
        TFFEncoder encoder;
        encoder.SetProgressInterval(100);
        TEventRecorder events(encoder);
        const int task = encoder.AddTask(StillPicture(), &looping);
        ASSERT_GE(task, 0) << encoder.LastErrorMessage();
        const std::string endless = OutputPath("still-endless.avi");
        ASSERT_TRUE(encoder.SetOutputFile(task, endless)) << encoder.LastErrorMessage();
        encoder.StartTask(1);
        ASSERT_TRUE(events.WaitFor([&] {
            const auto progress = events.Progress();
            return events.FinalSeen() || (!progress.empty() && progress.back().Info.CurrentFrame > 100);
        }));
        encoder.Stop(true);
        ASSERT_TRUE(events.WaitForFinal());
        const TTerminateInfo end = events.Ends().front().Info;
        EXPECT_FALSE(end.Finished);
        EXPECT_FALSE(end.Exception) << end.ExceptionMsg;
        EXPECT_GT(ReadWrittenFile(endless).VideoPtsUs.size(), 100u);
    }

    // Without "loop_input" a picture is one frame, whatever the recording time.
    const std::string plain = OutputPath("still-plain.avi");
    run = Convert({StillPicture()}, plain, options);
    ASSERT_TRUE(run.End.Finished) << run.End.ExceptionMsg;
    EXPECT_EQ(ReadWrittenFile(plain).VideoPtsUs.size(), 1u);
}
