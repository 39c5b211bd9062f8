// Adds 200 short generated files (video and audio mixed) to a real input list in a shown window
// (offscreen) and measures the time until the last row shows, probing on one worker and on the
// default count (as many as the machine has cores), in interleaved runs; prints the medians and
// their ratio. The cores column (CPU time over wall time) shows when other load kept the workers
// from the cores they were given.
//
// Usage: bench_input_list [runs, default 5]
// The files are made once into the temporary folder "vx-input-list-bench" and kept for later runs.

#include "FFLoad.h"
#include "FFLog.h"
#include "InputFileList.h"
#include "MediaFixtures.h"
#include "QtMainThreadDispatcher.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace MediaFixtures;

namespace
{
constexpr int kFileCount = 200;

// One of each kind the list meets, a second or two long; the 200 files cycle through them.
std::vector<TMediaSpec> Kinds()
{
    std::vector<TMediaSpec> kinds(10);
    kinds[0].Name = "clip.avi";
    kinds[1].Name = "clip.mp4";
    kinds[1].DurationSec = 2;
    kinds[1].Width = 320;
    kinds[1].Height = 240;
    kinds[1].VideoCodec = "libx264";
    kinds[1].AudioCodec = "aac";
    kinds[2].Name = "clip.mkv";
    kinds[2].AudioCodec = "libvorbis";
    kinds[3].Name = "clip.mpg";
    kinds[3].VideoCodec = "mpeg1video";
    kinds[3].Width = 320;
    kinds[3].Height = 240;
    kinds[4].Name = "clip.webm";
    kinds[4].VideoCodec = "libvpx";
    kinds[4].SampleRate = 48000;
    kinds[4].AudioCodec = "libopus";
    const char* const audio[][2] = {{"tone.mp3", "libmp3lame"}, {"tone.wav", "pcm_s16le"}, {"tone.flac", "flac"},
                                    {"tone.ogg", "libvorbis"}, {"tone.m4a", "aac"}};
    for (size_t i = 0; i < std::size(audio); ++i)
    {
        TMediaSpec& kind = kinds[5 + i];
        kind.Name = audio[i][0];
        kind.Width = 0;
        kind.DurationSec = 2;
        kind.AudioCodec = audio[i][1];
    }
    return kinds;
}

// The 200 files in the bench folder, made on the first run.
std::vector<std::string> BenchFiles()
{
    const fs::path folder = fs::temp_directory_path() / "vx-input-list-bench";
    fs::create_directories(folder);
    const std::vector<TMediaSpec> kinds = Kinds();
    std::vector<std::string> sources(kinds.size());
    std::vector<std::string> files;
    for (int i = 0; i < kFileCount; ++i)
    {
        const size_t kind = static_cast<size_t>(i) % kinds.size();
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%03d-", i);
        const fs::path file = folder / (prefix + kinds[kind].Name);
        if (!fs::exists(file))
        {
            if (sources[kind].empty())
                sources[kind] = Generate(kinds[kind]);
            fs::copy_file(sources[kind], file, fs::copy_options::overwrite_existing);
        }
        files.push_back(file.string());
    }
    return files;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct TAddRun
{
    double Seconds = 0;
    double CpuSeconds = 0; // all threads; CpuSeconds / Seconds shows how many cores the run got
    int Rows = 0;
};

// One add into a fresh list, from the call to the paint that follows its last row.
TAddRun TimedAdd(const std::vector<std::string>& files, unsigned workers)
{
    QWidget window;
    window.resize(440, 420);
    auto* list = new TInputFileList(&window);
    (new QVBoxLayout(&window))->addWidget(list);
    list->SetProbeWorkerCount(workers);
    window.show();
    QApplication::processEvents();

    TAddRun run;
    const double cpuStart = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    list->AddFiles(files);
    list->scrollToBottom();
    list->viewport()->repaint();
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.CpuSeconds = ProcessCpuSeconds() - cpuStart;
    run.Rows = list->RowCount();
    return run;
}

int RunBench(int runs)
{
    // As in the program: engine errors reach the main thread through the logger's hop.
    TFFLogger logger;
    logger.SetLogLevel(llError);
    int engineLines = 0;
    logger.SetOnLog([&](const void*, uint32_t, TLogLevel, const std::string&) { ++engineLines; });
    if (!LoadLibraries("lib"))
    {
        std::fprintf(stderr, "%s\n", LastLoadError().c_str());
        return 2;
    }
    std::vector<std::string> files;
    try
    {
        files = BenchFiles();
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "cannot make the files: %s\n", error.what());
        return 1;
    }

    const unsigned many = DefaultProbeWorkerCount();
    TimedAdd(files, many); // warms the page cache and the libraries
    std::vector<TAddRun> oneWorker, manyWorkers;
    for (int i = 0; i < runs; ++i)
        for (auto [workers, results] : {std::pair{1u, &oneWorker}, {many, &manyWorkers}})
        {
            results->push_back(TimedAdd(files, workers));
            if (results->back().Rows != kFileCount)
            {
                std::fprintf(stderr, "only %d of %d files were added (%d engine errors)\n", results->back().Rows,
                             kFileCount, engineLines);
                return 3;
            }
        }

    std::printf("%d files, %d runs each, interleaved\n", kFileCount, runs);
    std::printf("%-8s %9s %12s %8s %6s\n", "workers", "median s", "ms per file", "cpu s", "cores");
    const auto report = [](unsigned workers, const std::vector<TAddRun>& results) {
        std::vector<double> seconds, cpu;
        for (const TAddRun& run : results)
        {
            seconds.push_back(run.Seconds);
            cpu.push_back(run.CpuSeconds);
        }
        const double wall = Median(seconds);
        std::printf("%-8u %9.3f %12.2f %8.3f %6.2f\n", workers, wall, wall * 1000 / kFileCount, Median(cpu),
                    Median(cpu) / wall);
        return wall;
    };
    const double one = report(1, oneWorker);
    const double all = report(many, manyWorkers);
    std::printf("ratio %.2f (goal <= 0.60)\n", all / one);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TQtMainThreadDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    const int result = RunBench(runs);
    dispatcher.Shutdown();
    SetMainThreadDispatcher(nullptr);
    return result;
}

