#include "CliConvert.h"

#include "CliArgs.h"
#include "CliSignals.h"
#include "ConversionQueue.h"
#include "ConvertReport.h"
#include "FFEncode.h"
#include "FFmpeg.h"
#include "InputFileProbe.h"
#include "MainThread.h"
#include "TerminalProgress.h"
#include "UtilFuncs.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// A list this long takes a moment to probe, and the terminal says so.
constexpr size_t kAnnouncedProbeCount = 20;

bool HasContent(const std::string& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return !error && size > 0;
}

// What the input list would store for a file: joined mode queues from these values.
TQueueInput QueueInputFrom(const TInputFileInfo& info)
{
    TQueueInput input;
    input.Path = info.FileName;
    input.DurationUs = std::strtoll(info.Cells[icRealDuration].c_str(), nullptr, 10);
    input.Width = static_cast<int32_t>(std::strtol(info.Cells[icWidth].c_str(), nullptr, 10));
    input.Height = static_cast<int32_t>(std::strtol(info.Cells[icHeight].c_str(), nullptr, 10));
    input.Aspect = std::strtod(info.Cells[icAspectRatio].c_str(), nullptr);
    return input;
}

class TCliConversion
{
public:
    TCliConversion(const TCliArguments& arguments, TTerminal& terminal)
        : m_arguments(arguments)
        , m_terminal(terminal)
        , m_report(MakeConvertReport(arguments.Json, terminal))
    {
    }

    int Run();

private:
    bool PrepareOutputFolder();
    void Queue();
    void QueueJoined();
    bool SignalArrived();
    void ReportUnprobed();
    void ReportQueueFailure(const std::string& path, const std::string& message);
    void Start();
    void RemoveEmptyFolder();
    void OnSignal(int signal);
    void OnProgress(const TProgressInfo& info);
    void OnTaskEnd(const TTerminateInfo& info);
    std::vector<std::string> TaskInputs(int taskIndex) const;
    std::string TaskOutput(int taskIndex) const;
    void NameFailedPart(TTaskResult& result) const;
    int64_t TaskDuration(int taskIndex) const;
    int TaskCount() const { return m_arguments.Join ? 1 : static_cast<int>(m_queue.Rows.size()); }
    double ElapsedSeconds() const;
    int PrintSummary();

    const TCliArguments& m_arguments;
    TTerminal& m_terminal;
    std::unique_ptr<TConvertReport> m_report;
    TOutputChoice m_choice;
    std::vector<std::string> m_paths; // absolute input paths, in the order given
    TQueueResult m_queue;
    std::string m_lastQueueLine; // the queue's last log line, for a refused joined output
    size_t m_firstUnprobed = 0;  // inputs from here on were not probed: Ctrl+C came first
    QEventLoop m_loop;
    std::chrono::steady_clock::time_point m_started;
    bool m_running = false;
    bool m_allDone = false;
    int m_signal = 0;
    int m_succeeded = 0;
    int m_failed = 0; // failed tasks and inputs that could not be queued
    int m_stopped = 0;
    int64_t m_finishedUs = 0;
    // Last: its destructor may still run calls posted to the main thread, which use the above.
    TFFEncoder m_encoder;
};

int TCliConversion::Run()
{
    if (!PrepareOutputFolder())
        return ceUsage;
    for (const std::string& file : m_arguments.Files)
        m_paths.push_back(FullPath(file));

    TSignalWatch signalWatch([this](int signal) { OnSignal(signal); });
    Queue();
    if (!m_queue.Queued)
    {
        if (m_signal == 0)
            m_terminal.Err("vantorix-cli: nothing could be converted.");
        ReportUnprobed();
        return PrintSummary();
    }
    // A Ctrl+C pressed while the last file was probed is seen here, before anything is written.
    QCoreApplication::processEvents();
    if (m_signal == 0)
        Start();
    else
        for (int task = 0; task < TaskCount(); ++task)
            OnTaskEnd(TTerminateInfo{task, false, false, {}});
    ReportUnprobed();
    RemoveEmptyFolder();
    return PrintSummary();
}

// Checked before any file is probed; the folder itself is made only for the first output.
bool TCliConversion::PrepareOutputFolder()
{
    const std::string folder = FullPath(m_arguments.OutputDir);
    if (!OutputFolderUsable(folder))
    {
        m_terminal.Err("vantorix-cli: " + m_arguments.OutputDir + ": " +
                       (DirectoryExists(folder) ? "the output folder cannot be written" : OutputFolderError));
        return false;
    }
    m_choice.FormatClass = m_arguments.FormatClass;
    m_choice.Format = static_cast<uint8_t>(m_arguments.Format);
    m_choice.Preset = m_arguments.Preset;
    m_choice.OutputDir = IncludeBackslash(folder);
    return true;
}

void TCliConversion::ReportQueueFailure(const std::string& path, const std::string& message)
{
    ++m_failed;
    TTaskResult result;
    result.Inputs = {path};
    result.Error = message;
    m_report->Result(result);
}

void TCliConversion::Queue()
{
    if (m_arguments.Join)
    {
        m_firstUnprobed = m_paths.size(); // a join has at most 20 inputs: they are all probed
        QueueJoined();
        return;
    }
    if (m_paths.size() >= kAnnouncedProbeCount)
        m_terminal.Err("vantorix-cli: probing " + std::to_string(m_paths.size()) + " files...");
    m_queue = QueueFileTasks(m_encoder, m_paths, m_choice, {}, [this] { return SignalArrived(); });
    for (const TQueueFailure& failure : m_queue.Failures)
        ReportQueueFailure(m_paths[static_cast<size_t>(failure.InputIndex)], failure.Message);
    m_firstUnprobed = m_queue.Reached;
}

// The signal watch is served by the event loop, which does not run while files are probed: a
// long list asks between two files, so that Ctrl+C need not wait for the last one.
bool TCliConversion::SignalArrived()
{
    QCoreApplication::processEvents();
    return m_signal != 0;
}

// Inputs a Ctrl+C left unprobed count as stopped. They come after the queued ones, so every
// input is reported once and in the given order.
void TCliConversion::ReportUnprobed()
{
    for (size_t i = m_firstUnprobed; i < m_paths.size(); ++i)
    {
        ++m_stopped;
        TTaskResult result;
        result.Status = TTaskStatus::Stopped;
        result.Inputs = {m_paths[i]};
        m_report->Result(result);
    }
}

// Probes the inputs as the input list does when files are added (a file that does not open is
// not added), then joins those that opened.
void TCliConversion::QueueJoined()
{
    std::vector<TQueueInput> inputs;
    for (const std::string& path : m_paths)
    {
        const TInputFileInfo info = ProbeInputFile(m_encoder.Decoder(), path);
        if (info.Loaded)
            inputs.push_back(QueueInputFrom(info));
        else
            ReportQueueFailure(path, "File load error: " + info.Error);
    }
    m_queue = QueueJoinedTask(m_encoder, inputs, m_choice,
                              [this](const std::string& line) { m_lastQueueLine = line; });
    for (const TQueueFailure& failure : m_queue.Failures)
        ReportQueueFailure(inputs[static_cast<size_t>(failure.InputIndex)].Path, failure.Message);
    if (!m_queue.Queued && !m_queue.Rows.empty())
        m_terminal.Err("vantorix-cli: " + m_lastQueueLine);
}

void TCliConversion::Start()
{
    m_encoder.SetOnProgress([this](TFFEncoder*, PProgressInfo info) { OnProgress(*info); });
    // End records come from the encoder's delivery threads; counting and printing happen on the
    // main thread, in the order the records were delivered.
    m_encoder.SetOnTerminate([this](TFFEncoder*, const TTerminateInfo& info) {
        MainThread().Post([this, info] { OnTaskEnd(info); });
    });
    m_started = std::chrono::steady_clock::now();
    m_running = true;
    m_encoder.StartTask(1);
    if (!m_allDone)
        m_loop.exec();
    m_running = false;
    m_terminal.ClearProgress();
}

// The tasks go first: one that never ran still holds its empty output open.
void TCliConversion::RemoveEmptyFolder()
{
    try
    {
        m_encoder.ClearTasks();
    }
    catch (const std::exception& error)
    {
        m_terminal.Err(std::string("vantorix-cli: ") + error.what());
        return;
    }
    m_queue.Folder.RemoveIfEmpty();
}

void TCliConversion::OnSignal(int signal)
{
    if (m_signal != 0)
        return;
    m_signal = signal;
    m_terminal.Err("vantorix-cli: stopping; the file being written is finished first.");
    if (m_running)
        m_encoder.Stop(true);
}

std::vector<std::string> TCliConversion::TaskInputs(int taskIndex) const
{
    if (!m_arguments.Join)
        return {m_queue.Rows[static_cast<size_t>(taskIndex)].InputPath};
    std::vector<std::string> inputs;
    for (const TQueuedRow& row : m_queue.Rows)
        inputs.push_back(row.InputPath);
    return inputs;
}

std::string TCliConversion::TaskOutput(int taskIndex) const
{
    return m_queue.Rows[m_arguments.Join ? 0 : static_cast<size_t>(taskIndex)].OutputPath;
}

int64_t TCliConversion::TaskDuration(int taskIndex) const
{
    if (m_arguments.Join)
        return m_queue.QueuedDuration;
    const int64_t duration = m_queue.Rows[static_cast<size_t>(taskIndex)].DurationUs;
    return duration > 0 ? duration : 0;
}

double TCliConversion::ElapsedSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
}

void TCliConversion::OnProgress(const TProgressInfo& info)
{
    if (info.TaskIndex < 0 || info.TaskIndex >= TaskCount())
        return;
    TProgressSample sample;
    sample.TaskNumber = info.TaskIndex + 1;
    sample.TaskCount = TaskCount();
    sample.Path = m_arguments.Join ? TaskOutput(0) : TaskInputs(info.TaskIndex).front();
    sample.Name = ExtractFileName(sample.Path);
    sample.CurrentUs = info.CurrentDuration;
    sample.TotalUs = info.TotalDuration;
    sample.DoneUs = m_finishedUs + info.CurrentDuration;
    sample.QueuedUs = m_queue.QueuedDuration;
    sample.ElapsedSeconds = ElapsedSeconds();
    m_report->Progress(sample);
}

void TCliConversion::OnTaskEnd(const TTerminateInfo& info)
{
    if (info.TaskIndex < 0)
    {
        m_allDone = true;
        m_loop.quit();
        return;
    }
    if (info.TaskIndex >= TaskCount())
        return;
    TTaskResult result;
    result.TaskNumber = info.TaskIndex + 1;
    result.Inputs = TaskInputs(info.TaskIndex);
    result.Joined = m_arguments.Join;
    result.Output = TaskOutput(info.TaskIndex);
    if (info.Finished)
    {
        ++m_succeeded;
        m_finishedUs += TaskDuration(info.TaskIndex);
        result.Status = TTaskStatus::Converted;
    }
    else if (info.Exception)
    {
        ++m_failed;
        result.Status = TTaskStatus::Failed;
        result.Error = info.ExceptionMsg;
        if (m_arguments.Join)
            NameFailedPart(result);
        if (!HasContent(result.Output))
            result.Output.clear();
    }
    else
    {
        ++m_stopped;
        result.Status = TTaskStatus::Stopped;
        // A task stopped while it ran leaves its finalised, shorter output; one that never ran
        // leaves nothing.
        result.Shortened = HasContent(result.Output);
        if (!result.Shortened)
            result.Output.clear();
    }
    m_report->Result(result);
}

// A join that one of its parts fails names that part the way the wizard's summary does:
// "File (N): name: reason", N counting the joined inputs from 0.
void TCliConversion::NameFailedPart(TTaskResult& result) const
{
    const TFFmpeg* task = m_encoder.Task(0);
    const int part = task ? task->FailedInput() : -1;
    if (part < 0 || part >= static_cast<int>(result.Inputs.size()))
        return;
    result.FailedInput = result.Inputs[static_cast<size_t>(part)];
    result.Error = "File (" + std::to_string(part) + "): " + result.Error;
}

int TCliConversion::PrintSummary()
{
    TBatchSummary summary;
    summary.Converted = m_succeeded;
    summary.Failed = m_failed;
    summary.Stopped = m_stopped;
    if (m_started != std::chrono::steady_clock::time_point())
        summary.ElapsedSeconds = ElapsedSeconds();
    summary.ExitCode = m_signal != 0                                        ? 128 + m_signal
                       : m_queue.Queued && m_failed == 0 && m_stopped == 0 ? ceSuccess
                                                                            : ceFailed;
    m_report->Summary(summary);
    if (m_signal != 0)
        m_terminal.Err("vantorix-cli: interrupted.");
    return summary.ExitCode;
}
} // namespace

int RunConvert(const TCliArguments& arguments, TTerminal& terminal)
{
    TCliConversion conversion(arguments, terminal);
    return conversion.Run();
}
