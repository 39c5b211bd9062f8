// Downloads one 1 GiB stream from an in-process double of the video service with
// "vantorix-cli download --prefer 18" and with "curl -s -o FILE URL", in interleaved runs, and
// prints the throughput and the peak resident memory (VmHWM) of each child, their medians and the
// throughput ratio.
//
// Usage: bench_download [runs, default 5]   (vantorix-cli is taken from beside this program)

#include "VideoServiceDouble.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kStreamSize = 1024 * kMiB;
constexpr const char* kVideoId = "benchstream";

struct TChildRun
{
    bool Succeeded = false;
    double Seconds = 0;
    double PeakMiB = 0; // the child's VmHWM
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the program to its end with its output discarded; the time includes its start-up.
TChildRun RunChild(const std::vector<std::string>& command)
{
    // The last run's written pages go to disk first, so no run pays for another's writeback.
    ::sync();
    TChildRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return run;
    if (pid == 0)
    {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& arg : command)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.PeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    run.Succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The run succeeded and left exactly the whole stream; the file is removed either way.
bool KeptWholeStream(const TChildRun& run, const fs::path& file)
{
    std::error_code error;
    const bool whole = run.Succeeded && fs::file_size(file, error) == static_cast<uintmax_t>(kStreamSize);
    fs::remove(file, error);
    return whole;
}

std::string ProgramFolder()
{
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path().string();
}

double Rate(const TChildRun& run)
{
    return static_cast<double>(kStreamSize / kMiB) / run.Seconds;
}
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    if (runs < 1)
    {
        std::fprintf(stderr, "usage: bench_download [runs, default 5]\n");
        return 2;
    }
    // Both clients reach the loopback double directly.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);

    TVideoServiceDouble service;
    TServiceVideo video;
    video.Id = kVideoId;
    video.Title = "Bench";
    TServiceStream stream;
    stream.Itag = 18;
    stream.Size = kStreamSize;
    video.Streams.push_back(stream);
    service.AddVideo(video);

    const fs::path folder = fs::temp_directory_path() / "vx_bench_download";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::vector<std::string> cli = {ProgramFolder() + "/vantorix-cli",
                                          "download",
                                          "--prefer",
                                          "18",
                                          "--service-host",
                                          service.Host(),
                                          "--out",
                                          folder.string(),
                                          service.WatchLink(kVideoId)};
    const fs::path curlFile = folder / "curl.bin";
    const std::vector<std::string> curl = {"curl", "-s", "-o", curlFile.string(),
                                           service.StreamUrl(kVideoId, 18)};

    std::vector<double> cliRates, cliPeaks, curlRates, curlPeaks;
    std::printf("stream 1024 MiB, %d interleaved runs\n", runs);
    std::printf("%-6s %18s %14s %12s %14s\n", "run", "vantorix-cli MiB/s", "peak MiB", "curl MiB/s",
                "peak MiB");
    for (int i = 0; i < runs; ++i)
    {
        const TChildRun cliRun = RunChild(cli);
        const bool cliWhole = KeptWholeStream(cliRun, folder / "Bench.mp4");
        const TChildRun curlRun = RunChild(curl);
        const bool curlWhole = KeptWholeStream(curlRun, curlFile);
        if (!cliWhole || !curlWhole)
        {
            std::fprintf(stderr, "run %d failed (%s)\n", i + 1, cliWhole ? "curl" : "vantorix-cli");
            fs::remove_all(folder);
            return 1;
        }
        cliRates.push_back(Rate(cliRun));
        cliPeaks.push_back(cliRun.PeakMiB);
        curlRates.push_back(Rate(curlRun));
        curlPeaks.push_back(curlRun.PeakMiB);
        std::printf("%-6d %18.1f %14.1f %12.1f %14.1f\n", i + 1, cliRates.back(), cliPeaks.back(),
                    curlRates.back(), curlPeaks.back());
    }
    const double ratio = Median(cliRates) / Median(curlRates);
    std::printf("%-6s %18.1f %14.1f %12.1f %14.1f\n", "median", Median(cliRates), Median(cliPeaks),
                Median(curlRates), Median(curlPeaks));
    std::printf("throughput ratio vantorix-cli / curl: %.2f (target >= 0.90)\n", ratio);
    std::printf("vantorix-cli peak memory: %.1f MiB (target < 64 MiB)\n", Median(cliPeaks));
    fs::remove_all(folder);
    return 0;
}
