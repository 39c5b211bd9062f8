#pragma once
// Terminal output of vantorix-cli: result lines on standard output, messages and progress on
// standard error. On a terminal the progress is one line rewritten in place, which every other
// line first clears; otherwise progress is printed as plain lines now and then, so a log file
// stays readable.
//
// Threads: TTerminal may be used from any thread (engine log lines arrive on worker threads);
// one lock serialises all output. TProgressLine: main thread only.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

class TTerminal
{
public:
    // Interactive when standard error is a terminal.
    TTerminal();
    explicit TTerminal(bool interactive) : m_interactive(interactive) {}

    bool Interactive() const { return m_interactive; }

    void Out(const std::string& line); // a line on standard output
    void Err(const std::string& line); // a line on standard error
    // Interactive: replaces the progress line; otherwise prints it as a line of its own.
    void Progress(const std::string& text);
    void ClearProgress();

private:
    void ClearProgressLocked();

    std::mutex m_lock;
    const bool m_interactive;
    bool m_progressShown = false; // guarded by m_lock
};

// One progress report of a batch.
struct TProgressSample
{
    int TaskNumber = 1; // 1-based
    int TaskCount = 1;
    std::string Name;          // file name shown for the task
    std::string Path;          // the task's input (joined: its output), in full
    int64_t CurrentUs = 0;     // the task's output time
    int64_t TotalUs = -1;      // the task's expected duration, -1 unknown
    int64_t DoneUs = 0;        // finished tasks' durations plus CurrentUs
    int64_t QueuedUs = 0;      // the batch's known durations
    double ElapsedSeconds = 0; // since the batch started
};

// The task's and the batch's percentages (0 to 100) and the batch's time left in seconds; -1 when
// no duration is known to compute them from.
int TaskPercent(const TProgressSample& sample);
int BatchPercent(const TProgressSample& sample);
double SecondsLeft(const TProgressSample& sample);

// "[1/3] clip.avi: 42% | total 14% | elapsed 00:00:12 | left 00:01:10"; parts that cannot be
// computed (no durations known) are left out, an unknown task percentage reads "N/A".
std::string ProgressText(const TProgressSample& sample);

// Hands the samples to the terminal: every one on a terminal, otherwise the first of each task,
// then one every few seconds, and the one that completes the task.
class TProgressLine
{
public:
    explicit TProgressLine(TTerminal& terminal) : m_terminal(terminal) {}
    void Show(const TProgressSample& sample);

private:
    TTerminal& m_terminal;
    int m_lastTask = 0;
    std::chrono::steady_clock::time_point m_lastLine;
};
