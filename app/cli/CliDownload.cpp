#include "CliDownload.h"

#include "CliArgs.h"
#include "CliSignals.h"
#include "DownloadRun.h"
#include "HttpLibrary.h"
#include "TerminalProgress.h"
#include "UtilFuncs.h"

#include <QEventLoop>

#include <chrono>
#include <cmath>
#include <unistd.h>

namespace
{
// The link page's message for an output folder that cannot be made.
const char* const FolderError =
    "Fail to create directory! Please check if output folder have the right format!";
// Between two plain progress lines of one stage when the output is not a terminal.
constexpr std::chrono::seconds PlainLineInterval(5);
// The run shows "..." where it knows nothing yet; the progress line leaves such parts out.
std::string Known(const std::string& text)
{
    return text == "..." ? std::string() : text;
}

bool PrepareFolder(const std::string& folder, TTerminal& terminal)
{
    if (!DirectoryExists(folder) && !ForceDirectories(folder))
    {
        terminal.Err("vantorix-cli: " + folder + ": " + FolderError);
        return false;
    }
    // Otherwise every stream would fail on its first byte, each with the same reason.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
    {
        terminal.Err("vantorix-cli: " + folder + ": the folder cannot be written");
        return false;
    }
    return true;
}

// The wizard's run with the service's pages at the options' host.
TDownloadRunSetup RunSetup()
{
    TDownloadRunSetup setup;
    // A command-line tool leaves power management to whoever runs it, as convert does.
    setup.InhibitSleep = false;
    return setup;
}

class TCliDownload
{
public:
    TCliDownload(const TCliArguments& arguments, std::string folder, TTerminal& terminal);

    int Run();

private:
    TDownloadOptions Options() const;
    void OnSignal(int signal);
    void OnStatusChanged();
    void OnRunFinished();
    void ReportEndedRows();
    void ShowProgress();
    std::string ProgressText() const;
    double ElapsedSeconds() const;
    int PrintSummary();

    const TCliArguments& m_arguments;
    const std::string m_folder;
    TTerminal& m_terminal;
    QEventLoop m_loop;
    std::chrono::steady_clock::time_point m_started;
    int m_signal = 0;
    size_t m_reported = 0; // rows whose result line is printed, from the first
    int m_saved = 0;
    int m_failed = 0;
    int m_stopped = 0;

    // The progress line. The status group keeps the last video's quality, bar and time left
    // until the next video's streams are known; until then only the row's own texts are shown.
    int32_t m_shownIndex = -1;
    bool m_streamsKnown = false;
    std::string m_lastStage;
    std::string m_lastText;
    std::chrono::steady_clock::time_point m_lastLine;

    // Last: its destructor stops any transfer, which may still signal the members above.
    TDownloadRun m_run;
};

TCliDownload::TCliDownload(const TCliArguments& arguments, std::string folder, TTerminal& terminal)
    : m_arguments(arguments), m_folder(std::move(folder)), m_terminal(terminal), m_run(RunSetup())
{
    QObject::connect(&m_run, &TDownloadRun::StatusChanged, &m_loop, [this] { OnStatusChanged(); });
    QObject::connect(&m_run, &TDownloadRun::RunFinished, &m_loop, [this] { OnRunFinished(); });
}

TDownloadOptions TCliDownload::Options() const
{
    TDownloadOptions options;
    options.OutputFolder = m_folder;
    options.PreferQuality = m_arguments.PreferQuality;
    options.Order = m_arguments.QualityOrder; // empty: the run takes the default order
    options.Resolver.ServiceHost = m_arguments.ServiceHost;
    options.Resolver.Kind = m_arguments.Resolver;
    options.Resolver.ExtractorPath = m_arguments.ExtractorPath;
    return options;
}

int TCliDownload::Run()
{
    TSignalWatch signalWatch([this](int signal) { OnSignal(signal); });
    m_started = std::chrono::steady_clock::now();
    m_run.StartDownloadRun(m_arguments.Links, Options());
    if (m_run.Running())
        m_loop.exec();
    m_terminal.ClearProgress();
    return PrintSummary();
}

void TCliDownload::OnSignal(int signal)
{
    if (m_signal != 0)
        return;
    m_signal = signal;
    m_terminal.Err("vantorix-cli: stopping; the video being downloaded is not kept.");
    m_run.Cancel();
}

void TCliDownload::OnStatusChanged()
{
    ReportEndedRows();
    const int32_t index = m_run.DownloadIndex();
    if (!m_run.Running() || index >= m_run.DownloadTotal())
        return;
    if (index != m_shownIndex)
    {
        m_shownIndex = index;
        m_streamsKnown = false;
    }
    if (m_run.Status().Status == DownloadStatusReady)
    {
        // The bar is reset right after this status; the line waits for it.
        m_streamsKnown = m_run.Status().Percent == 0;
        if (!m_streamsKnown)
            return;
    }
    // A saved video has its result line; a progress line after it would only repeat it. Before
    // the first video starts nothing is known to show.
    if (m_reported <= static_cast<size_t>(index) && !Known(m_run.Status().CurrentFile).empty())
        ShowProgress();
}

void TCliDownload::OnRunFinished()
{
    ReportEndedRows();
    for (; m_reported < m_arguments.Links.size(); ++m_reported)
    {
        ++m_stopped;
        m_terminal.Out("STOPPED  " + m_arguments.Links[m_reported] + " (not downloaded)");
    }
    m_loop.quit();
}

// Prints the result line of every video that has ended since the last call, in list order.
void TCliDownload::ReportEndedRows()
{
    const std::vector<TDownloadRow>& rows = m_run.Rows();
    for (; m_reported < rows.size(); ++m_reported)
    {
        const TDownloadRow& row = rows[m_reported];
        const std::string& link = m_arguments.Links[m_reported];
        if (!row.SavedPath.empty())
        {
            ++m_saved;
            m_terminal.Out("OK       " + link + " -> " + row.SavedPath);
        }
        else if (!row.FailReason.empty())
        {
            ++m_failed;
            m_terminal.Out("FAILED   " + link + ": " + row.FailReason);
        }
        else
            return;
    }
}

// "[1/2] Title | [HQ18] - (...) | Downloading... 42% | 512.00 KB/s | left 00:00:12"
std::string TCliDownload::ProgressText() const
{
    const TDownloadStatus& status = m_run.Status();
    const TDownloadRow& row = m_run.Rows()[static_cast<size_t>(m_run.DownloadIndex())];
    const bool percentKnown = m_streamsKnown && status.Percent > 0;
    std::string text = "[" + std::to_string(m_run.DownloadIndex() + 1) + "/" +
                       std::to_string(m_run.DownloadTotal()) + "] " + status.CurrentFile;
    const auto add = [&text](const std::string& part)
    {
        if (!part.empty())
            text += " | " + part;
    };
    if (m_streamsKnown)
        add(Known(status.Quality));
    add(row.Status + (percentKnown ? " " + std::to_string(status.Percent) + "%" : ""));
    add(row.Speed);
    if (percentKnown && status.Percent < 100 && !Known(status.TimeLeft).empty())
        add("left " + status.TimeLeft);
    return text;
}

// On a terminal every change rewrites the line; otherwise a line for each new stage of a video
// (status or quality) and one every few seconds within a stage.
void TCliDownload::ShowProgress()
{
    const std::string text = ProgressText();
    if (text == m_lastText)
        return;
    const TDownloadStatus& status = m_run.Status();
    const std::string stage = std::to_string(m_run.DownloadIndex()) + "|" + std::to_string(m_streamsKnown) +
                              "|" + status.Status + "|" + status.Quality;
    const auto now = std::chrono::steady_clock::now();
    if (!m_terminal.Interactive() && stage == m_lastStage && now - m_lastLine < PlainLineInterval)
        return;
    m_lastText = text;
    m_lastStage = stage;
    m_lastLine = now;
    m_terminal.Progress(text);
}

double TCliDownload::ElapsedSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
}

int TCliDownload::PrintSummary()
{
    m_terminal.Out("Summary: " + std::to_string(m_saved) + " saved, " + std::to_string(m_failed) +
                   " failed, " + std::to_string(m_stopped) + " stopped; elapsed " +
                   SecondsToClock(static_cast<int32_t>(std::lround(ElapsedSeconds()))));
    if (m_signal != 0)
    {
        m_terminal.Err("vantorix-cli: interrupted.");
        return 128 + m_signal;
    }
    return m_failed == 0 && m_stopped == 0 ? ceSuccess : ceFailed;
}
} // namespace

int RunDownload(const TCliArguments& arguments, TTerminal& terminal)
{
    const std::string folder = FullPath(arguments.OutputDir.empty() ? "." : arguments.OutputDir);
    if (!PrepareFolder(folder, terminal))
        return ceFailed;
    if (!InitHttpLibrary())
    {
        terminal.Err("vantorix-cli: the HTTP library (libcurl) cannot be initialised.");
        return ceFailed;
    }
    int result = ceFailed;
    {
        TCliDownload download(arguments, folder, terminal);
        result = download.Run();
    }
    // Every transfer has been stopped with its run; this only waits for their threads to end.
    ShutdownHttpLibrary();
    return result;
}
