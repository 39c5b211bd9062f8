/*
 * Implements the terminal output and the progress arithmetic. TTerminal holds one mutex across
 * every write, so lines from worker threads and the main thread never interleave. On a terminal,
 * progress is written after a carriage return, and m_progressShown records that the next Out or
 * Err must erase it first. The percentage and time-left helpers work from a sample's microsecond
 * fields and return -1 when their divisor is not positive. ProgressText joins them into one line,
 * and TProgressLine decides which samples reach TTerminal::Progress.
 */
#include "TerminalProgress.h"

#include "UtilFuncs.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Between two plain progress lines when the output is not a terminal.
constexpr std::chrono::seconds PlainLineInterval(5);

std::string Clock(double seconds)
{
    // Clamping into the int32 range keeps the cast from overflowing, and a negative value shows as
    // zero.
    const double clamped = std::clamp(seconds, 0.0, 2147483647.0);
    return SecondsToClock(static_cast<int32_t>(std::lround(clamped)));
}

int Percent(int64_t part, int64_t whole)
{
    // Callers pass a positive whole. An output time past the expected duration still reads 100: 45
    // s of 40 s gives 112, clamped to 100.
    return static_cast<int>(std::clamp<int64_t>(part * 100 / whole, 0, 100));
}

// A rewritten line must not wrap, or the carriage return no longer reaches its start.
std::string FitWidth(const std::string& text)
{
    winsize size{};
    // When standard error is not a terminal, or its width is unknown or under 2 columns, the text
    // is returned unchanged.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < 2)
        return text;
    // One column is kept free so the line never fills the last one; an 80-column terminal gets at
    // most 79 characters.
    const size_t maxChars = size.ws_col - 1u;
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Count UTF-8 sequences, not bytes, and cut only at the start of one.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == maxChars)
            return text.substr(0, i);
    }
    return text;
}
} // namespace

TTerminal::TTerminal() : m_interactive(::isatty(STDERR_FILENO) == 1) {}

void TTerminal::ClearProgressLocked()
{
    if (!m_progressShown)
        return;
    // The carriage return goes back to column 0 and the escape sequence erases to the end of the
    // line; the caller already holds m_lock.
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    m_progressShown = false;
}

void TTerminal::Out(const std::string& line)
{
    std::lock_guard lock(m_lock);
    ClearProgressLocked();
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void TTerminal::Err(const std::string& line)
{
    std::lock_guard lock(m_lock);
    ClearProgressLocked();
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

void TTerminal::Progress(const std::string& text)
{
    std::lock_guard lock(m_lock);
    if (m_interactive)
    {
        // The erase after the text removes what is left of a longer previous progress line.
        std::fputs(("\r" + FitWidth(text) + "\x1b[K").c_str(), stderr);
        m_progressShown = true;
    }
    else
        std::fputs((text + "\n").c_str(), stderr);
    std::fflush(stderr);
}

void TTerminal::ClearProgress()
{
    std::lock_guard lock(m_lock);
    ClearProgressLocked();
}

int TaskPercent(const TProgressSample& sample)
{
    return sample.TotalUs > 0 ? Percent(sample.CurrentUs, sample.TotalUs) : -1;
}

int BatchPercent(const TProgressSample& sample)
{
    return sample.QueuedUs > 0 ? Percent(sample.DoneUs, sample.QueuedUs) : -1;
}

double SecondsLeft(const TProgressSample& sample)
{
    // No estimate is made until some progress is known, since a DoneUs of 0 would be a division by
    // zero.
    if (sample.QueuedUs <= 0 || sample.DoneUs <= 0)
        return -1;
    // The batch's speed so far, applied to what is still queued.
    const double estimated =
        static_cast<double>(sample.QueuedUs) * sample.ElapsedSeconds / static_cast<double>(sample.DoneUs);
    // For example, 10 s elapsed with DoneUs at 20 s of a 100 s QueuedUs gives an estimated 50 s,
    // so 40 s are left. A result below zero is clamped to 0.
    return std::max(estimated - sample.ElapsedSeconds, 0.0);
}

std::string ProgressText(const TProgressSample& sample)
{
    std::string text = "[" + std::to_string(sample.TaskNumber) + "/" + std::to_string(sample.TaskCount) + "] " +
                       sample.Name + ": ";
    const int taskPercent = TaskPercent(sample);
    text += taskPercent >= 0 ? std::to_string(taskPercent) + "%" : "N/A";
    // The total is shown only for a batch of several tasks; with one task it would repeat the
    // task's percentage.
    if (BatchPercent(sample) >= 0 && sample.TaskCount > 1)
        text += " | total " + std::to_string(BatchPercent(sample)) + "%";
    text += " | elapsed " + Clock(sample.ElapsedSeconds);
    if (const double left = SecondsLeft(sample); left >= 0)
        text += " | left " + Clock(left);
    return text;
}

void TProgressLine::Show(const TProgressSample& sample)
{
    const auto now = std::chrono::steady_clock::now();
    // The report that completes a task is always shown, so that every task is seen to reach 100 %.
    const bool completes = sample.TotalUs > 0 && sample.CurrentUs >= sample.TotalUs;
    // Off a terminal, a sample is skipped only when it is for the same task, arrives within 5
    // seconds of the last line and does not complete the task. m_lastTask starts at 0 and task
    // numbers start at 1, so the first sample of each task is always printed.
    if (!m_terminal.Interactive() && !completes && sample.TaskNumber == m_lastTask &&
        now - m_lastLine < PlainLineInterval)
        return;
    m_lastTask = sample.TaskNumber;
    m_lastLine = now;
    m_terminal.Progress(ProgressText(sample));
}
