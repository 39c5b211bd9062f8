#include "ConversionQueue.h"

#include "FFDecode.h"
#include "FFEncode.h"

const char* const OutputFolderError =
    "Fail to create directory! Please check if output folder have the right format!";

namespace {

const char* const AddedLine = "File has been added to convert list.";

void Log(const TQueueLog& log, const std::string& line)
{
    if (log)
        log(line);
}

void Fail(const TQueueLog& log, TQueueResult& result, int inputIndex, const std::string& line)
{
    result.Failures.push_back({inputIndex, line});
    Log(log, line);
}

// Adds the task and its output; a refused output takes its task away again. Empty on success,
// else the line to log.
std::string AddFileTask(TFFEncoder& encoder, TInputOptions& input, TOutputOptions& output, TOutputFolder& folder)
{
    const int index = encoder.AddTask(input.FileName, &input);
    if (index < 0)
        return "Adding file error: " + encoder.LastErrorMessage();
    // Opening the output creates its file, so the folder must stand from here on.
    if (!folder.Make())
    {
        encoder.RemoveTask(index);
        return OutputFolderError;
    }
    if (!encoder.SetOutputFile(index, output.FileName, &output))
    {
        const std::string message = encoder.LastErrorMessage();
        encoder.RemoveTask(index);
        return "Cannot do convert, error: " + message;
    }
    return {};
}

// Probes one path and queues its task; the row is appended only when the task stands.
void QueueFileTask(TFFEncoder& encoder, int inputIndex, const std::string& path, const TOutputChoice& choice,
                   TReservedOutputs& reserved, const TQueueLog& log, TQueueResult& result)
{
    TFFDecoder& probe = encoder.Decoder();
    if (!probe.LoadFile(path, {}))
    {
        Fail(log, result, inputIndex, "File load error: " + probe.LastError());
        return;
    }
    TOutputOptions output = BuildOutputOptions(probe, choice, &reserved);
    TInputOptions input = BuildInputOptions(probe);
    const std::string error = AddFileTask(encoder, input, output, result.Folder);
    if (error.empty())
    {
        TFileStreamInfo info;
        probe.GetFileStreamInfo(info);
        result.Rows.push_back({inputIndex, input.FileName, output.FileName, info.Duration});
        if (info.Duration > 0)
            result.QueuedDuration += info.Duration;
        result.Queued = true;
        Log(log, AddedLine);
    }
    else
    {
        // The name stays free for the next input of the batch.
        reserved.erase(output.FileName);
        Fail(log, result, inputIndex, error);
    }
    probe.CloseFile();
}

// Task 0 gets the input: created by the first input that opens, extended by the others.
bool AddJoinedInput(TFFEncoder& encoder, const std::string& path)
{
    TInputOptions options;
    if (encoder.TaskCount() > 0)
        return encoder.AddInputFile(0, path, &options);
    return encoder.AddTask(path, &options) >= 0;
}

} // namespace

TInputOptions BuildInputOptions(TFFDecoder& probe)
{
    TInputOptions options;
    options.FileName = probe.FileName();
    options.FormatName = probe.ForcedFormat();
    return options;
}

TQueueResult QueueFileTasks(TFFEncoder& encoder, const std::vector<std::string>& paths, const TOutputChoice& choice,
                            const TQueueLog& log, const TQueueStop& stop)
{
    TQueueResult result;
    result.Folder = TOutputFolder(choice.OutputDir);
    TReservedOutputs reserved;
    for (; result.Reached < paths.size() && !(stop && stop()); ++result.Reached)
        QueueFileTask(encoder, static_cast<int>(result.Reached), paths[result.Reached], choice, reserved, log, result);
    if (!result.Queued)
        result.Folder.RemoveIfEmpty();
    return result;
}

TQueueResult QueueJoinedTask(TFFEncoder& encoder, const std::vector<TQueueInput>& inputs,
                             const TOutputChoice& choice, const TQueueLog& log)
{
    TQueueResult result;
    result.Folder = TOutputFolder(choice.OutputDir);
    result.Reached = inputs.size();
    TJoinedOutput joined = BuildJoinedOutput(choice);
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const TQueueInput& input = inputs[i];
        if (!AddJoinedInput(encoder, input.Path))
        {
            Fail(log, result, static_cast<int>(i), "Adding file error: " + encoder.LastErrorMessage());
            continue;
        }
        result.Rows.push_back({static_cast<int>(i), input.Path, joined.Path, input.DurationUs});
        if (input.DurationUs > 0)
            result.QueuedDuration += input.DurationUs;
        Log(log, AddedLine);
    }
    if (encoder.TaskCount() == 0)
        return result;
    if (!result.Folder.Make())
    {
        encoder.RemoveTask(0);
        Log(log, OutputFolderError);
        return result;
    }
    if (!encoder.SetOutputFile(0, joined.Path, &joined.Options))
    {
        const std::string message = encoder.LastErrorMessage();
        // The refused output's empty file goes with its task, and then the folder made for it.
        encoder.RemoveTask(0);
        result.Folder.RemoveIfEmpty();
        Log(log, "Cannot do convert, error: " + message);
        return result;
    }
    result.Queued = true;
    return result;
}
