// Converts a generated 60 s 1280x720 25 fps clip with 48 kHz stereo sound three ways with the
// same settings: through the ffmpeg program, through the encoder component with its pipelined
// task loop, and through the component on its serial loop. The sides run interleaved; per case
// it prints the median wall time of each, the wall ratio pipelined/ffmpeg, each side's CPU use
// (CPU seconds / wall seconds: 2 keeps both cores busy), the CPU time ratio pipelined/serial and
// the median peak memory of each with the ratio pipelined/ffmpeg.
//
// Usage: bench_engine [runs] [case]     (default 3 runs per case and side; case: part of a case name)
//        bench_engine convert CASE IN OUT pipelined|serial   (one conversion by the component; used by the driver)
#include "FFEncode.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "MainThread.h"
#include "OutputOptionBuilder.h"
#include "PresetCatalogue.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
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
    std::function<void(TOutputOptions& options)> Fill;
    std::string Caption = {}; // of a preset case: the preset as the program lists it
};

// A built-in preset as the program's option builder makes it, with the ffmpeg program's
// spelling of the same settings (the engine's translation of the preset's older option names;
// for libx264 the encoder's settings line in the two outputs is the same).
TCase PresetCase(const char* name, uint8_t formatClass, int32_t format, int32_t preset, std::vector<std::string> cliArgs)
{
    return {name, "mp4", std::move(cliArgs),
            [=](TOutputOptions& o) { o = PresetOutputOptions(formatClass, format, preset); },
            PresetCaption(formatClass, format, preset)};
}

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
        PresetCase("ipod preset 5", fcDevice, 0, 5,
                   // The engine's defaults for libx264 (those of the older generation) come first:
                   // no B-frames, no weighted prediction, no 8x8 transform, "dia" search.
                   {"-c:v", "libx264", "-s", "320x240", "-r", "24", "-b:v", "1000k", "-bf", "0", "-weightp", "0",
                    "-8x8dct", "0", "-me_method", "dia", "-qdiff", "3", "-qcomp", "0.5", "-flags", "+loop", "-cmp",
                    "+chroma", "-deblock", "0:0", "-crf", "24", "-refs", "1", "-coder", "0", "-me_range", "16", "-subq",
                    "5", "-partitions", "i4x4,i8x8,p8x8", "-g", "250", "-keyint_min", "25", "-level", "30", "-qmin",
                    "10", "-qmax", "51", "-trellis", "2", "-sc_threshold", "40", "-i_qfactor", "0.71", "-c:a", "aac",
                    "-ar", "44100", "-ac", "2", "-b:a", "128k"}),
        PresetCase("mp4 preset 15", fcVideo, 1, 15,
                   {"-c:v", "mpeg4", "-r", "25", "-b:v", "1200k", "-c:a", "aac", "-ar", "48000", "-ac", "2", "-b:a",
                    "192k"}),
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

// The conversion has no progress handler and no hooks, so nothing is marshalled: a dispatcher
// without an event loop keeps the measured process free of Qt start-up.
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
        // Declared before the encoder: its delivery threads may still be leaving the handler.
        std::mutex lock; // guards finished and ended
        std::condition_variable endRecord;
        bool finished = false;
        bool ended = false;
        TFFEncoder encoder;
        if (!encoder.LoadLibraries("lib"))
            return 2;
        encoder.SetSerialLoop(std::string(argv[5]) == "serial");
        const std::string caseName = argv[2];
        const auto& cases = Cases();
        const auto found = std::find_if(cases.begin(), cases.end(), [&](const TCase& c) { return caseName == c.Name; });
        if (found == cases.end())
            return 3;
        TOutputOptions options;
        found->Fill(options);
        encoder.SetOnTerminate([&](TFFEncoder*, const TTerminateInfo& info) {
            std::lock_guard guard(lock);
            if (info.TaskIndex >= 0)
            {
                finished = info.Finished;
                if (info.Exception)
                    std::fprintf(stderr, "%s\n", info.ExceptionMsg.c_str());
            }
            else
                ended = true;
            endRecord.notify_all();
        });
        const int task = encoder.AddTask(argv[3]);
        if (task < 0 || !encoder.SetOutputFile(task, argv[4], &options))
        {
            std::fprintf(stderr, "%s\n", encoder.LastErrorMessage().c_str());
            return 4;
        }
        // On a worker thread, as in the program: a task on the main thread runs its stages in line.
        encoder.StartTask(1);
        std::unique_lock wait(lock);
        endRecord.wait(wait, [&] { return ended; });
        result = finished ? 0 : 5;
    }
    SetMainThreadDispatcher(nullptr);
    return result;
}

// What the runs of one side measured.
struct TSide
{
    const char* Name;
    std::vector<double> Seconds = {}, CpuSeconds = {}, CpuUse = {}, PeakMiB = {};

    void Add(const TRun& run)
    {
        Seconds.push_back(run.Seconds);
        CpuSeconds.push_back(run.CpuSeconds);
        CpuUse.push_back(run.Seconds > 0 ? run.CpuSeconds / run.Seconds : 0);
        PeakMiB.push_back(static_cast<double>(run.PeakKiB) / 1024);
    }
};

enum TSideIndex
{
    sdProgram,
    sdPipelined,
    sdSerial,
    sdCount
};

void PrintHeader()
{
    std::printf("%-22s %-29s  %-20s  %9s  %-29s\n", "", "wall s (median)", "CPU use (CPU s/wall)", "CPU s",
                "peak MiB (median)");
    std::printf("%-22s %6s %6s %6s %8s  %6s %6s %6s  %9s  %6s %6s %6s %8s\n", "case", "ffmpeg", "pipe", "serial",
                "pipe/ff", "ffmpeg", "pipe", "serial", "pipe/ser", "ffmpeg", "pipe", "serial", "pipe/ff");
}

void PrintRow(const TCase& c, const TSide (&sides)[sdCount])
{
    double wall[sdCount], use[sdCount], cpu[sdCount], memory[sdCount];
    for (int s = 0; s < sdCount; ++s)
    {
        wall[s] = Median(sides[s].Seconds);
        use[s] = Median(sides[s].CpuUse);
        cpu[s] = Median(sides[s].CpuSeconds);
        memory[s] = Median(sides[s].PeakMiB);
    }
    std::printf("%-22s %6.2f %6.2f %6.2f %8.2f  %6.2f %6.2f %6.2f  %9.2f  %6.1f %6.1f %6.1f %8.2f\n", c.Name,
                wall[sdProgram], wall[sdPipelined], wall[sdSerial], wall[sdPipelined] / wall[sdProgram], use[sdProgram],
                use[sdPipelined], use[sdSerial], cpu[sdPipelined] / cpu[sdSerial], memory[sdProgram],
                memory[sdPipelined], memory[sdSerial], memory[sdPipelined] / memory[sdProgram]);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 6 && std::string(argv[1]) == "convert")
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
    PrintHeader();
    std::vector<const TCase*> presetCases;
    for (const TCase& c : Cases())
    {
        if (std::string(c.Name).find(only) == std::string::npos)
            continue;
        const std::string output = folder + "/out." + c.Extension;
        std::vector<std::string> program{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", clip};
        program.insert(program.end(), c.CliArgs.begin(), c.CliArgs.end());
        program.push_back(output);
        const std::vector<std::string> commands[sdCount] = {
            program,
            {self, "convert", c.Name, clip, output, "pipelined"},
            {self, "convert", c.Name, clip, output, "serial"},
        };
        TSide sides[sdCount] = {{"ffmpeg"}, {"pipelined"}, {"serial"}};
        bool failed = false;
        for (int i = 0; i < runs && !failed; ++i)
            // Each run starts with the next side, so none always runs first on a cold cache.
            for (int k = 0; k < sdCount && !failed; ++k)
            {
                const int s = (i + k) % sdCount;
                std::filesystem::remove(output);
                const TRun run = RunChild(commands[s]);
                if (!run.Ok)
                {
                    std::fprintf(stderr, "%s: %s failed\n", c.Name, sides[s].Name);
                    failed = true;
                }
                sides[s].Add(run);
            }
        std::filesystem::remove(output); // the generated clip stays, for the next run
        if (failed)
            continue;
        PrintRow(c, sides);
        if (!c.Caption.empty())
            presetCases.push_back(&c);
    }
    for (const TCase* c : presetCases)
        std::printf("%s: %s\n", c->Name, c->Caption.c_str());
    return 0;
}
