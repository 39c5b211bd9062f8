// A long batch through the shared queue and the encoder: what a task takes while it runs it gives
// back when it ends, so a night's batch of thousands of files runs in the memory of a few, and
// the files and threads of the batch are all closed when it is over.
#include "ConversionCheck.h"
#include "ConversionQueue.h"
#include "FFEncode.h"
#include "FFLoad.h"
#include "MainThread.h"
#include "MediaFixtures.h"
#include "PresetCatalogue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace MediaFixtures;

namespace
{
constexpr int kTasks = 60;

int64_t ResidentKB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}

int EntryCount(const char* folder)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

// The delivery threads of the last end records finish just after the final record; wait for
// them (bounded) before counting.
int SettledThreadCount(int expected)
{
    for (int i = 0; i < 500 && EntryCount("/proc/self/task") != expected; ++i)
    {
        MainThread().ProcessPending();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return EntryCount("/proc/self/task");
}

TOutputChoice AviChoice(const std::string& folder)
{
    const TFormatInfo* avi = FindFormat(fcVideo, 0);
    return {static_cast<uint8_t>(avi->Class), static_cast<uint8_t>(avi->Index), 7, folder};
}
} // namespace

TEST(LongBatchTest, MemoryFilesAndThreadsDoNotGrowWithTheTasks)
{
    ASSERT_TRUE(LoadLibraries("lib")) << LastLoadError();
    const std::string clip = AviMpeg4Mp2();
    const std::string folder = FixtureFolder() + "batch/";
    std::filesystem::create_directories(folder + "out/");
    std::vector<std::string> inputs;
    for (int i = 0; i < kTasks; ++i)
    {
        inputs.push_back(folder + "clip" + std::to_string(i) + ".avi");
        std::filesystem::copy_file(clip, inputs.back(), std::filesystem::copy_options::overwrite_existing);
    }

    const int startFiles = EntryCount("/proc/self/fd");
    const int startThreads = EntryCount("/proc/self/task");
    {
        TFFEncoder encoder;
        const TQueueResult queue = QueueFileTasks(encoder, inputs, AviChoice(folder + "out/"), {});
        ASSERT_EQ(queue.Rows.size(), static_cast<size_t>(kTasks));

        std::vector<int64_t> resident; // filled under RunQueue's lock
        for (const TTerminateInfo& end : RunQueue(encoder, [&](const TTerminateInfo&) { resident.push_back(ResidentKB()); }))
            ASSERT_TRUE(end.Finished) << end.ExceptionMsg;
        encoder.ClearTasks();
        ASSERT_EQ(resident.size(), static_cast<size_t>(kTasks));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // The sanitizers' allocators keep freed memory in quarantine: no figure to compare there.
        EXPECT_LE(resident[kTasks - 1], resident[4] * 11 / 10)
            << "after task 5: " << resident[4] << " kB, after task " << kTasks << ": " << resident[kTasks - 1] << " kB";
#endif
    }
    EXPECT_EQ(EntryCount("/proc/self/fd"), startFiles);
    EXPECT_EQ(SettledThreadCount(startThreads), startThreads);
}
