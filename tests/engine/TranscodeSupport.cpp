/*
 * Supports the conversion tests with three kinds of helper. An event recorder hooks an encoder's
 * terminate and progress callbacks and stores each event under one mutex; the test thread's
 * WaitFor keeps serving main-thread calls and Qt events until a predicate over those records
 * holds. ReadWrittenFile opens an output with libavformat, takes size and codec from the first
 * video and first audio stream, and scans every packet for video times and the audio end in
 * microseconds. Clip and LongClip generate input fixtures. Under ThreadSanitizer, a global test
 * environment forks a child that makes all clips before any test runs.
 */
#include "TranscodeSupport.h"

#include "EngineOptionMedia.h"
#include "MainThread.h"
#include "MediaFixtures.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

bool SerialLoopOfThisRun()
{
    // Only the exact text "1" selects the serial loop; an unset variable, "true" or "01" all leave
    // the pipelined default.
    const char* value = std::getenv("VX_SERIAL_LOOP");
    return value && std::string(value) == "1";
}

TEventRecorder::TEventRecorder(TFFEncoder& encoder)
{
    encoder.SetSerialLoop(SerialLoopOfThisRun());
    // The terminate handler may run on any thread, so its thread id is stored for the tests to
    // check. The lock is needed because the test thread reads these vectors through Ends and
    // FinalSeen at the same time.
    encoder.SetOnTerminate([this](TFFEncoder*, const TTerminateInfo& info) {
        std::lock_guard lock(m_lock);
        m_ends.push_back({info, std::this_thread::get_id()});
    });
    // OnProgress is called before the lock is taken, so the callback may call Progress or Ends
    // without deadlocking on the non-recursive mutex.
    encoder.SetOnProgress([this](TFFEncoder*, PProgressInfo info) {
        if (OnProgress)
            OnProgress(*info);
        std::lock_guard lock(m_lock);
        m_progress.push_back({*info, MainThread().IsMainThread()});
    });
}

bool TEventRecorder::WaitFor(const std::function<bool()>& done)
{
    // The deadline is fixed once on entry. A predicate that already holds returns true at once,
    // even with nothing served.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > guard)
            return false;
        // The encoder's handlers can depend on calls queued for the main thread, so the wait
        // itself must serve them. The 2 ms sleep keeps the loop from spinning a core.
        MainThread().ProcessPending();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool TEventRecorder::WaitForFinal()
{
    return WaitFor([this] { return FinalSeen(); });
}

std::vector<TEndRecord> TEventRecorder::Ends()
{
    std::lock_guard lock(m_lock);
    // Returns a copy, so the caller can iterate while handlers keep appending.
    return m_ends;
}

std::vector<TProgressRecord> TEventRecorder::Progress()
{
    std::lock_guard lock(m_lock);
    return m_progress;
}

bool TEventRecorder::FinalSeen()
{
    std::lock_guard lock(m_lock);
    // The terminate record with TaskIndex -1 is taken as the final one.
    return std::any_of(m_ends.begin(), m_ends.end(), [](const TEndRecord& r) { return r.Info.TaskIndex == -1; });
}

TWrittenFile ReadWrittenFile(const std::string& path)
{
    TWrittenFile file;
    AVFormatContext* context = nullptr;
    // On any open or probe failure the result keeps Opened false and the other defaults, such as
    // DurationUs -1.
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return file;
    if (avformat_find_stream_info(context, nullptr) < 0)
    {
        avformat_close_input(&context);
        return file;
    }
    file.Opened = true;
    // The container duration is in AV_TIME_BASE units, which are microseconds.
    file.DurationUs = context->duration;
    int videoIndex = -1;
    int audioIndex = -1;
    for (unsigned s = 0; s < context->nb_streams; ++s)
    {
        const AVCodecParameters* par = context->streams[s]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO)
        {
            // Every video stream is counted, but only the first gives size and codec, and only its
            // packets are scanned.
            if (++file.VideoStreams == 1)
            {
                videoIndex = static_cast<int>(s);
                file.Width = par->width;
                file.Height = par->height;
                file.VideoCodec = avcodec_get_name(par->codec_id);
            }
        }
        else if (par->codec_type == AVMEDIA_TYPE_AUDIO && ++file.AudioStreams == 1)
        {
            audioIndex = static_cast<int>(s);
            file.SampleRate = par->sample_rate;
            file.AudioCodec = avcodec_get_name(par->codec_id);
        }
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0)
    {
        // Each stream has its own time base, so packet times are rescaled to microseconds. For
        // example, pts 50 in a 1/25 time base becomes 2,000,000.
        const AVRational tb = context->streams[packet->stream_index]->time_base;
        if (packet->stream_index == videoIndex && packet->pts != AV_NOPTS_VALUE)
            file.VideoPtsUs.push_back(av_rescale_q(packet->pts, tb, AV_TIME_BASE_Q));
        if (packet->stream_index == audioIndex && packet->pts != AV_NOPTS_VALUE)
            file.AudioEndUs = std::max(file.AudioEndUs, av_rescale_q(packet->pts + packet->duration, tb, AV_TIME_BASE_Q));
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Packets are read in decode order, which can differ from presentation order, hence the sort.
    std::sort(file.VideoPtsUs.begin(), file.VideoPtsUs.end());
    avformat_close_input(&context);
    return file;
}

std::string Clip(const std::string& name, double seconds, int width, int height, int sampleRate)
{
    MediaFixtures::TMediaSpec desc;
    desc.Name = name;
    desc.DurationSec = seconds;
    desc.Width = width;
    desc.Height = height;
    desc.SampleRate = sampleRate;
    return MediaFixtures::Generate(desc);
}

std::string LongClip()
{
    // Forty seconds at 320x240, with the default sample rate.
    return Clip("long.avi", 40, 320, 240);
}

#if defined(__SANITIZE_THREAD__)
// The FFmpeg libraries hand decoded pictures between their frame threads with C11 atomics that
// an uninstrumented build does not show to ThreadSanitizer; only their own frames are ignored.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libavcodec.so\nrace:libavutil.so\nrace:libavformat.so\nrace:libswscale.so\nrace:libx264.so\n";
}

namespace
{
void MakeAllClips()
{
    // Each of these clips uses the default 160x120 picture and 44100 Hz tone.
    for (const auto& [name, seconds] : {std::pair{"queue-a.avi", 1.0}, {"progress.avi", 8.0}, {"stop-first.avi", 1.0},
                                        {"sync.avi", 1.0}, {"pair.avi", 3.0}, {"cap.avi", 1.0}, {"guard.avi", 1.0},
                                        {"noout.avi", 1.0}, {"join-a.avi", 2.0}, {"join-video.avi", 1.0}, {"copy.avi", 1.0},
                                        {"limits.avi", 3.0}, {"victim.avi", 2.0}, {"full.avi", 2.0}, {"full-next.avi", 1.0}})
        Clip(name, seconds);
    // join-b differs from join-a in both picture size and sample rate.
    Clip("join-b.avi", 2, 320, 240, 48000);
    Clip("fallback.avi", 1, 176, 144);
    LongClip();
    MediaFixtures::AudioOnlyMp3();
    MediaFixtures::MkvOddSize();
    MediaFixtures::RawH264NoDuration();
    MediaFixtures::TMediaSpec tagged;
    tagged.Name = "tagged.mkv";
    tagged.ExtraArgs = {"-metadata", "title=Tagged Clip"};
    MediaFixtures::Generate(tagged);
    MakeHookClips();
    MakePipelineClips();
    MakeEngineOptionClips();
    Clip("psnr.avi", 2);
    Clip("filter-library.avi", 1);
    MediaFixtures::TMediaSpec stalling;
    stalling.Name = "stalling.mkv";
    stalling.DurationSec = 4;
    MediaFixtures::Generate(stalling);
}

// The clips are made by the ffmpeg program through QProcess, whose vfork-style start corrupts
// ThreadSanitizer's view of the starting process (its later locks go unseen, so races are
// reported that are not there). A forked child makes every clip into the shared fixture folder
// up front; the tests then find them made and start no process.
class TClipEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        MediaFixtures::FixtureFolder(); // created here, so the child leaves it to us
        // The child gets a copy of this process and makes the clips; the parent only waits for it.
        const pid_t child = fork();
        if (child == 0)
        {
            int result = 0;
            unsetenv("LD_LIBRARY_PATH"); // a run with a stand-in library: the ffmpeg program needs the real ones
            try
            {
                MakeAllClips();
            }
            catch (const std::exception& error)
            {
                // An exception is turned into an exit status here, so it never unwinds into the
                // test runner's code in the forked copy.
                std::fprintf(stderr, "%s\n", error.what());
                result = 1;
            }
            // _exit does not flush stdio buffers, so the message is flushed first.
            std::fflush(stderr);
            // _exit skips atexit handlers and static destructors that belong to the parent's
            // copied state.
            _exit(result);
        }
        int status = 0;
        // The exit status is not inspected, so a failed child never fails the setup.
        waitpid(child, &status, 0);
        // Whatever the child could not make, the tests make (and report) themselves.
    }
};
// Registered during static initialisation, so googletest runs SetUp before the first test.
const auto* const kClipEnvironment = ::testing::AddGlobalTestEnvironment(new TClipEnvironment);
} // namespace
#endif

std::string OutputPath(const std::string& name)
{
    // The "out-" prefix keeps outputs apart from generated inputs of the same name.
    return MediaFixtures::FixtureFolder() + "out-" + name;
}

std::string FileDigest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The digest is a content hash plus the byte count, meant for comparing files within one run.
    // A missing file reads as empty and gets the same digest as an empty file.
    return std::to_string(std::hash<std::string>{}(text.str())) + ":" + std::to_string(text.str().size());
}
