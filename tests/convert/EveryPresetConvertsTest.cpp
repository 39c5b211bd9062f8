// Every preset of the catalogue converts a short generated clip through the encoder component
// (per-file mode) into a file the probe opens with the container, encoders, picture and sound
// the preset's record asks for. Presets that keep the input's size also convert an odd-sized
// clip. One queue per format keeps the run short.
#include "FFDecode.h"
#include "FFEncode.h"
#include "FFLoad.h"
#include "MainThread.h"
#include "MediaFixtures.h"
#include "OutputOptionBuilder.h"
#include "PresetCatalogue.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
}

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Values the engine changes on purpose; each row names the preset, the source it applies to,
// the value the output really has, and why.
enum class TField { Width, Height, SampleRate };
enum class TSource { Any, Odd };
struct TException
{
    const char* Format;
    int32_t Preset;
    TSource Source;
    TField Field;
    int Value;
    const char* Reason;
};
// Rows are matched by ApplyExceptions on the format's Name and the preset's index in that format's
// Captions. Each matching row overwrites one field, so a size change needs two rows. For example,
// AVI preset 8 on the 641x361 clip ends up expecting 640x360, because the Width and Height rows
// both apply.
constexpr TException kExceptions[] = {
    {"AVI", 8, TSource::Odd, TField::Width, 640, "libx264 with 4:2:0 takes even widths only"},
    {"AVI", 8, TSource::Odd, TField::Height, 360, "libx264 with 4:2:0 takes even heights only"},
    {"AVI", 9, TSource::Odd, TField::Width, 640, "libx264 with 4:2:0 takes even widths only"},
    {"AVI", 9, TSource::Odd, TField::Height, 360, "libx264 with 4:2:0 takes even heights only"},
    {"FLV", 0, TSource::Odd, TField::Width, 640, "libx264 with 4:2:0 takes even widths only"},
    {"FLV", 0, TSource::Odd, TField::Height, 360, "libx264 with 4:2:0 takes even heights only"},
    {"FLV", 1, TSource::Odd, TField::Width, 640, "libx264 with 4:2:0 takes even widths only"},
    {"FLV", 1, TSource::Odd, TField::Height, 360, "libx264 with 4:2:0 takes even heights only"},
    {"MOV", 0, TSource::Odd, TField::Width, 640, "libx264 with 4:2:0 takes even widths only"},
    {"MOV", 0, TSource::Odd, TField::Height, 360, "libx264 with 4:2:0 takes even heights only"},
    {"RM", 0, TSource::Odd, TField::Width, 640, "rv20 takes widths that are multiples of 4"},
    {"RM", 0, TSource::Odd, TField::Height, 360, "rv20 takes heights that are multiples of 4"},
    {"RM", 1, TSource::Odd, TField::Width, 640, "rv20 takes widths that are multiples of 4"},
    {"RM", 1, TSource::Odd, TField::Height, 360, "rv20 takes heights that are multiples of 4"},
    {"RM", 2, TSource::Odd, TField::Width, 640, "rv20 takes widths that are multiples of 4"},
    {"RM", 2, TSource::Odd, TField::Height, 360, "rv20 takes heights that are multiples of 4"},
    {"RM", 3, TSource::Odd, TField::Width, 640, "rv20 takes widths that are multiples of 4"},
    {"RM", 3, TSource::Odd, TField::Height, 360, "rv20 takes heights that are multiples of 4"},
    {"RM", 4, TSource::Odd, TField::Width, 640, "rv20 takes widths that are multiples of 4"},
    {"RM", 4, TSource::Odd, TField::Height, 360, "rv20 takes heights that are multiples of 4"},
    {"AAC", 1, TSource::Any, TField::SampleRate, 22050, "AAC has no 22500 Hz; nearest supported rate"},
    {"AAC", 2, TSource::Any, TField::SampleRate, 22050, "AAC has no 22500 Hz; nearest supported rate"},
    {"M4A", 1, TSource::Any, TField::SampleRate, 44100, "AAC has no 44800 Hz; nearest supported rate"},
};

// Path is the generated file, and Width and Height are the size asked of the generator. Odd is
// derived from the width alone and is what TSource::Odd rows test.
struct TClip
{
    std::string Path;
    int Width;
    int Height;
    bool Odd;
};

// The 2-second duration is what VerifyOutput's duration window is built around. Odd comes out true
// for 641x361 and false for 640x360.
TClip MakeClip(const std::string& name, int width, int height)
{
    MediaFixtures::TMediaSpec desc;
    desc.Name = name;
    desc.DurationSec = 2;
    desc.Width = width;
    desc.Height = height;
    return {MediaFixtures::Generate(desc), width, height, width % 2 != 0};
}

// The defaults stand wherever ExpectedOutput finds no option or target that overrides them. The
// decoder names are compared with the probe's codec name cut at its first '('.
struct TExpected
{
    std::string Demuxer;
    bool HasVideo = true;
    std::string VideoDecoder;
    std::string AudioDecoder;
    int Width = 0;
    int Height = 0;
    AVRational Rate{25, 1};
    int SampleRate = 44100;
    int Channels = 2;
};

// The name the probe shows for a stream written by the named encoder (decoder name of its codec).
std::string DecoderOfEncoder(std::string encoder)
{
    if (encoder == "libfaac")
        encoder = "aac"; // missing from this build; the engine uses the native encoder
    // When no encoder of that name is built, the returned text cannot match a probed decoder, so
    // the comparison in VerifyOutput fails and shows which encoder it was.
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    if (!codec)
        return "missing encoder " + encoder;
    // The encoder name is mapped to its codec id and then to a decoder of that id, e.g. "libx264"
    // gives the h264 decoder. If no decoder is built, the codec's own name from avcodec_get_name
    // is used instead.
    const AVCodec* decoder = avcodec_find_decoder(codec->id);
    return decoder ? decoder->name : avcodec_get_name(codec->id);
}

// Same fallback as DecoderOfEncoder, for a codec id taken from a muxer's defaults or a target's
// fixed codecs.
std::string DecoderOfCodec(AVCodecID id)
{
    const AVCodec* decoder = avcodec_find_decoder(id);
    return decoder ? decoder->name : avcodec_get_name(id);
}

// The demuxer that reads what a muxer wrote.
std::string DemuxerOfMuxer(const std::string& muxer)
{
    // Every muxer of the MOV/MP4 family is read back by the one demuxer registered under the
    // comma-joined name, so "ipod" and "3gp" both expect that name.
    for (const char* mov : {"mp4", "mov", "ipod", "psp", "3gp", "3g2"})
        if (muxer == mov)
            return "mov,mp4,m4a,3gp,3g2,mj2";
    // The VCD, SVCD and DVD targets and plain MPEG program streams are all read by the "mpeg"
    // demuxer.
    for (const char* ps : {"vcd", "svcd", "dvd", "vob", "mpeg"})
        if (muxer == ps)
            return "mpeg";
    if (muxer == "matroska" || muxer == "webm")
        return "matroska,webm";
    if (muxer == "adts")
        return "aac";
    if (muxer == "mp2")
        return "mp3"; // one demuxer reads every MPEG audio layer
    // Any other muxer is expected to be read by a demuxer of the same name.
    return muxer;
}

// The muxer's default codecs and the clip's size and defaults come first. Then the target block,
// explicit encoders, frame size, frame rate, sample rate and channel count are applied in that
// order, so a later step overrides an earlier one.
TExpected ExpectedOutput(const TOutputOptions& options, const std::string& extension, const TClip& clip)
{
    // The array is indexed by TargetType 1 to 3; the empty first entry only keeps those indices in
    // place.
    static const char* const targetMuxers[] = {"", "vcd", "svcd", "dvd"};
    std::string muxer = options.FormatName;
    if (options.TargetType >= 1 && options.TargetType <= 3)
        muxer = targetMuxers[options.TargetType];
    // With an empty muxer name, av_guess_format picks the muxer from the dummy file name "x" plus
    // the format's extension.
    const AVOutputFormat* format =
        av_guess_format(muxer.empty() ? nullptr : muxer.c_str(), ("x" + extension).c_str(), nullptr);
    TExpected expected;
    // A placeholder naming the extension makes the Demuxer comparison fail with a readable value
    // when no muxer fits.
    expected.Demuxer = format ? DemuxerOfMuxer(format->name) : "no muxer for " + extension;
    expected.HasVideo = !options.DisableVideo;
    expected.Width = clip.Width;
    expected.Height = clip.Height;
    expected.VideoDecoder = format ? DecoderOfCodec(format->video_codec) : "";
    expected.AudioDecoder = format ? DecoderOfCodec(format->audio_codec) : "";
    // A container whose default audio codec is AMR-NB has no encoder for it in this build, so AAC
    // is expected instead.
    if (format && format->audio_codec == AV_CODEC_ID_AMR_NB && !avcodec_find_encoder(AV_CODEC_ID_AMR_NB))
        expected.AudioDecoder = DecoderOfCodec(AV_CODEC_ID_AAC); // the container's next codec with an encoder
    // A target fixes size, rate and codecs. With TargetType 2 under PAL this yields 480x576 at 25
    // fps with MPEG-2 video, MP2 audio and 44100 Hz; VCD under NTSC yields 352x240 at 30000/1001.
    if (options.TargetType >= 1 && options.TargetType <= 3)
    {
        // A 25 fps source selects PAL.
        const bool ntsc = options.TargetNorm == 2;
        static const int widths[] = {0, 352, 480, 720};
        expected.Width = widths[options.TargetType];
        expected.Height = options.TargetType == 1 ? (ntsc ? 240 : 288) : (ntsc ? 480 : 576);
        expected.Rate = ntsc ? AVRational{30000, 1001} : AVRational{25, 1};
        expected.VideoDecoder = DecoderOfCodec(options.TargetType == 1 ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO);
        expected.AudioDecoder = DecoderOfCodec(options.TargetType == 3 ? AV_CODEC_ID_AC3 : AV_CODEC_ID_MP2);
        expected.SampleRate = options.TargetType == 3 ? 48000 : 44100;
    }
    // Explicit encoder names come after the target block, so they override both the muxer defaults
    // and the target's fixed codecs.
    if (!options.VideoCodec.empty())
        expected.VideoDecoder = DecoderOfEncoder(options.VideoCodec);
    if (!options.AudioCodec.empty())
        expected.AudioDecoder = DecoderOfEncoder(options.AudioCodec);
    if (!options.FrameSize.empty())
    {
        // An unparsable FrameSize records a failure naming the text, and the expectation building
        // goes on.
        EXPECT_GE(av_parse_video_size(&expected.Width, &expected.Height, options.FrameSize.c_str()), 0) << options.FrameSize;
    }
    if (!options.FrameRate.empty())
    {
        EXPECT_GE(av_parse_video_rate(&expected.Rate, options.FrameRate.c_str()), 0) << options.FrameRate;
    }
    // Only positive values override; zero keeps the default.
    if (options.AudioSampleRate > 0)
        expected.SampleRate = options.AudioSampleRate;
    if (options.AudioChannels > 0)
        expected.Channels = options.AudioChannels;
    return expected;
}

// This must run after ExpectedOutput, since its rows replace values derived there. Odd-only rows
// are skipped for the 640x360 clip.
void ApplyExceptions(TExpected& expected, const std::string& format, int32_t preset, const TClip& clip)
{
    for (const TException& row : kExceptions)
    {
        if (format != row.Format || preset != row.Preset || (row.Source == TSource::Odd && !clip.Odd))
            continue;
        // The reference selects the field the row names, so a single assignment serves all three
        // kinds of row.
        int& value = row.Field == TField::Width ? expected.Width
                     : row.Field == TField::Height ? expected.Height
                                                   : expected.SampleRate;
        value = row.Value;
    }
}

// The probe also reports the demuxer that read the file.
class TContainerProbe : public TFFDecoder
{
public:
    // Reports the name of the input format the base class opened, or an empty string before any
    // file is loaded.
    std::string Demuxer() const { return m_context && m_context->iformat ? m_context->iformat->name : ""; }
};

// When there is no '(', find returns npos and the whole name is kept.
std::string NameBeforeParen(const std::string& codecName)
{
    return codecName.substr(0, codecName.find('('));
}

// Each ASSERT here returns only from this function, so one unreadable output does not stop the
// checks of the other jobs.
void VerifyOutput(const std::string& path, const TExpected& expected, const std::string& label)
{
    SCOPED_TRACE(label + " -> " + path);
    TContainerProbe probe;
    ASSERT_TRUE(probe.LoadFile(path)) << probe.LastError();
    TFileStreamInfo fileInfo;
    ASSERT_TRUE(probe.GetFileStreamInfo(fileInfo));
    // The whole clip was written: 2 s give or take a frame at 10 fps and the audio encoder's
    // padding. SWF keeps no duration.
    if (fileInfo.Duration >= 0)
    {
        EXPECT_GE(fileInfo.Duration, 1900000);
        EXPECT_LE(fileInfo.Duration, 2250000);
    }
    EXPECT_EQ(probe.Demuxer(), expected.Demuxer);
    EXPECT_EQ(probe.VideoStreamCount(), expected.HasVideo ? 1 : 0);
    // Exactly one audio stream is expected for every preset; only video can be switched off.
    EXPECT_EQ(probe.AudioStreamCount(), 1);
    if (expected.HasVideo)
    {
        TVideoStreamInfo video;
        ASSERT_TRUE(probe.GetVideoStreamInfo(-1, video));
        EXPECT_EQ(NameBeforeParen(video.CodecName), expected.VideoDecoder);
        EXPECT_EQ(video.Width, expected.Width);
        EXPECT_EQ(video.Height, expected.Height);
        ASSERT_GT(video.FrameRateDen, 0);
        const double rate = static_cast<double>(video.FrameRateNum) / video.FrameRateDen;
        // The 1% tolerance lets a probed 30000/1001 match an expected 29.97. For an expected 25
        // fps, anything within 0.25 passes.
        EXPECT_NEAR(rate, av_q2d(expected.Rate), av_q2d(expected.Rate) * 0.01)
            << video.FrameRateNum << "/" << video.FrameRateDen;
    }
    TAudioStreamInfo audio;
    ASSERT_TRUE(probe.GetAudioStreamInfo(-1, audio));
    EXPECT_EQ(NameBeforeParen(audio.CodecName), expected.AudioDecoder);
    EXPECT_EQ(audio.SampleRate, expected.SampleRate);
    EXPECT_EQ(audio.Channels, expected.Channels);
}

// Jobs are pushed in the order their tasks are added. The result loop looks a job up by the task
// index in each terminate record, so both orders must stay the same.
struct TJob
{
    std::string Label;
    std::string Output;
    TExpected Expected;
};

// The parameter is an index into AllFormats, which gives one test instance per format.
class EveryPresetConvertsTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override { ASSERT_TRUE(LoadLibraries("lib")) << LastLoadError(); }
};

// Serves main-thread calls until the queue's final record; a 10-minute hang guard.
bool WaitForQueue(const std::vector<TTerminateInfo>& ends, std::mutex& lock)
{
    // The lock is held only for the check. This lets the terminate callback, which takes the same
    // lock, push records while main-thread work and Qt events are being served. The 2 ms sleep
    // keeps the loop from spinning.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    for (;;)
    {
        {
            std::lock_guard hold(lock);
            if (std::any_of(ends.begin(), ends.end(), [](const TTerminateInfo& e) { return e.TaskIndex == -1; }))
                return true;
        }
        if (std::chrono::steady_clock::now() > guard)
            return false;
        MainThread().ProcessPending();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
} // namespace

// The two clips are static, so they are generated once and shared by every format's instance in
// the process.
TEST_P(EveryPresetConvertsTest, EachPresetOfTheFormatConverts)
{
    const TFormatInfo& format = AllFormats()[static_cast<size_t>(GetParam())];
    static const TClip even = MakeClip("preset-source.avi", 640, 360);
    static const TClip odd = MakeClip("preset-source-odd.avi", 641, 361);
    const std::string outDir = MediaFixtures::FixtureFolder() + "out-" + format.Name + "/";
    std::filesystem::create_directories(outDir);

    TFFEncoder encoder;
    std::mutex lock;
    std::vector<TTerminateInfo> ends;
    // The callback may run on another thread; it only appends under the lock that WaitForQueue and
    // the result loop also take.
    encoder.SetOnTerminate([&](TFFEncoder*, const TTerminateInfo& info) {
        std::lock_guard hold(lock);
        ends.push_back(info);
    });
    std::vector<TJob> jobs;
    // One reserved set is shared by every BuildOutputOptions call of this format, so the even and
    // odd jobs of one preset get distinct output names.
    TReservedOutputs reserved;
    for (int32_t preset = 0; preset < static_cast<int32_t>(format.Captions.size()); ++preset)
    {
        const TOutputChoice choice{static_cast<uint8_t>(format.Class), static_cast<uint8_t>(format.Index), preset, outDir};
        // These options only decide whether the preset keeps the input's size: no frame size, no
        // target and video kept. Only such presets also get the odd clip.
        const TOutputOptions plain = PresetOutputOptions(choice.FormatClass, choice.Format, preset);
        std::vector<const TClip*> clips{&even};
        if (plain.FrameSize.empty() && plain.TargetType == 0 && !plain.DisableVideo)
            clips.push_back(&odd);
        for (const TClip* clip : clips)
        {
            const std::string label = std::string(format.Name) + " " + std::to_string(preset) + " \"" +
                                      format.Captions[static_cast<size_t>(preset)] + "\"" + (clip->Odd ? " (641x361)" : "");
            TOutputOptions options = BuildOutputOptions(choice, clip->Path, 128000, &reserved);
            // Expectations are derived from the options actually passed to the encoder, then
            // adjusted by the exception table.
            TJob job{label, options.FileName, ExpectedOutput(options, format.Extension, *clip)};
            ApplyExceptions(job.Expected, format.Name, preset, *clip);
            const int task = encoder.AddTask(clip->Path);
            ASSERT_GE(task, 0) << label << ": " << encoder.LastErrorMessage();
            ASSERT_TRUE(encoder.SetOutputFile(task, options.FileName, &options)) << label << ": " << encoder.LastErrorMessage();
            jobs.push_back(std::move(job));
        }
    }
    // All tasks are queued before the start, so one run converts every preset of the format.
    encoder.StartTask(1);
    ASSERT_TRUE(WaitForQueue(ends, lock));

    // The lock stays held while the records are read, so no late callback can change ends during
    // the loop.
    std::lock_guard hold(lock);
    for (const TTerminateInfo& end : ends)
    {
        // The record with index -1 marks the end of the queue and has no job.
        if (end.TaskIndex < 0)
            continue;
        const TJob& job = jobs.at(static_cast<size_t>(end.TaskIndex));
        // A failed task is reported with its label and message, and its output is not probed.
        EXPECT_TRUE(end.Finished && !end.Exception) << job.Label << ": " << end.ExceptionMsg;
        if (end.Finished && !end.Exception)
            VerifyOutput(job.Output, job.Expected, job.Label);
    }
    // One record is expected per job, plus the queue's final record.
    EXPECT_EQ(ends.size(), jobs.size() + 1);
}

// Test names join the format's Name and Class and turn every non-alphanumeric character into '_'.
// Formats that share a Name in different classes therefore still get distinct names.
INSTANTIATE_TEST_SUITE_P(AllFormats, EveryPresetConvertsTest,
                         ::testing::Range(0, static_cast<int>(AllFormats().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             const TFormatInfo& format = AllFormats()[static_cast<size_t>(info.param)];
                             std::string name = std::string(format.Name) + "_" + std::to_string(format.Class);
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });
