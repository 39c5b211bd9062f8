// The hooks and the preview over real conversions: what the host changes reaches the encoded
// file, what it refuses does not, previews are rationed and delivered on the main thread, and a
// closed preview window ends that task's previews only.
#include "FFEncode.h"
#include "MainThread.h"
#include "MediaFixtures.h"
#include "Previewer.h"
#include "TranscodeSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

using namespace MediaFixtures;

namespace
{
std::string SourceClip(const std::string& name, const std::string& source, double seconds, int width, int height,
                       std::vector<std::string> extra = {})
{
    TMediaSpec clip;
    clip.Name = name;
    clip.VideoSource = source;
    clip.DurationSec = seconds;
    clip.Width = width;
    clip.Height = height;
    clip.ExtraArgs = std::move(extra);
    return Generate(clip);
}

std::string BlueClip() { return SourceClip("hook-blue.avi", "color=c=blue", 1, 160, 120); }
std::string BarsClip() { return SourceClip("hook-bars.avi", "smptebars", 2, 854, 480); }
std::string LongBlueClip() { return SourceClip("hook-blue-2s.avi", "color=c=blue", 2, 160, 120); }
// Two pictures woven into each frame: every other line comes from another moment.
std::string InterlacedClip(const std::string& name, int width)
{
    return SourceClip(name, "testsrc2", 2, width, 240,
                      {"-vf", "tinterlace=merge", "-flags", "+ilme+ildct", "-q:v", "2", "-r", "12.5"});
}

TOutputOptions Mpeg4()
{
    TOutputOptions options;
    options.VideoCodec = "mpeg4";
    options.AudioCodec = "mp2";
    options.ExtraOptions = "qscale=2";
    return options;
}

// Reads the rate at real time, so a conversion lasts as long as its clip.
TInputOptions RealTime()
{
    TInputOptions options;
    options.ExtraOptions = "re=1";
    return options;
}

// The first picture of a file as BGR24.
TBitmap FirstPicture(const std::string& path)
{
    TFFDecoder decoder;
    TBitmap bitmap;
    EXPECT_TRUE(decoder.LoadFile(path)) << decoder.LastError();
    EXPECT_TRUE(decoder.DecodeVideoFrame()) << decoder.LastError();
    EXPECT_TRUE(decoder.CopyToBitmap(bitmap)) << decoder.LastError();
    return bitmap;
}

// Whether the samples of a 16-bit PCM WAV file are all zero (the data chunk ends the file).
bool SilentWav(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t data = bytes.find("data");
    return data != std::string::npos && bytes.size() > data + 8 + 10000 &&
           bytes.find_first_not_of('\0', data + 8) == std::string::npos;
}

// How far the odd rows of a BGR24 bitmap stand out from their neighbours (the comb of woven
// fields); blending halves it.
double CombStrength(const TBitmap& bitmap)
{
    double sum = 0;
    for (int y = 1; y + 1 < bitmap.Height; y += 2)
        for (int x = 0; x < bitmap.Width * 3; ++x)
            sum += std::abs(2 * bitmap.Row(y)[x] - bitmap.Row(y - 1)[x] - bitmap.Row(y + 1)[x]);
    return sum / (static_cast<double>(bitmap.Height / 2) * bitmap.Width * 3);
}

bool IsBlue(const uint8_t* pixel)
{
    return pixel[0] > 180 && pixel[1] < 60 && pixel[2] < 60;
}

bool IsWhite(const uint8_t* pixel)
{
    return pixel[0] > 200 && pixel[1] > 200 && pixel[2] > 200;
}

// What the recording previewers saw; the test reads it on the main thread too.
struct TPreviewLog
{
    std::mutex Lock;
    std::vector<int> Calls;      // Show calls per previewer, in creation order
    std::vector<bool> Destroyed; // per previewer
    bool OffMainThread = false;  // a call arrived on another thread
    int CloseAfter = -1;         // the first previewer is "closed by the user" after that many shows

    int CallsOf(size_t id)
    {
        std::lock_guard lock(Lock);
        return id < Calls.size() ? Calls[id] : 0;
    }
};

class TRecordingPreviewer final : public TPreviewer
{
public:
    TRecordingPreviewer(std::shared_ptr<TPreviewLog> log, size_t id) : m_log(std::move(log)), m_id(id) {}
    ~TRecordingPreviewer() override
    {
        std::lock_guard lock(m_log->Lock);
        m_log->Destroyed[m_id] = true;
        m_log->OffMainThread |= !MainThread().IsMainThread();
    }
    bool Show(const TBitmap& bitmap, int32_t, int64_t) override
    {
        std::lock_guard lock(m_log->Lock);
        m_log->OffMainThread |= !MainThread().IsMainThread() || bitmap.Empty();
        const int calls = ++m_log->Calls[m_id];
        return !(m_id == 0 && m_log->CloseAfter >= 0 && calls > m_log->CloseAfter);
    }

private:
    std::shared_ptr<TPreviewLog> m_log;
    size_t m_id;
};

std::shared_ptr<TPreviewLog> RegisterRecordingPreviewers(int closeAfter)
{
    auto log = std::make_shared<TPreviewLog>();
    log->CloseAfter = closeAfter;
    SetPreviewerFactory([log]() -> std::unique_ptr<TPreviewer> {
        std::lock_guard lock(log->Lock);
        log->OffMainThread |= !MainThread().IsMainThread();
        log->Calls.push_back(0);
        log->Destroyed.push_back(false);
        return std::make_unique<TRecordingPreviewer>(log, log->Calls.size() - 1);
    });
    return log;
}

class HookTest : public EngineTest
{
protected:
    void TearDown() override
    {
        SetPreviewerFactory(nullptr);
        EngineTest::TearDown();
    }

    // Queues `input` into `output` and runs it on a worker thread; the task's end record.
    TTerminateInfo Convert(TFFEncoder& encoder, const std::string& input, const std::string& output,
                           TOutputOptions options, TInputOptions* inputOptions = nullptr)
    {
        TEventRecorder events(encoder);
        const int task = encoder.AddTask(input, inputOptions);
        EXPECT_GE(task, 0) << encoder.LastErrorMessage();
        EXPECT_TRUE(encoder.SetOutputFile(task, output, &options)) << encoder.LastErrorMessage();
        encoder.StartTask(1);
        EXPECT_TRUE(events.WaitForFinal());
        const auto ends = events.Ends();
        encoder.ClearTasks();
        return ends.empty() ? TTerminateInfo{} : ends.front().Info;
    }
};
} // namespace

void MakeHookClips()
{
    BlueClip();
    BarsClip();
    LongBlueClip();
    InterlacedClip("hook-interlaced.avi", 320);
    InterlacedClip("hook-interlaced-854.avi", 854);
}

TEST_F(HookTest, OutputHookDrawingIsEncodedAndStopHookEndsTheCalls)
{
    TFFEncoder encoder;
    std::vector<THookInfo> calls;
    bool offWorker = false;
    encoder.SetOnVideoOutputHook([&](TFFEncoder*, PHookInfo info) {
        offWorker |= MainThread().IsMainThread();
        calls.push_back(*info);
        for (int y = 0; y < 32; ++y) // a white square in the top-left corner
            std::memset(info->Bitmap->Row(y), 255, 32 * 3);
    });
    TOutputOptions options = Mpeg4();
    options.VideoOutputHook = true;
    const std::string drawn = OutputPath("hook-drawn.avi");
    const TTerminateInfo end = Convert(encoder, BlueClip(), drawn, options);
    EXPECT_TRUE(end.Finished) << end.ExceptionMsg;
    EXPECT_FALSE(offWorker);
    ASSERT_EQ(calls.size(), 25u);
    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ(calls[i].FrameNumber, static_cast<int32_t>(i + 1));
        EXPECT_NEAR(static_cast<double>(calls[i].PTS), i * 40000.0, 1000);
        EXPECT_EQ(calls[i].TaskIndex, 0);
        EXPECT_TRUE(calls[i].Update);
    }
    TBitmap picture = FirstPicture(drawn);
    EXPECT_TRUE(IsWhite(picture.Row(8) + 8 * 3));
    EXPECT_TRUE(IsBlue(picture.Row(80) + 100 * 3));

    // A host that asks to stop on the first call draws nothing and is not called again.
    calls.clear();
    encoder.SetOnVideoOutputHook([&](TFFEncoder*, PHookInfo info) {
        calls.push_back(*info);
        info->StopHook = true;
    });
    const std::string stopped = OutputPath("hook-stopped.avi");
    EXPECT_TRUE(Convert(encoder, BlueClip(), stopped, options).Finished);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(ReadWrittenFile(stopped).VideoPtsUs.size(), 25u);
    picture = FirstPicture(stopped);
    EXPECT_TRUE(IsBlue(picture.Row(8) + 8 * 3));
}

TEST_F(HookTest, ThrowingInputHookIsLoggedAndLeavesThePictureAlone)
{
    TFFEncoder encoder;
    int calls = 0;
    encoder.SetOnVideoInputHook([&](TFFEncoder*, PHookInfo info) {
        ++calls;
        EXPECT_EQ(info->FrameNumber, calls);
        std::memset(info->Bitmap->Row(8), 255, 32 * 3); // drawn, but the call fails
        throw std::runtime_error("host failure");
    });
    TOutputOptions options = Mpeg4();
    options.VideoInputHook = true;
    const std::string output = OutputPath("hook-throwing.avi");
    const TTerminateInfo end = Convert(encoder, BlueClip(), output, options);
    EXPECT_TRUE(end.Finished) << end.ExceptionMsg;
    EXPECT_EQ(calls, 25); // a failure does not stop the hook
    EXPECT_TRUE(m_log->Contains(llError, "Error occurs VideoHook event: host failure"));
    const TBitmap picture = FirstPicture(output);
    EXPECT_TRUE(IsBlue(picture.Row(8) + 8 * 3));
}

TEST_F(HookTest, AudioHookSeesDecodedSamplesBeforeVolumeAndItsChangesAreEncoded)
{
    TFFEncoder encoder;
    int peakSeen = 0;
    int calls = 0;
    encoder.SetOnAudioHook([&](TFFEncoder*, int32_t task, int64_t, uint8_t* samples, int32_t size, int32_t rate,
                               int32_t channels, AVSampleFormat format) {
        ++calls;
        EXPECT_EQ(task, 0);
        EXPECT_EQ(rate, 44100);
        EXPECT_EQ(channels, 2);
        ASSERT_EQ(format, AV_SAMPLE_FMT_S16);
        ASSERT_EQ(size % 4, 0);
        auto* values = reinterpret_cast<int16_t*>(samples);
        for (int32_t i = 0; i < size / 2; ++i)
            peakSeen = std::max(peakSeen, std::abs(int{values[i]}));
        std::memset(samples, 0, static_cast<size_t>(size));
    });
    TOutputOptions options;
    options.DisableVideo = true;
    options.AudioHook = true;
    options.AudioVolume = 512;
    options.AudioCodec = "pcm_s16le";
    const std::string output = OutputPath("hook-audio.wav");
    EXPECT_TRUE(Convert(encoder, BlueClip(), output, options).Finished);
    EXPECT_GT(calls, 10);
    // The source tone peaks near 2900; doubled by "vol" it would be near 5800.
    EXPECT_GT(peakSeen, 2000);
    EXPECT_LT(peakSeen, 4000);
    EXPECT_TRUE(SilentWav(output));
}

TEST_F(HookTest, RefusedHookSettings)
{
    TFFEncoder encoder;
    const int task = encoder.AddTask(BlueClip());
    ASSERT_GE(task, 0);
    TOutputOptions options = Mpeg4();
    options.BitsPixel = 12;
    EXPECT_FALSE(encoder.SetOutputFile(task, OutputPath("hook-bits.avi"), &options));
    EXPECT_EQ(encoder.LastErrorMessage(), "Invalid BitsPixel 12");

    options = Mpeg4();
    options.ExtraOptions = "vhook=/usr/lib/vhook/drawtext.so -f font.ttf";
    EXPECT_FALSE(encoder.SetOutputFile(task, OutputPath("hook-vhook.avi"), &options));
    EXPECT_EQ(encoder.LastErrorMessage(), "Failed to add video hook function: /usr/lib/vhook/drawtext.so -f font.ttf");
}

TEST_F(HookTest, PreviewBitmapsAreRationedAlignedAndOnTheMainThread)
{
    TFFEncoder encoder;
    encoder.SetPreviewBitmap(true);
    struct TSeen
    {
        int32_t Frame;
        int64_t Pts;
    };
    std::vector<TSeen> seen;
    bool offMain = false;
    bool misaligned = false;
    encoder.SetOnPreviewBitmap([&](TFFEncoder*, const TPreviewInfo& info) {
        offMain |= !MainThread().IsMainThread();
        seen.push_back({info.FrameNumber, info.PTS});
        const TBitmap& bitmap = *info.Bitmap;
        EXPECT_EQ(bitmap.Width, 854);
        EXPECT_EQ(bitmap.Height, 480);
        EXPECT_EQ(bitmap.Stride, 2564); // 854 * 3 = 2562, padded to 4
        // Colour bars run top to bottom: a row that slipped would show another bar.
        for (int y = 1; y < 300; ++y)
            for (int x : {30, 200, 420, 640, 820})
                for (int c = 0; c < 3; ++c)
                    misaligned |= std::abs(bitmap.Row(y)[x * 3 + c] - bitmap.Row(0)[x * 3 + c]) > 24;
    });
    TInputOptions realTime = RealTime();
    const auto started = std::chrono::steady_clock::now();
    const TTerminateInfo end = Convert(encoder, BarsClip(), OutputPath("hook-bars.avi"), Mpeg4(), &realTime);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(end.Finished) << end.ExceptionMsg;
    EXPECT_FALSE(offMain);
    EXPECT_FALSE(misaligned);
    // At most one per 100 ms of the run; the run lasts about as long as the 2 s clip.
    EXPECT_LE(static_cast<double>(seen.size()), seconds * 10 + 1);
    EXPECT_GE(seen.size(), 5u);
    for (size_t i = 1; i < seen.size(); ++i)
    {
        EXPECT_GT(seen[i].Frame, seen[i - 1].Frame);
        EXPECT_GT(seen[i].Pts, seen[i - 1].Pts);
    }
}

TEST_F(HookTest, ClosedPreviewWindowEndsThatTaskPreviewsOnly)
{
    const auto log = RegisterRecordingPreviewers(2);
    TFFEncoder encoder;
    encoder.SetPreview(true);
    TEventRecorder events(encoder);
    TInputOptions realTime = RealTime();
    TOutputOptions options = Mpeg4();
    for (const char* name : {"hook-window-a.avi", "hook-window-b.avi"})
    {
        const int task = encoder.AddTask(LongBlueClip(), &realTime);
        ASSERT_TRUE(encoder.SetOutputFile(task, OutputPath(name), &options)) << encoder.LastErrorMessage();
    }
    encoder.StartTask(2);
    ASSERT_TRUE(events.WaitForFinal());
    for (const TEndRecord& end : events.Ends())
        EXPECT_TRUE(end.Info.Finished) << end.Info.ExceptionMsg;
    std::lock_guard lock(log->Lock);
    ASSERT_EQ(log->Calls.size(), 2u); // one window per task
    EXPECT_EQ(log->Calls[0], 3);      // two shown, then closed: no more calls
    EXPECT_GE(log->Calls[1], 5);      // the other task kept its window
    EXPECT_TRUE(log->Destroyed[0]);
    EXPECT_TRUE(log->Destroyed[1]);
    EXPECT_FALSE(log->OffMainThread);
    EXPECT_TRUE(encoder.Preview()); // the host's setting is not the engine's to change
}

TEST_F(HookTest, SwitchingPreviewOffClosesTheWindowAndNoFactoryShowsNothing)
{
    const auto log = RegisterRecordingPreviewers(-1);
    TFFEncoder encoder;
    encoder.SetPreview(true);
    TEventRecorder events(encoder);
    TInputOptions realTime = RealTime();
    const int task = encoder.AddTask(LongBlueClip(), &realTime);
    TOutputOptions options = Mpeg4();
    ASSERT_TRUE(encoder.SetOutputFile(task, OutputPath("hook-off.avi"), &options));
    encoder.StartTask(1);
    int callsWhenOff = -1;
    ASSERT_TRUE(events.WaitFor([&] {
        if (callsWhenOff < 0 && log->CallsOf(0) >= 2)
        {
            encoder.SetPreview(false);
            callsWhenOff = log->CallsOf(0);
        }
        return events.FinalSeen();
    }));
    EXPECT_TRUE(events.Ends().front().Info.Finished);
    EXPECT_EQ(log->CallsOf(0), callsWhenOff);
    {
        std::lock_guard lock(log->Lock);
        ASSERT_EQ(log->Destroyed.size(), 1u);
        EXPECT_TRUE(log->Destroyed[0]);
    }
    encoder.ClearTasks();

    SetPreviewerFactory(nullptr);
    encoder.SetPreview(true);
    EXPECT_TRUE(Convert(encoder, BlueClip(), OutputPath("hook-nofactory.avi"), options).Finished);
}

TEST_F(HookTest, DeinterlacingBlendsWovenFieldsOrSaysWhyNot)
{
    TFFEncoder encoder;
    TBitmap hooked;
    encoder.SetOnVideoInputHook([&](TFFEncoder*, PHookInfo info) {
        if (info->FrameNumber == 10)
            hooked = *info->Bitmap;
    });
    TOutputOptions options = Mpeg4();
    options.VideoInputHook = true;
    const std::string source = InterlacedClip("hook-interlaced.avi", 320);
    ASSERT_TRUE(Convert(encoder, source, OutputPath("hook-woven.avi"), options).Finished);
    const double woven = CombStrength(hooked);

    options.ExtraOptions += "\ndeinterlace=1";
    const std::string output = OutputPath("hook-deinterlaced.avi");
    const TTerminateInfo end = Convert(encoder, source, output, options);
    EXPECT_TRUE(end.Finished) << end.ExceptionMsg;
    EXPECT_EQ(ReadWrittenFile(output).VideoPtsUs.size(), ReadWrittenFile(source).VideoPtsUs.size());
    EXPECT_LT(CombStrength(hooked), woven * 0.8);
    EXPECT_FALSE(m_log->ContainsText("Deinterlacing failed."));

    // The blend needs sides that are multiples of 4: the pictures pass unchanged, one line says so.
    const std::string odd = InterlacedClip("hook-interlaced-854.avi", 854);
    EXPECT_TRUE(Convert(encoder, odd, OutputPath("hook-odd.avi"), options).Finished);
    EXPECT_TRUE(m_log->Contains(llError, "Deinterlacing failed."));
}
