// Fetches a large body from a loopback server through TWinHTTP (into an output file, with an
// OnProgress handler on the main thread) and through the curl program, in interleaved runs,
// and prints the throughput of both and the process's peak resident memory.
//
// Usage: bench_http [size in MiB, default 512] [runs, default 3]

#include "HttpLibrary.h"
#include "LoopbackServer.h"
#include "QtMainThreadDispatcher.h"
#include "WinHTTP.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
// One MiB is both the unit for all printed figures and the size of each chunk the server sends.
constexpr int64_t kMiB = 1024 * 1024;

// Peak resident memory of this process so far, in MiB.
double PeakResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The status file reports VmHWM in kB. For example, "VmHWM:   20480 kB" gives 20.0 MiB. If the
    // file or the line is absent, the result is 0.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0; // the value is in kB
    return 0;
}

// Taking the vector by value keeps the caller's order. It needs at least one value; with an even
// count it picks the upper middle value, for example index 2 of 4.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// This holds one run's wall time, its OnProgress call count, and whether OnDone fired.
struct TComponentRun
{
    double Seconds = 0;
    int ProgressEvents = 0;
    bool Succeeded = false;
};

TComponentRun FetchWithComponent(const std::string& url, const std::string& output)
{
    TComponentRun run;
    TWinHTTP http;
    // The handlers below capture locals by reference, so they must all run before this function
    // returns.
    QEventLoop loop; // the main thread sleeps in its event loop, as in the program
    bool finished = false;
    http.URL = url;
    http.OutputFileName = output;
    http.OnProgress = [&](TCustomWinHTTP*, const THttpProgress&, TStream*) { ++run.ProgressEvents; };
    http.OnDone = [&](TCustomWinHTTP*, const std::string&, int64_t, TStream*)
    {
        run.Succeeded = true;
        finished = true;
        loop.quit();
    };
    http.OnAnyError = [&](TCustomWinHTTP*)
    {
        finished = true;
        loop.quit();
    };
    const auto start = Clock::now();
    http.Read();
    // A handler that already fired inside Read has called quit on a loop that was not running.
    // Entering exec then would wait for a quit that never comes.
    if (!finished)
        loop.exec();
    run.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

double FetchWithCurlProgram(const std::string& url, const std::string& output)
{
    // Here -s hides curl's progress meter. A nonzero exit status gives -1, which main treats as a
    // failed run.
    const std::string command = "curl -s -o '" + output + "' '" + url + "'";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TQtMainThreadDispatcher dispatcher;
    // The dispatcher is set before the library starts and cleared only after ShutdownHttpLibrary.
    SetMainThreadDispatcher(&dispatcher);
    if (!InitHttpLibrary())
        return 1;
    const int64_t sizeMiB = argc > 1 ? std::atoll(argv[1]) : 512;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    // The size is always a whole number of MiB, so every chunk is full. For example, 512 MiB gives
    // 536870912 bytes.
    const int64_t size = sizeMiB * kMiB;

    const std::string chunk(kMiB, 'v');
    TLoopbackServer server(
        [&](const TLoopbackRequest&, TLoopbackConnection& connection)
        {
            // Content-Length together with Connection: close tells both clients where the body
            // ends.
            connection.Send("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                            std::to_string(size) + "\r\n\r\n");
            for (int64_t sent = 0; sent < size; sent += kMiB)
                if (!connection.Send(
                        std::string_view(chunk).substr(0, static_cast<size_t>(std::min(kMiB, size - sent)))))
                    return;
        });
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vx_bench_http";
    std::filesystem::create_directories(folder);
    const std::string componentFile = (folder / "component.bin").string();
    const std::string curlFile = (folder / "curl.bin").string();

    // This baseline shows how much of the final peak existed before any transfer.
    const double baselineMiB = PeakResidentMiB();
    std::vector<double> componentRates;
    std::vector<double> curlRates;
    std::printf("body %lld MiB, %d interleaved runs\n", static_cast<long long>(sizeMiB), runs);
    for (int i = 0; i < runs; ++i)
    {
        const TComponentRun component = FetchWithComponent(server.Url("/body"), componentFile);
        // A run counts only if OnDone fired and the file holds exactly the announced number of
        // bytes.
        const bool complete =
            component.Succeeded && std::filesystem::file_size(componentFile) == static_cast<uintmax_t>(size);
        std::filesystem::remove(componentFile);
        const double curlSeconds = FetchWithCurlProgram(server.Url("/body"), curlFile);
        std::filesystem::remove(curlFile);
        if (!complete || curlSeconds <= 0)
        {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
        // For example, 512 MiB in 4 s gives 128 MiB/s.
        componentRates.push_back(static_cast<double>(sizeMiB) / component.Seconds);
        curlRates.push_back(static_cast<double>(sizeMiB) / curlSeconds);
        std::printf("run %d: TWinHTTP %.1f MiB/s (%d OnProgress), curl %.1f MiB/s\n", i + 1,
                    componentRates.back(), component.ProgressEvents, curlRates.back());
    }
    // For example, medians of 100 and 120 MiB/s give a ratio of 0.83, which meets the 0.80 target.
    const double ratio = Median(componentRates) / Median(curlRates);
    std::printf("median: TWinHTTP %.1f MiB/s, curl %.1f MiB/s, ratio %.2f (target >= 0.80)\n",
                Median(componentRates), Median(curlRates), ratio);
    // VmHWM covers this process only, so the peak includes TWinHTTP's buffers but not curl's,
    // which runs as its own process.
    std::printf("peak resident memory: %.1f MiB (%.1f MiB before the transfers; target < 64 MiB)\n",
                PeakResidentMiB(), baselineMiB);
    std::filesystem::remove_all(folder);
    ShutdownHttpLibrary();
    dispatcher.Shutdown();
    SetMainThreadDispatcher(nullptr);
    return 0;
}
