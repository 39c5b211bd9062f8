#include "ConversionRun.h"

#include "AspectText.h"
#include "ConversionQueue.h"
#include "InputFileList.h"
#include "InputFileProbe.h"
#include "LoginManager.h"
#include "MainThread.h"
#include "OutputOptionBuilder.h"
#include "PagesConvert.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"
#include "globals.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
const char* const AddedLine = "File has been added to convert list.";
constexpr double MsPerDay = 86400000.0;
constexpr double UnixEpochDays = 25569.0; // 1970-01-01 as a day count from 1899-12-30

// Now as a date-time in days. Taken from UTC, so a clock change for daylight saving does not
// jump the elapsed time.
double NowDays()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / MsPerDay + UnixEpochDays;
}

int64_t CellInt64(const TInputFileModel& model, int row, TInputColumn column)
{
    bool ok = false;
    const qlonglong value = model.Cell(row, column).toLongLong(&ok);
    return ok ? value : 0;
}

// part × 100 div whole, kept within the bar's range.
int Percent(int64_t part, int64_t whole)
{
    return static_cast<int>(std::clamp<int64_t>(part * 100 / whole, 0, 100));
}

QTreeWidgetItem* AppendRow(QTreeWidget* list, const std::string& name, const std::string& duration,
                           const std::string& third, const std::string& fourth, const std::string& path)
{
    auto* item = new QTreeWidgetItem(list);
    item->setText(lcName, ToQ(name));
    item->setText(lcDuration, ToQ(duration));
    item->setText(lcStatus, ToQ(third));
    item->setText(lcProgress, ToQ(fourth));
    item->setText(lcPath, ToQ(path));
    // Long names and "Duration is not preseted" outgrow their columns: the whole text on hover.
    for (int column : {lcName, lcDuration, lcPath})
        item->setToolTip(column, item->text(column));
    return item;
}
} // namespace

std::string RunClockText(double days)
{
    if (!std::isfinite(days))
        days = 0;
    // Rounded to the millisecond first, as a date-time is, then cut to whole seconds.
    auto ms = static_cast<int64_t>(std::llround(std::fmod(std::fabs(days), 1.0) * MsPerDay));
    ms %= static_cast<int64_t>(MsPerDay);
    const int64_t seconds = ms / 1000;
    return FormatText("%d:%02d:%02d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                      static_cast<int>(seconds % 60));
}

TConversionRun::TConversionRun(TConversionRunSetup setup, QObject* parent)
    : QObject(parent), m_setup(std::move(setup))
{
    AttachEvents();
    connect(m_setup.Page->CheckBoxPreview, &QCheckBox::clicked, this, &TConversionRun::CheckBoxPreviewClick);
    ResetStatus();
}

TConversionRun::~TConversionRun()
{
    // Delivery threads still running finish while the encoder goes; they find the run detached.
    StopConversion(true);
}

void TConversionRun::AttachEvents()
{
    m_encoder.SetOnProgress([this](TFFEncoder* sender, PProgressInfo info)
                            { FFEncoderProgress(sender, info); });
    m_encoder.SetOnTerminate([this](TFFEncoder* sender, const TTerminateInfo& info)
                             { FFEncoderTerminate(sender, info); });
}

void TConversionRun::DetachEvents()
{
    m_detached = true;
    m_encoder.SetOnProgress(nullptr);
    m_encoder.SetOnTerminate(nullptr);
}

void TConversionRun::Log(const std::string& line) const
{
    if (m_setup.LogLine)
        m_setup.LogLine(ToQ(line));
}

void TConversionRun::CheckBoxPreviewClick(bool checked)
{
    m_encoder.SetPreview(checked);
}

// ---------------------------------------------------------------------------- start

void TConversionRun::StartConversion()
{
    QCoreApplication::processEvents();
    TGlobalVars& vars = GlobalVars();
    TPageProgress& page = *m_setup.Page;
    m_joined = vars.JoinMode;
    m_taskDurations.clear();
    m_taskOutputs.clear();
    m_writtenUs.clear();
    m_endedDuration = 0;
    m_stopping = false;
    m_handledTasks = 0;
    vars.QueuedDuration = 0;
    page.ListViewConverting->clear();
    std::vector<std::string> failures;
    // Every file is probed again while queueing; a long list takes a moment.
    BeginWait();
    try
    {
        if (m_joined)
            QueueJoined(failures);
        else
            QueuePerFile(failures);
    }
    catch (const std::exception& error)
    {
        // The encoder refuses while a previous batch still holds it; nothing is queued then.
        failures.push_back(error.what());
        Log(error.what());
    }
    EndWait();
    QTreeWidgetItem* header = page.ListViewConverting->headerItem();
    header->setText(lcStatus, m_joined ? QStringLiteral("Width x Height") : QStringLiteral("Status"));
    header->setText(lcProgress, m_joined ? QStringLiteral("Aspect Ratio") : QStringLiteral("Progress"));
    page.LabelCurrentFileTitle->setText(m_joined ? QStringLiteral("Output file:")
                                                 : QStringLiteral("Current file:"));
    vars.TotalFiles = m_joined ? 1 : page.ListViewConverting->topLevelItemCount();

    vars.ErrorLines.clear();
    vars.SucceededFiles = 0;
    vars.RunStartTime = NowDays();
    vars.FinishedDuration = 0;
    vars.HandledTasks = 0;

    if (m_encoder.TaskCount() == 0)
    {
        // Starting an empty queue would report nothing useful; the batch ends here, and the
        // summary tells why nothing was converted.
        vars.ErrorLines = failures;
        ResetStatus();
        EndBatch();
        return;
    }
    m_detached = false;
    m_running = true;
    m_inhibitor = std::make_unique<TSleepInhibitor>("Converting files");
    m_encoder.StartTask(1);
}

// Every line goes to the log, and a failure line that names no file is followed by one of ours
// naming it; the failures are also kept for a batch that queues nothing. Only the queue's result
// tells which input a failure belongs to, so the lines are logged once queueing is over.
void TConversionRun::LogQueueLines(const std::vector<std::string>& lines, const TQueueResult& result,
                                   const std::function<std::string(int inputIndex)>& inputPath,
                                   std::vector<std::string>& failures) const
{
    size_t failure = 0;
    for (const std::string& line : lines)
    {
        Log(line);
        if (line == AddedLine)
            continue;
        failures.push_back(line);
        std::string caption, path;
        if (failure < result.Failures.size() && result.Failures[failure].Message == line)
            caption = "Input file: ", path = inputPath(result.Failures[failure++].InputIndex);
        else if (m_joined && !result.Rows.empty())
            caption = "Output file: ", path = result.Rows.front().OutputPath; // the joined output refused
        if (!path.empty() && line.find(path) == std::string::npos)
            Log(caption + path);
    }
}

void TConversionRun::QueuePerFile(std::vector<std::string>& failures)
{
    const TInputFileModel& inputs = *m_setup.Inputs;
    std::vector<std::string> paths;
    for (int row = 0; row < inputs.rowCount(); ++row)
        paths.push_back(FromQ(inputs.Cell(row, icFileFullName)));
    std::vector<std::string> lines;
    const TQueueResult result = QueueFileTasks(m_encoder, paths, CurrentOutputChoice(GlobalVars()),
                                               [&lines](const std::string& line) { lines.push_back(line); });
    LogQueueLines(lines, result, [&paths](int input) { return paths[static_cast<size_t>(input)]; }, failures);
    GlobalVars().QueuedDuration = result.QueuedDuration;
    m_outputFolder = result.Folder;
    // Task indices and rows correspond one to one: a file that failed got neither.
    for (const TQueuedRow& row : result.Rows)
    {
        AppendRow(m_setup.Page->ListViewConverting, ExtractFileName(row.InputPath),
                  InputDurationText(row.DurationUs), "Waiting...", "", ExtractFilePath(row.InputPath));
        AddTaskRecord(std::max<int64_t>(row.DurationUs, 0), row.OutputPath);
    }
}

void TConversionRun::QueueJoined(std::vector<std::string>& failures)
{
    const TInputFileModel& inputs = *m_setup.Inputs;
    std::vector<TQueueInput> queued;
    for (int row = 0; row < inputs.rowCount(); ++row)
    {
        TQueueInput input;
        input.Path = FromQ(inputs.Cell(row, icFileFullName));
        input.DurationUs = CellInt64(inputs, row, icRealDuration);
        input.Width = static_cast<int32_t>(CellInt64(inputs, row, icWidth));
        input.Height = static_cast<int32_t>(CellInt64(inputs, row, icHeight));
        input.Aspect = inputs.Cell(row, icAspectRatio).toDouble();
        queued.push_back(input);
    }
    std::vector<std::string> lines;
    const TQueueResult result = QueueJoinedTask(m_encoder, queued, CurrentOutputChoice(GlobalVars()),
                                                [&lines](const std::string& line) { lines.push_back(line); });
    LogQueueLines(lines, result, [&queued](int input) { return queued[static_cast<size_t>(input)].Path; },
                  failures);
    GlobalVars().QueuedDuration = result.QueuedDuration;
    m_outputFolder = result.Folder;
    if (!result.Queued)
        return; // no output, so no task: rows naming it would mislead
    for (const TQueuedRow& row : result.Rows)
    {
        const TQueueInput& input = queued[static_cast<size_t>(row.InputIndex)];
        AppendRow(m_setup.Page->ListViewConverting, ExtractFileName(row.InputPath),
                  FormatDuration(input.DurationUs), FormatText("%dx%d", input.Width, input.Height),
                  AspectText(input.Aspect), row.OutputPath);
    }
    // The one task reads every row's input.
    AddTaskRecord(result.QueuedDuration, result.Rows.front().OutputPath);
}

// ---------------------------------------------------------------------------- progress

void TConversionRun::FFEncoderProgress(TFFEncoder*, PProgressInfo info)
{
    if (m_detached || !info)
        return;
    if (info->TaskIndex >= 0 && info->TaskIndex < static_cast<int>(m_writtenUs.size()))
        m_writtenUs[static_cast<size_t>(info->TaskIndex)] = info->CurrentDuration;
    if (m_stopping)
        return; // "Stopping..." stays until the task's end record
    TPageProgress& page = *m_setup.Page;
    const TGlobalVars& vars = GlobalVars();
    QTreeWidgetItem* item = page.ListViewConverting->topLevelItem(info->TaskIndex);
    if (item)
        ShowCurrentFile(m_joined ? item->text(lcPath) : item->text(lcPath) + item->text(lcName));

    if (info->TotalDuration > 0)
    {
        ShowOverallProgress(TaskMediaTime(info->TaskIndex, info->CurrentDuration));
        if (item && !m_joined)
        {
            item->setText(lcProgress, QString::number(Percent(info->CurrentDuration, info->TotalDuration)) + u'%');
            item->setText(lcStatus, QStringLiteral("Converting..."));
        }
    }
    else if (item && !m_joined)
    {
        item->setText(lcProgress, QStringLiteral("N/A"));
        item->setText(lcStatus, QStringLiteral("Converting..."));
    }

    const double elapsed = NowDays() - vars.RunStartTime;
    const int64_t done = vars.FinishedDuration + info->CurrentDuration;
    if (done <= 0)
        return;
    const double estimated = static_cast<double>(vars.QueuedDuration) * elapsed / static_cast<double>(done);
    page.LabelEstimated->setText(ToQ(RunClockText(estimated)));
    page.LabelElapsed->setText(ToQ(RunClockText(elapsed)));
    page.LabelTimeLeft->setText(ToQ(RunClockText(estimated - elapsed)));
    emit ProgressShown(info->TaskIndex, info->CurrentDuration, elapsed, estimated);
}

// ---------------------------------------------------------------------------- end records

void TConversionRun::FFEncoderTerminate(TFFEncoder*, const TTerminateInfo& info)
{
    if (m_detached)
        return;
    if (info.TaskIndex >= 0)
        MainThread().Send([this, &info] { TaskEnded(info); });
    else
        QueueEnded();
}

// Main thread.
void TConversionRun::TaskEnded(const TTerminateInfo& info)
{
    if (m_detached)
        return;
    TGlobalVars& vars = GlobalVars();
    TPageProgress& page = *m_setup.Page;
    QTreeWidgetItem* item = page.ListViewConverting->topLevelItem(info.TaskIndex);
    // A finished task counts whole; one that failed or was stopped with what it had written, so
    // the bar neither jumps back nor ahead.
    const int64_t taskDuration = TaskMediaTime(info.TaskIndex, std::numeric_limits<int64_t>::max());
    m_endedDuration += info.Finished ? taskDuration : TaskMediaTime(info.TaskIndex, WrittenUs(info.TaskIndex));
    ShowOverallProgress(0);
    if (info.Finished)
    {
        ++vars.SucceededFiles;
        vars.FinishedDuration += taskDuration;
        if (item)
        {
            item->setText(lcProgress, QStringLiteral("100%"));
            item->setText(lcStatus, QStringLiteral("Finish."));
        }
    }
    else if (item)
        item->setText(lcStatus, QStringLiteral("Failed."));
    if (info.Exception)
    {
        const std::string number = std::to_string(ErrorFileNumber(info.TaskIndex));
        vars.ErrorLines.push_back("File (" + number + "): " + info.ExceptionMsg);
    }
    else if (!info.Finished && m_stopping)
        LogStoppedOutput(info.TaskIndex);
    vars.HandledTasks = ++m_handledTasks;
}

// The number an error line gives: the task's, or in a join the part's whose file the message names.
int TConversionRun::ErrorFileNumber(int taskIndex) const
{
    const TFFmpeg* task = m_joined ? m_encoder.Task(taskIndex) : nullptr;
    return task && task->FailedInput() >= 0 ? task->FailedInput() : taskIndex;
}

// A task that was running when the user cancelled leaves a shorter output; the log says which
// file and how much of it there is. Tasks that never ran wrote nothing and say nothing.
void TConversionRun::LogStoppedOutput(int taskIndex) const
{
    const int64_t written = WrittenUs(taskIndex);
    if (written < 0)
        return;
    const size_t task = static_cast<size_t>(taskIndex);
    std::string line = "Conversion stopped: " + m_taskOutputs[task] + " (" + FormatDuration(written);
    if (m_taskDurations[task] > 0)
        line += " of " + FormatDuration(m_taskDurations[task]);
    Log(line + " written)");
}

// The final record's delivery thread: the main thread must stay free to handle the task records
// this waits for.
void TConversionRun::QueueEnded()
{
    while (!m_detached && m_handledTasks.load() < m_encoder.TaskCount())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (m_detached)
        return;
    std::string clearError;
    try
    {
        m_encoder.ClearTasks();
    }
    catch (const std::exception& error)
    {
        clearError = error.what();
    }
    MainThread().Send(
        [this, &clearError]
        {
            if (m_detached)
                return;
            if (!clearError.empty())
                Log(clearError);
            // With the tasks gone, so are the empty files of those that never wrote.
            m_outputFolder.RemoveIfEmpty();
            m_running = false;
            m_inhibitor.reset();
            ResetStatus();
            EndBatch();
        });
}

// Of the running task's media time, what counts towards the batch: no more than the duration the
// task was queued with, so an output running longer than expected does not run ahead.
int64_t TConversionRun::TaskMediaTime(int taskIndex, int64_t currentUs) const
{
    if (taskIndex < 0 || taskIndex >= static_cast<int>(m_taskDurations.size()))
        return 0;
    return std::clamp<int64_t>(currentUs, 0, m_taskDurations[static_cast<size_t>(taskIndex)]);
}

// The whole batch: the media time of the tasks that have ended and of the running one, over all
// the queued media time. Without any known duration the bar is left as it is.
void TConversionRun::ShowOverallProgress(int64_t runningUs)
{
    const int64_t queued = GlobalVars().QueuedDuration;
    if (queued <= 0)
        return;
    TPageProgress& page = *m_setup.Page;
    page.ProgressBar->setValue(Percent(m_endedDuration + runningUs, queued));
    page.LabelProgress->setText(QString::number(page.ProgressBar->value()) + u'%');
}

// The media time the task's last progress record reported; -1 before its first.
int64_t TConversionRun::WrittenUs(int taskIndex) const
{
    if (taskIndex < 0 || taskIndex >= static_cast<int>(m_writtenUs.size()))
        return -1;
    return m_writtenUs[static_cast<size_t>(taskIndex)];
}

void TConversionRun::AddTaskRecord(int64_t durationUs, const std::string& outputPath)
{
    m_taskDurations.push_back(durationUs);
    m_taskOutputs.push_back(outputPath);
    m_writtenUs.push_back(-1);
}

void TConversionRun::ResetStatus()
{
    TPageProgress& page = *m_setup.Page;
    ShowCurrentFile(QStringLiteral("..."));
    page.LabelProgress->setText(QStringLiteral("0%"));
    page.ProgressBar->setValue(0);
}

// The label shortens a long path on screen; the tooltip shows all of it.
void TConversionRun::ShowCurrentFile(const QString& path)
{
    m_setup.Page->LabelCurrentFile->setText(path);
    m_setup.Page->LabelCurrentFile->setToolTip(path);
}

void TConversionRun::EndBatch()
{
    if (m_setup.BatchFinished)
        m_setup.BatchFinished();
}

// ---------------------------------------------------------------------------- stop

// Painted before the stop begins, so the user sees the Cancel taken at once; the wait for the
// running task keeps the window painting.
void TConversionRun::ShowStopping()
{
    m_stopping = true;
    TPageProgress& page = *m_setup.Page;
    const QString stopping = QStringLiteral("Stopping...");
    page.LabelTimeLeft->setText(stopping);
    for (int task = 0; task < m_encoder.TaskCount() && !m_joined; ++task)
    {
        const TFFmpeg* running = m_encoder.Task(task);
        QTreeWidgetItem* item = page.ListViewConverting->topLevelItem(task);
        if (running && running->Running() && item)
            item->setText(lcStatus, stopping);
    }
    page.repaint();
}

void TConversionRun::StopConversion(bool closing)
{
    if (closing)
        DetachEvents();
    else if (m_running)
        ShowStopping();
    m_encoder.Stop(true);
    m_inhibitor.reset();
    if (closing)
        m_running = false;
}
