// Option-driven refusals and behaviours of a task's run, the analysis callback, and stopping a
// queue that runs in the calling thread.
#include "FFEncode.h"
#include "MainThread.h"
#include "MediaFixtures.h"
#include "TranscodeSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace MediaFixtures;

namespace
{
using TranscodeOptionsTest = EngineTest;

// Queues one task with the given options, starts it and waits for the final record. It returns the
// first end record's info, or a default TTerminateInfo if none came. EXPECT is used rather than
// ASSERT because gtest's ASSERT macros work only in functions that return void.
TTerminateInfo RunOne(const std::string& input, const std::string& output, TOutputOptions* options,
                      TInputOptions* inputOptions = nullptr)
{
    TFFEncoder encoder;
    TEventRecorder events(encoder);
    const int task = encoder.AddTask(input, inputOptions);
    EXPECT_GE(task, 0) << encoder.LastErrorMessage();
    EXPECT_TRUE(encoder.SetOutputFile(task, output, options)) << encoder.LastErrorMessage();
    // Unlike StartTask(0), which runs the queue in the calling thread, this starts the run on
    // another thread, so the result is read only after WaitForFinal.
    encoder.StartTask(1);
    EXPECT_TRUE(events.WaitForFinal());
    const auto ends = events.Ends();
    return ends.empty() ? TTerminateInfo{} : ends.front().Info;
}
} // namespace

TEST_F(TranscodeOptionsTest, RunRefusalsCarryTheirTexts)
{
    const std::string input = Clip("copy.avi", 1);
    TOutputOptions louder;
    louder.AudioCodec = "copy";
    // Changing the volume needs decoded samples, so stream copy of audio together with any volume
    // is refused when the task runs.
    louder.AudioVolume = 512;
    TTerminateInfo end = RunOne(input, OutputPath("refuse-vol.mkv"), &louder);
    EXPECT_EQ(end.ExceptionMsg, "-acodec copy and -vol are incompatible (frames are not decoded)");

    TOutputOptions hooked;
    hooked.VideoCodec = "copy";
    // The video input hook needs decoded pictures in the same way, so it is refused alongside
    // video copy.
    hooked.VideoInputHook = true;
    end = RunOne(input, OutputPath("refuse-hook.mkv"), &hooked);
    EXPECT_EQ(end.ExceptionMsg, "-vcodec copy and VideoHook are incompatible (frames are not decoded)");

    TOutputOptions mapped;
    // One map for an input with a video and an audio stream gives a count mismatch. It is refused
    // before the output is created, so no file is left behind.
    mapped.ExtraOptions = "map=0:0";
    end = RunOne(input, OutputPath("refuse-map.avi"), &mapped);
    EXPECT_TRUE(end.Exception);
    EXPECT_EQ(end.ExceptionMsg, "Number of stream maps must match number of output streams");
    EXPECT_FALSE(std::filesystem::exists(OutputPath("refuse-map.avi")));
}

TEST_F(TranscodeOptionsTest, VolumeAndMetadataReachTheOutput)
{
    TMediaSpec desc;
    desc.Name = "tagged.mkv";
    // A title set on the generated input must survive the transcode into the output's metadata.
    desc.ExtraArgs = {"-metadata", "title=Tagged Clip"};
    const std::string input = Generate(desc);
    TOutputOptions quiet;
    quiet.AudioVolume = 0;
    // Plain 16-bit PCM lets the packet bytes be read directly as samples below.
    quiet.AudioCodec = "pcm_s16le";
    const std::string output = OutputPath("quiet.mkv");
    const TTerminateInfo end = RunOne(input, output, &quiet);
    EXPECT_TRUE(end.Finished) << end.ExceptionMsg;

    AVFormatContext* context = nullptr;
    ASSERT_EQ(avformat_open_input(&context, output.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(context, nullptr), 0);
    const AVDictionaryEntry* title = av_dict_get(context->metadata, "title", nullptr, 0);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->value, "Tagged Clip");
    // "vol" 0 silences every sample.
    AVPacket* packet = av_packet_alloc();
    int64_t loudest = 0;
    while (av_read_frame(context, packet) >= 0)
    {
        // Each pair of bytes in an audio packet is read as a little-endian signed 16-bit sample,
        // and the largest absolute value is kept. For example, bytes 0x01 0x80 give -32767, which
        // is counted as 32767.
        if (context->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            for (int i = 0; i + 1 < packet->size; i += 2)
                loudest = std::max<int64_t>(loudest, std::abs(static_cast<int16_t>(packet->data[i] | (packet->data[i + 1] << 8))));
        // Each packet is unreferenced so that the next av_read_frame can reuse it.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    EXPECT_EQ(loudest, 0);
}

TEST_F(TranscodeOptionsTest, JoinedInputsOfUnknownLengthLeaveTheTotalUnknown)
{
    TFFEncoder encoder;
    const std::string raw = RawH264NoDuration();
    const int task = encoder.AddTask(raw);
    ASSERT_GE(task, 0) << encoder.LastErrorMessage();
    ASSERT_TRUE(encoder.AddInputFile(task, raw));
    TOutputOptions options;
    options.JoinInputs = true;
    options.VideoCodec = "mpeg4";
    ASSERT_TRUE(encoder.SetOutputFile(task, OutputPath("raw-joined.avi"), &options)) << encoder.LastErrorMessage();
    // Raw H.264 has no duration, so joining two copies reports -1 rather than a sum of unknown
    // lengths. This is known as soon as the output is set, with no run.
    EXPECT_EQ(encoder.Task(task)->TotalDuration(), -1);
}

TEST_F(TranscodeOptionsTest, TheAnalysisCallbackSeesEachInputInTheAddingThread)
{
    TFFEncoder encoder;
    std::vector<std::pair<TFFmpeg*, std::thread::id>> calls;
    // The callback gets the task and the opened context before stream analysis. It is called once
    // for AddTask and once for AddInputFile, both synchronously in this thread.
    encoder.SetOnBeforeFindStreamInfo([&](TFFmpeg* task, AVFormatContext* context) {
        EXPECT_NE(context, nullptr);
        calls.emplace_back(task, std::this_thread::get_id());
    });
    const std::string input = Clip("copy.avi", 1);
    const int task = encoder.AddTask(input);
    ASSERT_TRUE(encoder.AddInputFile(task, input));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, encoder.Task(task));
    EXPECT_EQ(calls[1].second, std::this_thread::get_id());
}

TEST_F(TranscodeOptionsTest, StopFromAProgressHandlerOfAQueueInTheCallingThread)
{
    TFFEncoder encoder;
    encoder.SetProgressInterval(100);
    TEventRecorder events(encoder);
    for (int i = 0; i < 3; ++i)
    {
        const int task = encoder.AddTask(LongClip());
        ASSERT_TRUE(encoder.SetOutputFile(task, OutputPath("sync-stop-" + std::to_string(i) + ".avi")));
    }
    // Stop is asked at the first progress record that names an input. With StartTask(0) this
    // handler runs in the calling thread.
    events.OnProgress = [&](const TProgressInfo& info) {
        if (info.FileIndex >= 0)
            encoder.Stop(false);
    };
    encoder.StartTask(0); // returns once the stopped task has ended
    ASSERT_TRUE(events.WaitForFinal());
    const auto ends = events.Ends();
    // Three task ends plus the final record, whose TaskIndex is -1. None finished and none has an
    // exception, so a stop, including for tasks not yet started, is not an error. The first output
    // still opens, so the stopped file was closed properly.
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_EQ(ends.back().Info.TaskIndex, -1);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(ends[i].Info.Finished);
        EXPECT_FALSE(ends[i].Info.Exception) << ends[i].Info.ExceptionMsg;
    }
    EXPECT_TRUE(ReadWrittenFile(OutputPath("sync-stop-0.avi")).Opened);
}
