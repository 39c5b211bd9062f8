// Task set-up and the loop over real clips: joined inputs, the engine's encoder fall-backs, the
// copy refusals, limits, and damaged inputs or outputs that must end one task and not the queue.
#include "FFEncode.h"
#include "MainThread.h"
#include "MediaFixtures.h"
#include "TranscodeSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace MediaFixtures;

namespace
{
// Runs the queued tasks on worker threads and returns the end records (final record last).
std::vector<TEndRecord> RunQueue(TFFEncoder& encoder, TEventRecorder& events)
{
    // The end records are read only after the final record has arrived, so every task's record is
    // present.
    encoder.StartTask(1);
    EXPECT_TRUE(events.WaitForFinal());
    return events.Ends();
}

using TranscodeSetupTest = EngineTest;
} // namespace

TEST_F(TranscodeSetupTest, TwoInputsJoinIntoOneContinuousOutput)
{
    TFFEncoder encoder;
    // The interval gives progress records during the short run; they are checked at the end.
    encoder.SetProgressInterval(100);
    TEventRecorder events(encoder);
    const std::string first = Clip("join-a.avi", 2);
    // The second clip has a different picture size and audio rate, which the join must fit to the
    // first.
    const std::string second = Clip("join-b.avi", 2, 320, 240, 48000);
    const int task = encoder.AddTask(first);
    ASSERT_TRUE(encoder.AddInputFile(task, second)) << encoder.LastErrorMessage();
    TOutputOptions options;
    options.VideoCodec = "mpeg4";
    options.AudioCodec = "aac";
    options.JoinInputs = true;
    const std::string output = OutputPath("joined.mp4");
    ASSERT_TRUE(encoder.SetOutputFile(task, output, &options)) << encoder.LastErrorMessage();
    EXPECT_TRUE(encoder.Task(task)->Joined());
    // The total is the sum of two 2 s inputs: about 4,000,000 µs, with a tolerance of 100,000.
    EXPECT_NEAR(static_cast<double>(encoder.Task(task)->TotalDuration()), 4e6, 1e5);
    // A joined task may have only one output, so the second call is refused with this text.
    EXPECT_FALSE(encoder.SetOutputFile(task, OutputPath("joined-2.mp4"), &options));
    EXPECT_EQ(encoder.LastErrorMessage(), "Cannot join more than one output file.");

    const auto ends = RunQueue(encoder, events);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[0].Info.Finished) << ends[0].Info.ExceptionMsg;

    const TWrittenFile file = ReadWrittenFile(output);
    ASSERT_TRUE(file.Opened);
    EXPECT_EQ(file.Width, 160); // the first input sets the picture settings; the second is fitted into them
    // 2 s + 2 s at 25 fps gives 100 pictures. Every step must be about 40,000 µs (1/25 s), across
    // the boundary too, so the join leaves no gap or overlap.
    ASSERT_EQ(file.VideoPtsUs.size(), 100u);
    for (size_t i = 1; i < file.VideoPtsUs.size(); ++i)
        EXPECT_NEAR(static_cast<double>(file.VideoPtsUs[i] - file.VideoPtsUs[i - 1]), 40000, 1000) << "at frame " << i;
    EXPECT_NEAR(static_cast<double>(file.AudioEndUs), 4e6, 1e5);

    const auto progress = events.Progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().Info.CurrentFrame, 100); // the frame count runs on over the boundary
    // Records name the input being appended: 0, then 1, and -1 in the last one.
    EXPECT_EQ(progress.back().Info.FileIndex, -1);
    // All records but the last name input 0 or 1, and the index never goes back from 1 to 0.
    for (size_t i = 0; i + 1 < progress.size(); ++i)
    {
        EXPECT_TRUE(progress[i].Info.FileIndex == 0 || progress[i].Info.FileIndex == 1);
        if (i > 0)
        {
            EXPECT_GE(progress[i].Info.FileIndex, progress[i - 1].Info.FileIndex);
        }
    }
    // Every record reports the joined total, not one input's length.
    for (const TProgressRecord& record : progress)
        EXPECT_NEAR(static_cast<double>(record.Info.TotalDuration), 4e6, 1e5);
}

TEST_F(TranscodeSetupTest, JoinFillsAPartWithoutPicturesAndOneInputIsNotAJoin)
{
    TFFEncoder encoder;
    TEventRecorder events(encoder);
    const std::string video = Clip("join-video.avi", 1);
    TOutputOptions options;
    options.JoinInputs = true;
    const int mixed = encoder.AddTask(video);
    ASSERT_TRUE(encoder.AddInputFile(mixed, AudioOnlyMp3()));
    ASSERT_TRUE(encoder.SetOutputFile(mixed, OutputPath("join-mixed.avi"), &options)) << encoder.LastErrorMessage();
    const int single = encoder.AddTask(video);
    ASSERT_TRUE(encoder.SetOutputFile(single, OutputPath("join-single.avi"), &options));
    // With a single input, JoinInputs does not make a join.
    EXPECT_FALSE(encoder.Task(single)->Joined());

    const auto ends = RunQueue(encoder, events);
    // Two task ends plus the final record.
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_TRUE(ends[0].Info.Finished) << ends[0].Info.ExceptionMsg;
    // The MP3's two seconds come with black pictures: 1 s + 2 s of pictures at 25 fps.
    const TWrittenFile joined = ReadWrittenFile(OutputPath("join-mixed.avi"));
    ASSERT_TRUE(joined.Opened);
    // 25 pictures from the 1 s clip plus 50 filled pictures for the 2 s MP3 give about 75.
    EXPECT_NEAR(static_cast<double>(joined.VideoPtsUs.size()), 75, 1);
    EXPECT_NEAR(static_cast<double>(joined.AudioEndUs), 3e6, 1e5);
    EXPECT_TRUE(ends[1].Info.Finished) << ends[1].Info.ExceptionMsg;
    EXPECT_EQ(ReadWrittenFile(OutputPath("join-single.avi")).VideoPtsUs.size(), 25u);
}

TEST_F(TranscodeSetupTest, EncoderFallBacksLetAskedSettingsOpen)
{
    TFFEncoder encoder;
    TEventRecorder events(encoder);
    // 3GP's default audio codec has no encoder in this build: aac takes its place.
    ASSERT_EQ(encoder.AddTask(Clip("fallback.avi", 1, 176, 144)), 0);
    ASSERT_TRUE(encoder.SetOutputFile(0, OutputPath("fallback.3gp"))) << encoder.LastErrorMessage();
    // An odd picture size for libx264 4:2:0 is rounded down to even.
    TOutputOptions x264;
    x264.VideoCodec = "libx264";
    x264.AudioCodec = "aac";
    // The warning below shows that this input is 641x361, which becomes 640x360.
    ASSERT_EQ(encoder.AddTask(MkvOddSize()), 1);
    ASSERT_TRUE(encoder.SetOutputFile(1, OutputPath("odd.mp4"), &x264)) << encoder.LastErrorMessage();
    // mp2 tops out at 384 kbit/s; 22500 Hz is no aac rate.
    TOutputOptions mp2;
    mp2.AudioCodec = "mp2";
    // 448,000 is above mp2's 384,000 limit, so the bit rate is capped with a warning instead of
    // failing the open.
    mp2.AudioBitrate = 448000;
    ASSERT_EQ(encoder.AddTask(Clip("fallback.avi", 1, 176, 144)), 2);
    ASSERT_TRUE(encoder.SetOutputFile(2, OutputPath("fallback.mpg"), &mp2)) << encoder.LastErrorMessage();
    TOutputOptions rate;
    rate.AudioCodec = "aac";
    // The closest supported rate, 22,050, replaces 22,500.
    rate.AudioSampleRate = 22500;
    ASSERT_EQ(encoder.AddTask(AudioOnlyMp3()), 3);
    ASSERT_TRUE(encoder.SetOutputFile(3, OutputPath("rate.m4a"), &rate)) << encoder.LastErrorMessage();

    const auto ends = RunQueue(encoder, events);
    // Four task ends plus the final record. Each of the four must finish, so every fall-back let
    // its encoder open.
    ASSERT_EQ(ends.size(), 5u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(ends[i].Info.Finished) << i << ": " << ends[i].Info.ExceptionMsg;
    EXPECT_EQ(ReadWrittenFile(OutputPath("fallback.3gp")).AudioCodec, "aac");
    const TWrittenFile odd = ReadWrittenFile(OutputPath("odd.mp4"));
    EXPECT_EQ(odd.Width, 640);
    EXPECT_EQ(odd.Height, 360);
    EXPECT_TRUE(m_log->Contains(llWarning, "Frame size 641x361 not supported by libx264, using 640x360"));
    EXPECT_TRUE(m_log->Contains(llWarning, "Audio bit rate 448000 not supported by mp2, using 384000"));
    EXPECT_EQ(ReadWrittenFile(OutputPath("rate.m4a")).SampleRate, 22050);
    EXPECT_TRUE(m_log->Contains(llWarning, "Requested sampling rate unsupported using closest supported (22050)"));
}

TEST_F(TranscodeSetupTest, StreamCopyAndWhatForbidsIt)
{
    TFFEncoder encoder;
    TEventRecorder events(encoder);
    const std::string input = Clip("copy.avi", 1);
    TOutputOptions copy;
    copy.VideoCodec = "copy";
    copy.AudioCodec = "copy";
    ASSERT_EQ(encoder.AddTask(input), 0);
    ASSERT_TRUE(encoder.SetOutputFile(0, OutputPath("copy.mkv"), &copy)) << encoder.LastErrorMessage();
    const auto ends = RunQueue(encoder, events);
    EXPECT_TRUE(ends[0].Info.Finished) << ends[0].Info.ExceptionMsg;
    const TWrittenFile copied = ReadWrittenFile(OutputPath("copy.mkv"));
    EXPECT_EQ(copied.VideoCodec, "mpeg4");
    EXPECT_EQ(copied.AudioCodec, "mp2");
    // Copying keeps one packet per picture: 25 for the 1 s clip.
    EXPECT_EQ(copied.VideoPtsUs.size(), 25u);

    encoder.ClearTasks();
    // A fresh recorder keeps the refused run's records apart from those of the first run.
    TEventRecorder again(encoder);
    // Preview adds post hooks that need decoded pictures, so stream copy is refused and no file is
    // written.
    encoder.SetPreview(true);
    ASSERT_EQ(encoder.AddTask(input), 0);
    ASSERT_TRUE(encoder.SetOutputFile(0, OutputPath("copy-preview.mkv"), &copy));
    const auto refused = RunQueue(encoder, again);
    EXPECT_TRUE(refused[0].Info.Exception);
    EXPECT_EQ(refused[0].Info.ExceptionMsg, "-vcodec copy and PostHooks are incompatible (frames are not decoded)");
    EXPECT_FALSE(std::filesystem::exists(OutputPath("copy-preview.mkv")));
}

TEST_F(TranscodeSetupTest, RecordingTimeAndDisabledKindsShapeTheOutput)
{
    TFFEncoder encoder;
    TEventRecorder events(encoder);
    const std::string input = Clip("limits.avi", 3);
    TOutputOptions shortened;
    // 1,000,000 µs keeps 1 s of the 3 s clip: 25 pictures at 25 fps.
    shortened.RecordingTime = 1000000;
    ASSERT_EQ(encoder.AddTask(input), 0);
    ASSERT_TRUE(encoder.SetOutputFile(0, OutputPath("limits-t.avi"), &shortened));
    TInputOptions noVideo;
    // "vn=1" drops the video, so the output has only an audio stream. AddTask also fills in
    // FileName with the input path.
    noVideo.ExtraOptions = "vn=1";
    ASSERT_EQ(encoder.AddTask(input, &noVideo), 1);
    EXPECT_EQ(noVideo.FileName, input);
    ASSERT_TRUE(encoder.SetOutputFile(1, OutputPath("limits-vn.mkv")));
    // 25 pictures a second into a 30 fps stream: every fifth picture is sent twice.
    TOutputOptions faster;
    faster.FrameRate = "30";
    faster.RecordingTime = 1000000;
    ASSERT_EQ(encoder.AddTask(input), 2);
    ASSERT_TRUE(encoder.SetOutputFile(2, OutputPath("limits-30.avi"), &faster));
    const auto ends = RunQueue(encoder, events);
    EXPECT_TRUE(ends[0].Info.Finished && ends[1].Info.Finished && ends[2].Info.Finished);
    // The 1 s limit at 30 fps gives about 30 pictures.
    EXPECT_NEAR(static_cast<double>(ReadWrittenFile(OutputPath("limits-30.avi")).VideoPtsUs.size()), 30, 1);
    const TWrittenFile cut = ReadWrittenFile(OutputPath("limits-t.avi"));
    EXPECT_EQ(cut.VideoPtsUs.size(), 25u);
    const TWrittenFile audioOnly = ReadWrittenFile(OutputPath("limits-vn.mkv"));
    EXPECT_EQ(audioOnly.VideoStreams, 0);
    EXPECT_EQ(audioOnly.AudioStreams, 1);
}

TEST_F(TranscodeSetupTest, BadInputsFailTheirTaskOnly)
{
    TFFEncoder encoder;
    TEventRecorder events(encoder);
    // A zero-byte file and a text file are refused at AddTask with -1. The text file's message
    // starts with its path and ": ".
    EXPECT_EQ(encoder.AddTask(ZeroByteFile("empty.avi")), -1);
    EXPECT_FALSE(encoder.LastErrorMessage().empty());
    const std::string text = TextFile("notes.avi", "not a video at all\n");
    EXPECT_EQ(encoder.AddTask(text), -1);
    EXPECT_EQ(encoder.LastErrorMessage().rfind(text + ": ", 0), 0u) << encoder.LastErrorMessage();

    const std::string good = Clip("victim.avi", 2);
    const std::string flipped = BitFlippedCopy(good, "flipped.avi", 4096, 97);
    const std::string truncated = TruncatedCopy(good, "truncated.avi", MediaFixtures::FileSize(good) / 2);
    // The digest is taken before the run, so the check at the end shows that reading the damaged
    // file left it unchanged.
    const std::string digest = FileDigest(flipped);
    int next = 0;
    for (const std::string& damaged : {flipped, truncated})
    {
        const int task = encoder.AddTask(damaged);
        if (task < 0)
            continue; // refused at the open: also fine
        ASSERT_TRUE(encoder.SetOutputFile(task, OutputPath("damaged-" + std::to_string(next++) + ".avi")));
    }
    const int last = encoder.AddTask(good);
    ASSERT_TRUE(encoder.SetOutputFile(last, OutputPath("after-damage.avi")));
    // Writing over an input would destroy it: refused.
    EXPECT_FALSE(encoder.SetOutputFile(last, good));
    const auto ends = RunQueue(encoder, events);
    // Damaged files may have been refused at AddTask, so the count comes from TaskCount: one end
    // per task plus the final record.
    ASSERT_EQ(ends.size(), static_cast<size_t>(encoder.TaskCount()) + 1);
    // The good task, added last, ends second to last and finishes, so the damaged tasks before it
    // did not stop the queue.
    const TEndRecord& goodEnd = ends[ends.size() - 2];
    EXPECT_EQ(goodEnd.Info.TaskIndex, last);
    EXPECT_TRUE(goodEnd.Info.Finished) << goodEnd.Info.ExceptionMsg;
    // Any task that ends with an exception must carry a text.
    for (const TEndRecord& end : ends)
    {
        if (end.Info.Exception)
        {
            EXPECT_FALSE(end.Info.ExceptionMsg.empty());
        }
    }
    EXPECT_EQ(FileDigest(flipped), digest);
}

TEST_F(TranscodeSetupTest, AFullDeviceEndsTheTaskWithAnErrorText)
{
    TFFEncoder encoder;
    TEventRecorder events(encoder);
    ASSERT_EQ(encoder.AddTask(Clip("full.avi", 2)), 0);
    TOutputOptions options;
    options.FormatName = "avi";
    // The format is named explicitly because "/dev/full" has no extension. On Linux, writes to
    // this device fail with "No space left on device".
    ASSERT_TRUE(encoder.SetOutputFile(0, "/dev/full", &options)) << encoder.LastErrorMessage();
    const std::string next = Clip("full-next.avi", 1);
    ASSERT_EQ(encoder.AddTask(next), 1);
    ASSERT_TRUE(encoder.SetOutputFile(1, OutputPath("full-next.avi")));
    const auto ends = RunQueue(encoder, events);
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_TRUE(ends[0].Info.Exception);
    EXPECT_FALSE(ends[0].Info.Finished);
    EXPECT_NE(ends[0].Info.ExceptionMsg.find("No space left on device"), std::string::npos) << ends[0].Info.ExceptionMsg;
    // The full device fails only its own task; the next task still finishes.
    EXPECT_TRUE(ends[1].Info.Finished);
}
