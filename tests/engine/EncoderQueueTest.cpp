// The encoder component's queue over real conversions of generated clips: per-file tasks, the
// orders of StartTask, stopping, progress records, capacity and the while-working guard.
#include "FFEncode.h"
#include "FFmpegException.h"
#include "MainThread.h"
#include "MediaFixtures.h"
#include "TranscodeSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>

using namespace MediaFixtures;

namespace
{
// MPEG-4 video with AAC audio, the other output options left at their defaults.
TOutputOptions Mp4Options()
{
    TOutputOptions options;
    options.VideoCodec = "mpeg4";
    options.AudioCodec = "aac";
    return options;
}

// Adds a task for the input and gives it one output; failures count as test failures but the index
// is still returned, and a null options pointer passes no output options.
int QueueTask(TFFEncoder& encoder, const std::string& input, const std::string& output, TOutputOptions* options = nullptr)
{
    const int index = encoder.AddTask(input);
    EXPECT_GE(index, 0) << encoder.LastErrorMessage();
    EXPECT_TRUE(encoder.SetOutputFile(index, output, options)) << encoder.LastErrorMessage();
    return index;
}

using EncoderQueueTest = EngineTest;
} // namespace

TEST_F(EncoderQueueTest, PerFileTasksConvertAndReportInOrder)
{
    TFFEncoder encoder;
    TEventRecorder events(encoder);
    const std::string a = Clip("queue-a.avi", 1);
    const std::string b = AudioOnlyMp3();
    // Taken before the run so the check at the end can show the conversion left the input
    // untouched.
    const std::string inputDigest = FileDigest(a);
    TOutputOptions mp4 = Mp4Options();
    QueueTask(encoder, a, OutputPath("queue-a.mp4"), &mp4);
    QueueTask(encoder, b, OutputPath("queue-b.wav"));
    // StartTask(1) runs the queued tasks one at a time on another thread; WaitForFinal waits for
    // the record that ends the whole run.
    encoder.StartTask(1);
    ASSERT_TRUE(events.WaitForFinal());

    const auto ends = events.Ends();
    // One end record per task, plus a final one whose TaskIndex is -1 that closes the run.
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends.back().Info.TaskIndex, -1);
    EXPECT_TRUE(ends.back().Info.Finished);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(ends[static_cast<size_t>(i)].Info.TaskIndex, i);
        EXPECT_TRUE(ends[static_cast<size_t>(i)].Info.Finished);
        EXPECT_FALSE(ends[static_cast<size_t>(i)].Info.Exception) << ends[static_cast<size_t>(i)].Info.ExceptionMsg;
        // Task end records come from the worker thread, unlike the StartTask(0) case below.
        EXPECT_NE(ends[static_cast<size_t>(i)].Thread, std::this_thread::get_id());
    }
    const TWrittenFile video = ReadWrittenFile(OutputPath("queue-a.mp4"));
    ASSERT_TRUE(video.Opened);
    EXPECT_EQ(video.VideoStreams, 1);
    EXPECT_EQ(video.AudioStreams, 1);
    EXPECT_EQ(video.VideoCodec, "mpeg4");
    EXPECT_EQ(video.AudioCodec, "aac");
    // The one-second clip gives 25 video time stamps, 25 frames at 25 a second.
    EXPECT_EQ(video.VideoPtsUs.size(), 25u);
    EXPECT_NEAR(static_cast<double>(video.DurationUs), 1e6, 1e5);
    const TWrittenFile audio = ReadWrittenFile(OutputPath("queue-b.wav"));
    ASSERT_TRUE(audio.Opened);
    EXPECT_EQ(audio.VideoStreams, 0); // an audio-only input gives an audio-only output
    EXPECT_NEAR(static_cast<double>(audio.DurationUs), 2e6, 1e5);
    EXPECT_EQ(FileDigest(a), inputDigest);

    // Idle again only after ClearTasks; then the queue takes new work.
    EXPECT_THROW(encoder.AddTask(a), FFmpegException);
    encoder.ClearTasks();
    EXPECT_EQ(encoder.TaskCount(), 0);
    EXPECT_GE(encoder.AddTask(a), 0);
}

TEST_F(EncoderQueueTest, ProgressRecordsRunOnTheMainThreadAndEndWithTheLastReport)
{
    TFFEncoder encoder;
    // Values below 100 are raised to 100: asking for 50 reads back 100, while 101 is kept as
    // given.
    encoder.SetProgressInterval(50);
    EXPECT_EQ(encoder.ProgressInterval(), 100);
    encoder.SetProgressInterval(101);
    EXPECT_EQ(encoder.ProgressInterval(), 101);
    encoder.SetProgressInterval(100);
    TEventRecorder events(encoder);
    TOutputOptions mp4 = Mp4Options();
    // An eight-second clip: 8e6 µs in total and, at 25 frames a second, the 200 frames the last
    // report counts.
    const std::string input = Clip("progress.avi", 8);
    QueueTask(encoder, input, OutputPath("progress.mp4"), &mp4);
    encoder.StartTask(1);
    ASSERT_TRUE(events.WaitForFinal());

    const auto progress = events.Progress();
    ASSERT_FALSE(progress.empty());
    int64_t previous = 0;
    for (const TProgressRecord& record : progress)
    {
        // Every record arrives on the main thread, with CurrentDuration never going backwards and
        // always at least 10000 µs.
        EXPECT_TRUE(record.OnMainThread);
        EXPECT_EQ(record.Info.TaskIndex, 0);
        EXPECT_GE(record.Info.CurrentDuration, previous);
        EXPECT_GE(record.Info.CurrentDuration, 10000);
        EXPECT_NEAR(static_cast<double>(record.Info.TotalDuration), 8e6, 1e5);
        previous = record.Info.CurrentDuration;
    }
    // Every record but the last carries FileIndex 0; the last has -1, marking the report sent once
    // the task has ended.
    for (size_t i = 0; i + 1 < progress.size(); ++i)
        EXPECT_EQ(progress[i].Info.FileIndex, 0);
    const TProgressInfo& last = progress.back().Info;
    EXPECT_EQ(last.FileIndex, -1);
    EXPECT_EQ(last.CurrentFrame, 200);
    EXPECT_NEAR(static_cast<double>(last.CurrentDuration), 8e6, 1.5e5);
    EXPECT_GE(last.CurrentDuration, last.TotalDuration); // a task that ran to its end shows all of it done
    // The last report's CurrentSize equals the finished file's size, so it is taken after the
    // output was closed.
    EXPECT_EQ(last.CurrentSize, static_cast<int64_t>(std::filesystem::file_size(OutputPath("progress.mp4"))));
    EXPECT_GT(last.BitRate, 0.0f);
}

TEST_F(EncoderQueueTest, StopDuringTheSecondOfThreeTasks)
{
    TFFEncoder encoder;
    encoder.SetProgressInterval(100);
    TEventRecorder events(encoder);
    TOutputOptions mp4 = Mp4Options();
    const std::string small = Clip("stop-first.avi", 1);
    QueueTask(encoder, small, OutputPath("stop-0.mp4"), &mp4);
    QueueTask(encoder, LongClip(), OutputPath("stop-1.mp4"), &mp4);
    QueueTask(encoder, small, OutputPath("stop-2.mp4"), &mp4);
    encoder.StartTask(1);
    // Atomic because the progress callback sets it while the wait predicate reads it; it latches
    // once task 1 has encoded a frame, so the stop lands inside the second task.
    std::atomic<bool> secondRunning{false};
    events.OnProgress = [&](const TProgressInfo& info) {
        if (info.TaskIndex == 1 && info.CurrentFrame > 0)
            secondRunning = true;
    };
    ASSERT_TRUE(events.WaitFor([&] { return secondRunning.load(); }));
    encoder.Stop(true);
    // Stop(true) returns when the running task's thread has finished; the records follow.
    ASSERT_TRUE(events.WaitForFinal());

    const auto ends = events.Ends();
    // Three task end records plus the final one, though only the first task ran to its end.
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_EQ(ends.back().Info.TaskIndex, -1);
    // Looks records up by TaskIndex so the test does not depend on the order they arrive in.
    auto endOf = [&](int task) {
        return *std::find_if(ends.begin(), ends.end(), [&](const TEndRecord& r) { return r.Info.TaskIndex == task; });
    };
    EXPECT_TRUE(endOf(0).Info.Finished);
    // A stopped task and one that never started both end unfinished and without an exception,
    // which keeps a stop apart from a failure.
    EXPECT_FALSE(endOf(1).Info.Finished);
    EXPECT_FALSE(endOf(1).Info.Exception) << endOf(1).Info.ExceptionMsg;
    EXPECT_FALSE(endOf(2).Info.Finished);
    EXPECT_FALSE(endOf(2).Info.Exception);

    // The stopped output is complete: an MP4 without its trailer could not be opened.
    const TWrittenFile stopped = ReadWrittenFile(OutputPath("stop-1.mp4"));
    ASSERT_TRUE(stopped.Opened);
    EXPECT_GT(stopped.VideoPtsUs.size(), 0u);
    // Under 39 s of output shows the stop cut the long clip short.
    EXPECT_LT(stopped.DurationUs, 39000000);
    // The unwritten output of task 2 is looked for only after ClearTasks.
    encoder.ClearTasks();
    EXPECT_FALSE(std::filesystem::exists(OutputPath("stop-2.mp4"))); // never written, so removed
}

// A stop does not wait for an encoder that holds many pictures back (libx264's look-ahead): what
// it has handed out is kept, the rest dropped, and the trailer still makes the file whole.
TEST_F(EncoderQueueTest, StoppingADelayingEncoderStillLeavesAValidShorterOutput)
{
    TFFEncoder encoder;
    encoder.SetProgressInterval(100);
    TEventRecorder events(encoder);
    TOutputOptions h264;
    h264.VideoCodec = "libx264";
    h264.AudioCodec = "aac";
    QueueTask(encoder, LongClip(), OutputPath("stop-h264.mp4"), &h264);
    std::atomic<bool> running{false};
    // Latches once more than 50 frames are reported, so the stop comes while libx264 holds
    // pictures back.
    events.OnProgress = [&](const TProgressInfo& info) { running = running || info.CurrentFrame > 50; };
    encoder.StartTask(1);
    ASSERT_TRUE(events.WaitFor([&] { return running.load(); }));
    encoder.Stop(true);
    ASSERT_TRUE(events.WaitForFinal());

    const auto ends = events.Ends();
    // One task end record plus the final one.
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_FALSE(ends[0].Info.Finished);
    EXPECT_FALSE(ends[0].Info.Exception) << ends[0].Info.ExceptionMsg;
    const TWrittenFile stopped = ReadWrittenFile(OutputPath("stop-h264.mp4"));
    ASSERT_TRUE(stopped.Opened);
    EXPECT_GT(stopped.VideoPtsUs.size(), 0u);
    // Audio reached the file as well as video.
    EXPECT_GT(stopped.AudioEndUs, 0);
    EXPECT_LT(stopped.DurationUs, 39000000);
    // The last report shows what was written, not the whole clip.
    EXPECT_LT(events.Progress().back().Info.CurrentDuration, 39000000);
}

TEST_F(EncoderQueueTest, StartTaskZeroRunsEverythingInTheCallingThread)
{
    TFFEncoder encoder;
    TEventRecorder events(encoder);
    const std::string input = Clip("sync.avi", 1);
    QueueTask(encoder, input, OutputPath("sync-0.avi"));
    QueueTask(encoder, input, OutputPath("sync-1.avi"));
    // StartTask(0) returns only after every task and the final record, so the ends can be read at
    // once, all from this thread.
    encoder.StartTask(0);
    const auto ends = events.Ends();
    ASSERT_EQ(ends.size(), 3u);
    for (const TEndRecord& end : ends)
        EXPECT_EQ(end.Thread, std::this_thread::get_id());
    EXPECT_EQ(ends[0].Info.TaskIndex, 0);
    EXPECT_EQ(ends[1].Info.TaskIndex, 1);
    EXPECT_EQ(ends[2].Info.TaskIndex, -1);
    EXPECT_TRUE(ends[0].Info.Finished && ends[1].Info.Finished);
}

TEST_F(EncoderQueueTest, StartTaskTwoRunsAtMostTwoAtOnceAndEndsWithTheFinalRecord)
{
    TFFEncoder encoder;
    encoder.SetProgressInterval(100);
    TEventRecorder events(encoder);
    const std::string input = Clip("pair.avi", 3);
    for (int i = 0; i < 5; ++i)
        QueueTask(encoder, input, OutputPath("pair-" + std::to_string(i) + ".avi"));
    std::atomic<int> mostRunning{0};
    // At each progress record this counts the tasks reporting Running() and keeps the highest
    // count seen; it only samples, so it bounds what was observed, not every instant.
    events.OnProgress = [&](const TProgressInfo&) {
        int running = 0;
        for (int i = 0; i < encoder.TaskCount(); ++i)
            running += encoder.Task(i)->Running() ? 1 : 0;
        mostRunning = std::max(mostRunning.load(), running);
    };
    encoder.StartTask(2);
    // Right after StartTask(2) returns, the first two tasks have already been started.
    EXPECT_TRUE(encoder.Task(0)->Running() || encoder.Task(0)->Ended());
    EXPECT_TRUE(encoder.Task(1)->Running() || encoder.Task(1)->Ended());
    ASSERT_TRUE(events.WaitForFinal());
    const auto ends = events.Ends();
    // Five task end records and the final one.
    ASSERT_EQ(ends.size(), 6u);
    EXPECT_EQ(ends.back().Info.TaskIndex, -1);
    for (size_t i = 0; i + 1 < ends.size(); ++i)
        EXPECT_TRUE(ends[i].Info.Finished) << ends[i].Info.ExceptionMsg;
    EXPECT_LE(mostRunning.load(), 2);
}

TEST_F(EncoderQueueTest, TwentyInputsAndOutputsAtMost)
{
    TFFEncoder encoder;
    const std::string input = Clip("cap.avi", 1);
    const int task = encoder.AddTask(input);
    ASSERT_GE(task, 0);
    // The input given to AddTask is the first of the 20, so 19 more reach the limit and the next
    // is refused with the message below.
    for (int i = 1; i < 20; ++i)
        ASSERT_TRUE(encoder.AddInputFile(task, input)) << encoder.LastErrorMessage();
    EXPECT_FALSE(encoder.AddInputFile(task, input));
    EXPECT_EQ(encoder.LastErrorMessage(), "max input files 20 reached");
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(encoder.SetOutputFile(task, OutputPath("cap-" + std::to_string(i) + ".avi")))
            << encoder.LastErrorMessage();
    // The 21st output is refused before its file is created.
    EXPECT_FALSE(encoder.SetOutputFile(task, OutputPath("cap-20.avi")));
    EXPECT_EQ(encoder.LastErrorMessage(), "max output files 20 reached");
    EXPECT_FALSE(std::filesystem::exists(OutputPath("cap-20.avi")));
    encoder.RemoveTask(task);
    EXPECT_EQ(encoder.TaskCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(OutputPath("cap-0.avi"))); // opened but never written
}

TEST_F(EncoderQueueTest, OperationsWhileWorkingAreRefused)
{
    TFFEncoder encoder;
    TEventRecorder events(encoder);
    const std::string input = Clip("guard.avi", 1);
    QueueTask(encoder, input, OutputPath("guard.avi"));
    encoder.StartTask(1);
    // Returns the text of an FFmpegException thrown by the call, or an empty string when nothing
    // is thrown, so a call that is not refused fails the comparison.
    auto message = [](const std::function<void()>& call) {
        try
        {
            call();
        }
        catch (const FFmpegException& error)
        {
            return std::string(error.what());
        }
        return std::string();
    };
    // Each guarded method names itself in its refusal; the first test shows AddTask is refused
    // even after the run has ended, until ClearTasks, as the end of this test repeats.
    EXPECT_EQ(message([&] { encoder.AddTask(input); }), "Cannot AddTask while working.");
    EXPECT_EQ(message([&] { encoder.AddInputFile(0, input); }), "Cannot AddInputFile while working.");
    EXPECT_EQ(message([&] { encoder.SetOutputFile(0, input); }), "Cannot SetOutputFile while working.");
    EXPECT_EQ(message([&] { encoder.RemoveTask(0); }), "Cannot RemoveTask while working.");
    EXPECT_EQ(message([&] { encoder.StartTask(1); }), "Cannot StartTask while working.");
    ASSERT_TRUE(events.WaitForFinal());
    encoder.ClearTasks();
    EXPECT_GE(encoder.AddTask(input), 0);
}

TEST_F(EncoderQueueTest, TasksWithoutOutputOrInputEndWithTheirReason)
{
    TFFEncoder encoder;
    TEventRecorder events(encoder);
    const std::string input = Clip("noout.avi", 1);
    // The first task gets index 0 and never gets an output file.
    ASSERT_EQ(encoder.AddTask(input), 0);
    QueueTask(encoder, input, OutputPath("after-noout.avi"));
    encoder.StartTask(1);
    ASSERT_TRUE(events.WaitForFinal());
    const auto ends = events.Ends();
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0].Info.TaskIndex, 0);
    EXPECT_TRUE(ends[0].Info.Exception);
    // The missing output ends only this task, with an exception whose message is also logged at
    // llQuiet level.
    EXPECT_EQ(ends[0].Info.ExceptionMsg, "At least one output file must be specified");
    EXPECT_TRUE(ends[1].Info.Finished); // the next task still runs
    EXPECT_TRUE(m_log->Contains(llQuiet, "At least one output file must be specified"));
}

TEST_F(EncoderQueueTest, DestroyingTheComponentDuringARunStopsAndWaits)
{
    const std::string output = OutputPath("destroyed.mp4");
    std::atomic<bool> running{false};
    {
        TFFEncoder encoder;
        encoder.SetSerialLoop(SerialLoopOfThisRun());
        TOutputOptions mp4 = Mp4Options();
        QueueTask(encoder, LongClip(), output, &mp4);
        // Set directly rather than through TEventRecorder; progress is delivered on the main
        // thread, as the progress test checks, so the loop below must process pending main-thread
        // work for this flag to change.
        encoder.SetOnProgress([&](TFFEncoder*, PProgressInfo) { running = true; });
        encoder.SetProgressInterval(100);
        encoder.StartTask(1);
        // At most 120 s of waiting, so a run that never reports fails the assertion instead of
        // hanging.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!running && std::chrono::steady_clock::now() < guard)
        {
            MainThread().ProcessPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Leaving the scope destroys the encoder while the long task is still converting; the
        // destructor must stop the task and wait for its thread.
        ASSERT_TRUE(running);
    }
    // The output opens, so the stop made by the destructor still finished the file.
    EXPECT_TRUE(ReadWrittenFile(output).Opened);
}
