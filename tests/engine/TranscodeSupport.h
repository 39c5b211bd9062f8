#pragma once
// Helpers of the conversion tests: a recorder of the encoder's events that the test thread waits
// on (serving main-thread calls meanwhile), and readers of the files a conversion wrote.
#include "EngineTestSupport.h"
#include "FFEncode.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TEndRecord
{
    TTerminateInfo Info;
    std::thread::id Thread;
};

struct TProgressRecord
{
    TProgressInfo Info;
    bool OnMainThread = false;
};

// The task loop this run of the suite drives: the serial one when VX_SERIAL_LOOP=1 is set (the
// suite's second registration in ctest), else the pipelined default.
bool SerialLoopOfThisRun();

class TEventRecorder
{
public:
    // Also puts the encoder on this run's task loop (SerialLoopOfThisRun).
    explicit TEventRecorder(TFFEncoder& encoder);

    // Serves main-thread calls until the predicate holds or 120 s passed (a hang guard, not a
    // speed check); false on the guard.
    bool WaitFor(const std::function<bool()>& done);
    bool WaitForFinal();

    std::vector<TEndRecord> Ends();
    std::vector<TProgressRecord> Progress();
    bool FinalSeen();
    // Called from the progress handler on the main thread, before the record is stored.
    std::function<void(const TProgressInfo&)> OnProgress;

private:
    std::mutex m_lock;
    std::vector<TEndRecord> m_ends;
    std::vector<TProgressRecord> m_progress;
};

// Container facts of a written file, read with the FFmpeg libraries.
struct TWrittenFile
{
    bool Opened = false;
    int64_t DurationUs = -1;
    int VideoStreams = 0;
    int AudioStreams = 0;
    int Width = 0;
    int Height = 0;
    int SampleRate = 0;
    std::string VideoCodec;
    std::string AudioCodec;
    std::vector<int64_t> VideoPtsUs; // presentation times of all video packets, sorted
    int64_t AudioEndUs = 0;          // end of the last audio packet
};
TWrittenFile ReadWrittenFile(const std::string& path);

// A generated clip (testsrc2 picture, sine tone, mpeg4 + mp2 in the container of the extension).
std::string Clip(const std::string& name, double seconds, int width = 160, int height = 120, int sampleRate = 44100);
// A clip long enough that a stop lands in the middle of its conversion.
std::string LongClip();

std::string OutputPath(const std::string& name);
// The clips of the hook tests (HookTest.cpp), made up front with the others.
void MakeHookClips();
void MakePipelineClips(); // PipelineTest.cpp
std::string FileDigest(const std::string& path);
