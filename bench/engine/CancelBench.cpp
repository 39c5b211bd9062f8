// How long a Cancel takes on a slow encoder: converts a generated 1080p clip with libx264 (the
// settings of the AVI "H.264 1920x1080" preset) on a worker thread, stops the queue once a few
// seconds are written, and prints the time from the stop request to the task's end record, and
// how much of the clip the stopped (still valid) output holds.
//
// Usage: bench_cancel [runs] [seconds before the stop]     (default 3 runs, 3 s)
#include "FFEncode.h"
#include "FFLoad.h"
#include "MainThread.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
using TClock = std::chrono::steady_clock;

// Calls run where they are made: the bench has no event loop, and its handlers touch only atomics.
class TDirectDispatcher final : public TMainThreadDispatcher
{
public:
    bool IsMainThread() const override { return std::this_thread::get_id() == m_main; }
    void Post(std::function<void()> call) override { call(); }
    void Send(const std::function<void()>& call) override { call(); }
    void ProcessPending() override {}

private:
    std::thread::id m_main = std::this_thread::get_id();
};

TOutputOptions Hd264Options()
{
    TOutputOptions options;
    options.VideoCodec = "libx264";
    options.VideoPreset = "libx264-default";
    options.FrameSize = "1920x1080";
    options.AspectRatio = "16:9";
    options.VideoBitrate = 4200000;
    options.AudioCodec = "libmp3lame";
    options.AudioBitrate = 256000;
    options.AudioChannels = 2;
    options.AudioSampleRate = 44100;
    return options;
}

// The duration an output file's container reports, µs; -1 when it does not open.
int64_t WrittenDuration(const std::string& path)
{
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    const int64_t duration = avformat_find_stream_info(context, nullptr) >= 0 ? context->duration : -1;
    avformat_close_input(&context);
    return duration;
}

struct TStopRun
{
    double StopMs = -1; // stop request to the task's end record
    double WrittenSeconds = -1;
};

TStopRun StopOnce(const std::string& clip, const std::string& output, double secondsBeforeStop)
{
    TFFEncoder encoder;
    std::atomic<bool> ended{false};
    std::atomic<int64_t> writtenUs{0};
    encoder.SetOnProgress([&](TFFEncoder*, PProgressInfo info) { writtenUs = info->CurrentDuration; });
    encoder.SetOnTerminate(
        [&](TFFEncoder*, const TTerminateInfo& info)
        {
            if (info.TaskIndex == 0)
                ended = true;
        });
    TOutputOptions options = Hd264Options();
    const int task = encoder.AddTask(clip);
    if (task < 0 || !encoder.SetOutputFile(task, output, &options))
    {
        std::fprintf(stderr, "%s\n", encoder.LastErrorMessage().c_str());
        return {};
    }
    encoder.StartTask(1);
    const int64_t stopAtUs = static_cast<int64_t>(secondsBeforeStop * 1e6);
    while (writtenUs.load() < stopAtUs && !ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto stop = TClock::now();
    encoder.Stop(true);
    while (!ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TStopRun run;
    run.StopMs = std::chrono::duration<double, std::milli>(TClock::now() - stop).count();
    run.WrittenSeconds = static_cast<double>(WrittenDuration(output)) / 1e6;
    return run;
}
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const double before = argc > 2 ? std::max(0.5, std::atof(argv[2])) : 3.0;
    TDirectDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    if (!LoadLibraries("lib"))
    {
        std::fprintf(stderr, "%s\n", LastLoadError().c_str());
        return 1;
    }
    const std::string folder = (std::filesystem::temp_directory_path() / "vx-engine-bench").string();
    std::filesystem::create_directories(folder);
    const std::string clip = folder + "/clip-1080p.mkv";
    const std::string make = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                             "testsrc2=size=1920x1080:rate=25:duration=30 -f lavfi -i "
                             "sine=sample_rate=48000:duration=30 -ac 2 -c:v libx264 -preset ultrafast "
                             "-pix_fmt yuv420p -c:a aac " +
                             clip;
    if (!std::filesystem::exists(clip) && std::system(make.c_str()) != 0)
    {
        std::fprintf(stderr, "cannot generate %s\n", clip.c_str());
        return 1;
    }
    std::vector<double> stops;
    std::printf("%-4s %10s %12s\n", "run", "stop ms", "written s");
    for (int i = 0; i < runs; ++i)
    {
        const TStopRun run = StopOnce(clip, folder + "/cancel.avi", before);
        std::printf("%-4d %10.0f %12.2f\n", i + 1, run.StopMs, run.WrittenSeconds);
        std::fflush(stdout);
        if (run.StopMs >= 0)
            stops.push_back(run.StopMs);
    }
    std::sort(stops.begin(), stops.end());
    if (!stops.empty())
        std::printf("median stop: %.0f ms (libx264 1920x1080, stopped after %.1f s written)\n",
                    stops[stops.size() / 2], before);
    SetMainThreadDispatcher(nullptr);
    return 0;
}
