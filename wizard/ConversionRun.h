#pragma once
// The conversion run behind the progress page: queues the input list as encoder tasks (one per
// file, or one joined task), follows their progress on the page, keeps the batch's counters and,
// when the encoder reports the end of the queue, hands over to the end-of-batch handling.
//
// Threads: StartConversion, StopConversion, CheckBoxPreviewClick and FFEncoderProgress run on the
// main thread. FFEncoderTerminate runs on the encoder's short-lived delivery threads: it applies
// its bookkeeping through a blocking hop to the main thread, and the final record waits there (never
// on the main thread) until every task's record has been handled.

#include "FFEncode.h"
#include "OutputFolder.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TInputFileModel;
struct TQueueResult;
class TPageProgress;
class TSleepInhibitor;

// The time-of-day text "h:nn:ss" of a span in days: hours without a leading zero, whole days
// dropped, a negative span shown by its magnitude.
std::string RunClockText(double days);

struct TConversionRunSetup
{
    TInputFileModel* Inputs = nullptr; // the input list, in conversion order
    TPageProgress* Page = nullptr;
    std::function<void()> BatchFinished;              // the end-of-batch handling (main thread)
    std::function<void(const QString& line)> LogLine; // the log window
};

class TConversionRun : public QObject
{
    Q_OBJECT
public:
    explicit TConversionRun(TConversionRunSetup setup, QObject* parent = nullptr);
    ~TConversionRun() override;

    // The program's one encoder, with only OnProgress and OnTerminate assigned.
    TFFEncoder& Encoder() { return m_encoder; }

    // Queues the input list and starts the queue. When nothing could be queued the batch ends at
    // once, without starting the encoder.
    void StartConversion();
    // Stops the queue and waits for the running task; every task still reports its end. Closing:
    // the encoder's events are detached first, so nothing reaches the page or the summary any more.
    void StopConversion(bool closing);
    void CheckBoxPreviewClick(bool checked);
    // True from a start with queued tasks until the batch has ended.
    bool Running() const { return m_running; }

    void FFEncoderProgress(TFFEncoder* sender, PProgressInfo info);
    void FFEncoderTerminate(TFFEncoder* sender, const TTerminateInfo& info);

signals:
    // After the page has shown a progress record: the run's elapsed and estimated overall time.
    void ProgressShown(int taskIndex, qint64 currentDurationUs, double elapsedDays, double estimatedDays);

private:
    void LogQueueLines(const std::vector<std::string>& lines, const TQueueResult& result,
                       const std::function<std::string(int inputIndex)>& inputPath,
                       std::vector<std::string>& failures) const;
    void QueuePerFile(std::vector<std::string>& failures);
    void QueueJoined(std::vector<std::string>& failures);
    void AttachEvents();
    void DetachEvents();
    void TaskEnded(const TTerminateInfo& info);
    void LogStoppedOutput(int taskIndex) const;
    int ErrorFileNumber(int taskIndex) const;
    void ShowStopping();
    void QueueEnded();
    void AddTaskRecord(int64_t durationUs, const std::string& outputPath);
    int64_t TaskMediaTime(int taskIndex, int64_t currentUs) const;
    int64_t WrittenUs(int taskIndex) const;
    void ShowOverallProgress(int64_t runningUs);
    void ResetStatus();
    void ShowCurrentFile(const QString& path);
    void EndBatch();
    void Log(const std::string& line) const;

    TConversionRunSetup m_setup;
    bool m_joined = false;  // main thread
    bool m_running = false; // main thread
    // Per task, the input duration it adds to the finished duration when it succeeds; main thread.
    std::vector<int64_t> m_taskDurations;
    // Media time of the tasks that have ended (all of a finished one's, what the others wrote).
    int64_t m_endedDuration = 0;
    // Per task, its output and the media time written by its last progress record (-1 before
    // the first); main thread.
    std::vector<std::string> m_taskOutputs;
    std::vector<int64_t> m_writtenUs;
    bool m_stopping = false; // main thread: the user cancelled the running batch
    // Made by the queue for the batch's first output; main thread.
    TOutputFolder m_outputFolder;
    std::unique_ptr<TSleepInhibitor> m_inhibitor;
    // Set when the window closes; delivery threads still in flight then leave the page alone.
    std::atomic<bool> m_detached{false};
    // Task records handled on the main thread; the final record's thread waits for it.
    std::atomic<int> m_handledTasks{0};
    // Last: destroyed first, while the rest still stands for delivery threads that finish meanwhile.
    TFFEncoder m_encoder;
};
