/*
 * Implements the two reports that MakeConvertReport chooses between. The text report hands
 * progress samples to a TProgressLine, which throttles them and rewrites them on standard error,
 * and writes one labelled line per result and a summary line through the terminal. The JSON report
 * turns each progress sample, result and summary into one compact object tagged by an "event"
 * field. Values that are not known (negative times or percentages, empty texts, task number 0)
 * become JSON null there. All output goes through TTerminal, which clears any shown progress line
 * first.
 */
#include "ConvertReport.h"

#include "UtilFuncs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace Qt::StringLiterals;

namespace
{
class TTextReport final : public TConvertReport
{
public:
    explicit TTextReport(TTerminal& terminal) : m_terminal(terminal), m_progress(terminal) {}

    void Progress(const TProgressSample& sample) override { m_progress.Show(sample); }

    void Result(const TTaskResult& result) override
    {
        // A join names only its count of inputs, so three joined files read "3 joined input(s)".
        // Otherwise front() is used, so a result that is not joined must carry at least one input.
        const std::string input =
            result.Joined ? std::to_string(result.Inputs.size()) + " joined input(s)" : result.Inputs.front();
        switch (result.Status)
        {
        case TTaskStatus::Converted:
            m_terminal.Out("OK       " + input + " -> " + result.Output);
            break;
        case TTaskStatus::Failed:
            m_terminal.Out("FAILED   " + input + ": " + result.Error);
            break;
        case TTaskStatus::Stopped:
            // A task stopped after it had written part of its output shows that output with
            // "(shortened)". One stopped before writing anything says it was not converted.
            m_terminal.Out(result.Shortened ? "STOPPED  " + input + " -> " + result.Output + " (shortened)"
                                            : "STOPPED  " + input + " (not converted)");
            break;
        }
    }

    void Summary(const TBatchSummary& summary) override
    {
        std::string text = "Summary: " + std::to_string(summary.Converted) + " converted, " +
                           std::to_string(summary.Failed) + " failed, " + std::to_string(summary.Stopped) +
                           " stopped";
        // ElapsedSeconds is -1 when no task started, and then the elapsed part is left out.
        // Otherwise it is rounded to whole seconds, so 72.6 becomes 73 before SecondsToClock
        // formats it.
        if (summary.ElapsedSeconds >= 0)
            text += "; elapsed " + SecondsToClock(static_cast<int32_t>(std::lround(summary.ElapsedSeconds)));
        m_terminal.Out(text);
    }

private:
    TTerminal& m_terminal;
    TProgressLine m_progress;
};

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Seconds to the millisecond; null when not known.
QJsonValue Seconds(double seconds)
{
    // Rounds to three decimals, so 12.34567 becomes 12.346. Any negative value means unknown and
    // yields null.
    return seconds < 0 ? QJsonValue() : QJsonValue(std::round(seconds * 1000) / 1000);
}

QJsonValue SecondsOfUs(int64_t us)
{
    // Converts microseconds to seconds, so 1500000 becomes 1.5; a negative count stays unknown.
    return Seconds(us < 0 ? -1.0 : static_cast<double>(us) / 1e6);
}

QJsonValue Known(int value)
{
    return value < 0 ? QJsonValue() : QJsonValue(value);
}

QJsonValue TextOrNull(const std::string& text)
{
    return text.empty() ? QJsonValue() : QJsonValue(Q(text));
}

QString StatusName(TTaskStatus status)
{
    switch (status)
    {
    case TTaskStatus::Converted:
        return u"ok"_s;
    case TTaskStatus::Failed:
        return u"failed"_s;
    case TTaskStatus::Stopped:
        return u"stopped"_s;
    }
    // Reached only for a value outside the three enumerators, which is then reported as failed.
    return u"failed"_s;
}

class TJsonReport final : public TConvertReport
{
public:
    explicit TJsonReport(TTerminal& terminal) : m_terminal(terminal) {}

    void Progress(const TProgressSample& sample) override
    {
        // The time is clamped to at least 0, so it is never null. The duration is null unless
        // TotalUs is positive, and percent, total_percent and left are null wherever their helpers
        // return -1.
        Write({{u"event"_s, u"progress"_s},
               {u"task"_s, sample.TaskNumber},
               {u"tasks"_s, sample.TaskCount},
               {u"input"_s, Q(sample.Path)},
               {u"time"_s, SecondsOfUs(std::max<int64_t>(sample.CurrentUs, 0))},
               {u"duration"_s, SecondsOfUs(sample.TotalUs > 0 ? sample.TotalUs : -1)},
               {u"percent"_s, Known(TaskPercent(sample))},
               {u"total_percent"_s, Known(BatchPercent(sample))},
               {u"elapsed"_s, Seconds(sample.ElapsedSeconds)},
               {u"left"_s, Seconds(SecondsLeft(sample))}});
    }

    void Result(const TTaskResult& result) override
    {
        QJsonArray inputs;
        for (const std::string& input : result.Inputs)
            inputs.append(Q(input));
        Write({{u"event"_s, u"result"_s},
               {u"task"_s, result.TaskNumber > 0 ? QJsonValue(result.TaskNumber) : QJsonValue()},
               {u"status"_s, StatusName(result.Status)},
               {u"inputs"_s, inputs},
               {u"output"_s, TextOrNull(result.Output)},
               {u"error"_s, TextOrNull(result.Error)},
               {u"failed_input"_s, TextOrNull(result.FailedInput)},
               {u"shortened"_s, result.Shortened}});
    }

    void Summary(const TBatchSummary& summary) override
    {
        Write({{u"event"_s, u"summary"_s},
               {u"converted"_s, summary.Converted},
               {u"failed"_s, summary.Failed},
               {u"stopped"_s, summary.Stopped},
               {u"elapsed"_s, Seconds(summary.ElapsedSeconds)},
               {u"exit_code"_s, summary.ExitCode}});
    }

private:
    void Write(const QJsonObject& object)
    {
        // The compact form keeps each object on a single line, so a script can read the output
        // line by line.
        m_terminal.Out(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
    }

    TTerminal& m_terminal;
};
} // namespace

std::unique_ptr<TConvertReport> MakeConvertReport(bool json, TTerminal& terminal)
{
    if (json)
        return std::make_unique<TJsonReport>(terminal);
    return std::make_unique<TTextReport>(terminal);
}
