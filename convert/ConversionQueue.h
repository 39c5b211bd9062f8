#pragma once
// Turns the input list into encoder tasks: one task per input, each with its own output named
// after it (per-file mode), or one task that reads every input in order and writes a single
// "Output_Merge" output (joined mode). Shared by the wizard's conversion run and vantorix-cli, so
// both name and queue outputs the same way.
//
// Threads: the thread that owns the encoder, before StartTask (the encoder refuses while working).

#include "FFOptionRecords.h"
#include "OutputFolder.h"
#include "OutputOptionBuilder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TFFDecoder;
class TFFEncoder;

// One input as the list holds it. The stored values are what joined mode shows; per-file mode
// probes the file again, since it may have changed since it was added.
struct TQueueInput
{
    std::string Path;
    int64_t DurationUs = 0; // stored duration; 0 when the file had none
    int32_t Width = 0;
    int32_t Height = 0;
    double Aspect = 0.0;
};

// One queued row: per file, one per task (task indices follow the rows); joined, one per input of
// task 0.
struct TQueuedRow
{
    int InputIndex = -1;     // position in the given list
    std::string InputPath;
    std::string OutputPath;
    int64_t DurationUs = -1; // per file: the probe's container duration (-1 none); joined: stored
};

// An input that could not be queued, with the line that was logged for it.
struct TQueueFailure
{
    int InputIndex = -1;
    std::string Message;
};

struct TQueueResult
{
    std::vector<TQueuedRow> Rows;
    std::vector<TQueueFailure> Failures; // in input order
    int64_t QueuedDuration = 0; // sum of the known durations of the rows, µs
    // Whether the encoder holds a task to start; false when nothing could be queued (every file
    // failed, or in joined mode the output was refused).
    bool Queued = false;
    // How many of the given inputs were looked at: all of them unless the queueing was stopped.
    size_t Reached = 0;
    // Made just before the first output was opened, and already removed again when nothing was
    // queued; the owner calls RemoveIfEmpty once the tasks have ended and been cleared.
    TOutputFolder Folder;
};

// The wizard's message for an output folder that cannot be made.
extern const char* const OutputFolderError;

// Log lines ("File has been added to convert list.", "Adding file error: ...", ...).
using TQueueLog = std::function<void(const std::string& line)>;
// Asked before each file; true ends the queueing there (a long list probes for a while).
using TQueueStop = std::function<bool()>;

// A reset record naming the probed file and the format the probe had to force.
TInputOptions BuildInputOptions(TFFDecoder& probe);

// Probes each path with the encoder's decoder and adds one task for it. Failures are logged and
// leave no row. Output names are unique against the folder and within the batch. The output folder
// is made when the first file has been probed successfully.
TQueueResult QueueFileTasks(TFFEncoder& encoder, const std::vector<std::string>& paths, const TOutputChoice& choice,
                            const TQueueLog& log, const TQueueStop& stop = {});

// Adds every input to task 0 (creating it with the first that opens) and then its joined output.
TQueueResult QueueJoinedTask(TFFEncoder& encoder, const std::vector<TQueueInput>& inputs,
                             const TOutputChoice& choice, const TQueueLog& log);
