// The filter library is opened by the first task with a filter chain, not at start; when it
// cannot be opened, such a task fails with the loader's message and the others go on.
#include "FFEncode.h"
#include "TranscodeSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace
{
using FilterLibraryTest = EngineTest;

bool FilterLibraryInProcess()
{
    void* handle = dlopen("libavfilter.so.8", RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle); // drops only the reference RTLD_NOLOAD added
    return handle != nullptr;
}

// Taken before any test runs: a linked library would be in the process already.
const bool kInProcessAtStart = FilterLibraryInProcess();

// The two tasks of one batch, the first with `chain`: the end record of each task.
std::vector<TEndRecord> ConvertPair(const std::string& chain)
{
    TFFEncoder encoder;
    TEventRecorder events(encoder);
    const std::string input = Clip("filter-library.avi", 1);
    TOutputOptions filtered;
    filtered.VideoFilters = chain;
    TOutputOptions plain;
    const int first = encoder.AddTask(input);
    EXPECT_TRUE(encoder.SetOutputFile(first, OutputPath("filtered.avi"), &filtered)) << encoder.LastErrorMessage();
    const int second = encoder.AddTask(input);
    EXPECT_TRUE(encoder.SetOutputFile(second, OutputPath("plain.avi"), &plain)) << encoder.LastErrorMessage();
    encoder.StartTask(1);
    EXPECT_TRUE(events.WaitForFinal());
    std::vector<TEndRecord> ends = events.Ends();
    std::erase_if(ends, [](const TEndRecord& end) { return end.Info.TaskIndex < 0; });
    return ends;
}
} // namespace

TEST_F(FilterLibraryTest, OnlyATaskWithAFilterChainOpensTheLibrary)
{
    ASSERT_FALSE(kInProcessAtStart) << "the filter library is linked";
    if (FilterLibraryInProcess())
        GTEST_SKIP() << "an earlier test of this process opened the filter library";
    TFFEncoder encoder;
    TEventRecorder events(encoder);
    TOutputOptions plain;
    const int task = encoder.AddTask(Clip("filter-library.avi", 1));
    ASSERT_TRUE(encoder.SetOutputFile(task, OutputPath("plain-only.avi"), &plain)) << encoder.LastErrorMessage();
    encoder.StartTask(1);
    ASSERT_TRUE(events.WaitForFinal());
    ASSERT_TRUE(events.Ends().front().Info.Finished);
    EXPECT_FALSE(FilterLibraryInProcess());

    const std::vector<TEndRecord> ends = ConvertPair("crop=iw/2:ih/2:0:0");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[0].Info.Finished) << ends[0].Info.ExceptionMsg;
    EXPECT_TRUE(FilterLibraryInProcess());
    EXPECT_EQ(ReadWrittenFile(OutputPath("filtered.avi")).Width, 80);
}

// Registered once more in ctest with a library of the right name that exports nothing.
TEST_F(FilterLibraryTest, AnUnusableLibraryFailsOnlyTheFilteringTask)
{
    const char* path = std::getenv("LD_LIBRARY_PATH");
    if (!path || std::string(path).find("fake-avfilter") == std::string::npos)
        GTEST_SKIP() << "runs with the stand-in library on LD_LIBRARY_PATH";
    // The loader read the path at start; the ffmpeg program that makes the clip must not see it.
    unsetenv("LD_LIBRARY_PATH");
    const std::vector<TEndRecord> ends = ConvertPair("hue=s=0");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_FALSE(ends[0].Info.Finished);
    EXPECT_EQ(ends[0].Info.ExceptionMsg.rfind("Load function avfilter_version@libavfilter.so.8 error: ", 0), 0u)
        << ends[0].Info.ExceptionMsg;
    EXPECT_TRUE(ends[1].Info.Finished) << ends[1].Info.ExceptionMsg;
    EXPECT_EQ(ReadWrittenFile(OutputPath("plain.avi")).Width, 160);
}
