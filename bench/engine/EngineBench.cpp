// Converts a generated 60 s 1280x720 25 fps clip with 48 kHz stereo sound through the encoder
// component and through the ffmpeg program with the same settings, runs interleaved, and prints
// the median wall time and peak memory of each and their ratios.
//
// Usage: bench_engine [runs] [case]     (default 3 runs per case and side; case: part of a case name)
//        bench_engine convert CASE IN OUT   (one conversion by the component; used by the driver)
#include "FFEncode.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "MainThread.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct TCase
{
    const char* Name;
    const char* Extension;
    std::vector<std::string> CliArgs; // output options for the ffmpeg program
    void (*Fill)(TOutputOptions& options);
};

const std::vector<TCase>& Cases()
{
    static const std::vector<TCase> cases = {
        {"mpeg4+mp3 avi 1500k", "avi", {"-c:v", "mpeg4", "-b:v", "1500k", "-c:a", "libmp3lame", "-b:a", "128k"},
         [](TOutputOptions& o) {
             o.VideoCodec = "mpeg4";
             o.VideoBitrate = 1500000;
             o.AudioCodec = "libmp3lame";
             o.AudioBitrate = 128000;
         }},
        {"h264+aac mp4 320x240", "mp4", {"-c:v", "libx264", "-s", "320x240", "-c:a", "aac"},
         [](TOutputOptions& o) {
             o.VideoCodec = "libx264";
             o.FrameSize = "320x240";
             o.AudioCodec = "aac";
         }},
        {"wmv2+wmav2 wmv", "wmv", {"-c:v", "wmv2", "-c:a", "wmav2"},
         [](TOutputOptions& o) {
             o.VideoCodec = "wmv2";
             o.AudioCodec = "wmav2";
         }},
        {"mpeg2 dvd target", "mpg", {"-target", "pal-dvd"},
         [](TOutputOptions& o) {
             o.TargetType = 3;
             o.TargetNorm = 1;
         }},
        {"mp3 audio only", "mp3", {"-vn", "-c:a", "libmp3lame"},
         [](TOutputOptions& o) {
             o.DisableVideo = true;
             o.AudioCodec = "libmp3lame";
         }},
        {"flac audio only", "flac", {"-vn", "-c:a", "flac", "-sample_fmt", "s16"},
         [](TOutputOptions& o) {
             o.DisableVideo = true;
             o.AudioCodec = "flac";
         }},
    };
    return cases;
}

struct TRun
{
    double Seconds = 0;
    double CpuSeconds = 0; // user + system, all threads
    long PeakKiB = 0;
    bool Ok = false;
};

TRun RunChild(const std::vector<std::string>& args)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    TRun run;
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.PeakKiB = usage.ru_maxrss;
    run.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The conversion runs in the thread that starts it and has no progress handler, so nothing is
// marshalled: a dispatcher without an event loop keeps the measured process free of Qt start-up.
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

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int Convert(char** argv)
{
    TDirectDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    TFFLogger logger;
    logger.SetLogLevel(llQuiet);
    logger.SetTriggerEventInMainThread(false);
    logger.SetOnLog([](const void*, uint32_t, TLogLevel, const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
    int result = 1;
    {
        TFFEncoder encoder;
        if (!encoder.LoadLibraries("lib"))
            return 2;
        const std::string caseName = argv[2];
        const auto& cases = Cases();
        const auto found = std::find_if(cases.begin(), cases.end(), [&](const TCase& c) { return caseName == c.Name; });
        if (found == cases.end())
            return 3;
        TOutputOptions options;
        found->Fill(options);
        bool finished = false;
        encoder.SetOnTerminate([&](TFFEncoder*, const TTerminateInfo& info) {
            if (info.TaskIndex >= 0)
            {
                finished = info.Finished;
                if (info.Exception)
                    std::fprintf(stderr, "%s\n", info.ExceptionMsg.c_str());
            }
        });
        const int task = encoder.AddTask(argv[3]);
        if (task < 0 || !encoder.SetOutputFile(task, argv[4], &options))
        {
            std::fprintf(stderr, "%s\n", encoder.LastErrorMessage().c_str());
            return 4;
        }
        encoder.StartTask(0);
        result = finished ? 0 : 5;
    }
    SetMainThreadDispatcher(nullptr);
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::string(argv[1]) == "convert")
        return Convert(argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string only = argc > 2 ? argv[2] : "";
    const std::string folder = (std::filesystem::temp_directory_path() / "vx-engine-bench").string();
    std::filesystem::create_directories(folder);
    const std::string clip = folder + "/clip-720p.mkv";
    if (!std::filesystem::exists(clip))
    {
        const TRun made = RunChild({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                    "testsrc2=size=1280x720:rate=25:duration=60", "-f", "lavfi", "-i",
                                    "sine=frequency=440:sample_rate=48000:duration=60", "-ac", "2", "-c:v", "libx264",
                                    "-preset", "veryfast", "-crf", "20", "-pix_fmt", "yuv420p", "-c:a", "aac", clip});
        if (!made.Ok)
        {
            std::fprintf(stderr, "cannot generate %s\n", clip.c_str());
            return 1;
        }
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::printf("%-22s %9s %9s %6s %10s %10s %6s %9s\n", "case", "engine s", "ffmpeg s", "ratio", "engine MiB", "ffmpeg MiB",
                "ratio", "cpu ratio");
    for (const TCase& c : Cases())
    {
        if (std::string(c.Name).find(only) == std::string::npos)
            continue;
        std::vector<double> engineTimes, cliTimes, engineMemory, cliMemory, engineCpu, cliCpu;
        const std::string engineOut = folder + "/engine." + c.Extension;
        const std::string cliOut = folder + "/cli." + c.Extension;
        for (int i = 0; i < runs; ++i)
        {
            std::filesystem::remove(engineOut);
            const TRun engine = RunChild({self, "convert", c.Name, clip, engineOut});
            std::vector<std::string> cli{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", clip};
            cli.insert(cli.end(), c.CliArgs.begin(), c.CliArgs.end());
            cli.push_back(cliOut);
            const TRun program = RunChild(cli);
            if (!engine.Ok || !program.Ok)
            {
                std::fprintf(stderr, "%s: %s failed\n", c.Name, engine.Ok ? "ffmpeg" : "engine");
                break;
            }
            engineTimes.push_back(engine.Seconds);
            engineCpu.push_back(engine.CpuSeconds);
            cliCpu.push_back(program.CpuSeconds);
            cliTimes.push_back(program.Seconds);
            engineMemory.push_back(static_cast<double>(engine.PeakKiB) / 1024);
            cliMemory.push_back(static_cast<double>(program.PeakKiB) / 1024);
        }
        if (engineTimes.empty())
            continue;
        const double et = Median(engineTimes), ct = Median(cliTimes), em = Median(engineMemory), cm = Median(cliMemory);
        std::printf("%-22s %9.2f %9.2f %6.2f %10.1f %10.1f %6.2f %9.2f\n", c.Name, et, ct, et / ct, em, cm, em / cm,
                    Median(engineCpu) / Median(cliCpu));
        std::fflush(stdout);
    }
    return 0;
}
