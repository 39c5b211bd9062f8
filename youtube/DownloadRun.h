#pragma once
// The download run: takes a list of video links one after the other through their resolution
// and the download of one stream, tries the next preferred quality when a stream fails, resumes a
// stream whose connection dropped, and saves each finished video in the output folder.
//
// The run keeps what the progress page shows (one row per link and the status lines) and says
// when it changed; the wizard's pages and the command line are views of it.
//
// Threads: main thread only. Every step that follows the end of a transfer is posted, never run
// inside the event of the component that has just finished.

#include "LinkResolver.h"
#include "ResolverChoice.h"

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TSleepInhibitor;
class TStreamJoiner;
class TWinHTTP;
struct TQualityRow;

// The status texts of a link, in the order a link passes through them.
inline constexpr const char* DownloadStatusWaiting = "Waiting...";
inline constexpr const char* DownloadStatusResolving = "Getting YouTube URLs, please wait...";
inline constexpr const char* DownloadStatusReady = "Analyzing finished, ready to download...";
inline constexpr const char* DownloadStatusDownloading = "Downloading...";
inline constexpr const char* DownloadStatusResuming = "Connection lost, resuming...";
inline constexpr const char* DownloadStatusJoining = "Joining video and audio...";
inline constexpr const char* DownloadStatusFinished = "Finish.";
inline constexpr const char* DownloadStatusFailed = "Failed.";

// One link of the run, as the download list shows it.
struct TDownloadRow
{
    std::string Name; // the link until its title is known
    std::string Status;
    std::string Size;
    std::string Speed;
    std::string Progress;
    std::string URL;
    // What became of it: the saved file, or why it failed.
    std::string SavedPath;
    std::string FailReason;
};

// The status lines of the progress page.
struct TDownloadStatus
{
    std::string CurrentFile = "...";
    std::string Status = "...";
    std::string Speed = "...";
    std::string ElapsedTime = "...";
    std::string TimeLeft = "...";
    std::string Quality = "...";
    int Percent = 0;
};

struct TDownloadOptions
{
    std::string OutputFolder; // created by the caller
    bool PreferQuality = true;
    // Quality indices in the order they are tried (the stored order, or one of the command line).
    std::vector<uint8_t> Order;
    // How links are resolved, unless the run's setup makes its own resolver.
    TResolverSettings Resolver;
};

struct TDownloadRunSetup
{
    // Makes the resolver for a run; unset: the service's documented pages at the options' host.
    std::function<std::unique_ptr<TLinkResolver>()> MakeResolver;
    uint32_t ReceiveTimeoutMs = 0; // 0: the transfer's own default
    bool InhibitSleep = true;
    std::function<void(const std::string& line)> LogLine;
};

class TDownloadRun : public QObject
{
    Q_OBJECT
public:
    // How often a stream whose connection drops is resumed before the attempt counts as failed.
    static constexpr int MaxResumes = 3;

    explicit TDownloadRun(TDownloadRunSetup setup, QObject* parent = nullptr);
    ~TDownloadRun() override;

    // Lists the links and posts the first step. Does nothing while a run is under way.
    void StartDownloadRun(const std::vector<std::string>& links, const TDownloadOptions& options);
    // Stops the transfer under way; the run then finishes, the partial file deleted.
    void Cancel();
    // Stops at once for a closing window: no partial file stays, no signal follows.
    void Close();

    bool Running() const { return m_running; }
    const std::vector<TDownloadRow>& Rows() const { return m_rows; }
    const TDownloadStatus& Status() const { return m_status; }
    int32_t DownloadTotal() const { return m_total; }
    int32_t DownloadIndex() const { return m_index; }
    int32_t DownloadSucceeded() const { return m_succeeded; }
    int32_t DownloadAttempt() const { return m_attempt; }
    const std::vector<std::string>& DownloadedFiles() const { return m_downloaded; }
    // The name of the resolver of the run under way or last run ("page").
    std::string ResolverName() const;

    // The transfer of the video stream.
    TWinHTTP& WinHTTPDownload() { return *m_winHTTPDownload; }

signals:
    void RowsListed();
    void RowChanged(int row);
    void StatusChanged();
    // The run has ended (the last link, or a cancel); the counters hold its totals.
    void RunFinished();

private:
    // The progress page's figures; zero or empty arguments leave the previous texts.
    void ShowProgress(const std::string& status, int64_t size = 0, const std::string& speed = {}, int percent = 0,
                      int32_t elapsed = 0, int32_t timeLeft = 0);
    void SetQuality(const std::string& text);
    void ResetBar();

    void NextVideo();      // posted after each video
    void TryNextQuality(); // posted after a failed stream
    void ResumeStream();   // posted after a dropped connection
    void PostNextVideo();
    void PostTryNextQuality();

    void ResolverProgress(const THttpProgress& progress);
    void ResolverIdentified(const std::string& title, const std::string& requestAddress);
    void ResolverResolved(const TResolvedVideo& video);
    void ResolverFailed(const std::string& reason);

    const TQualityRow* AttemptRow() const; // nullptr for the default stream
    std::vector<int> AttemptItags() const;  // the streams m_attempt fetches; empty: none offered
    void StartAttempt();
    void StartPart();
    void NextPart();
    void NextChunk();
    void JoinFinished(bool ok, const QString& error);
    void SaveFinished(const std::string& finishedPath);
    const std::string& PartPath() const { return m_partPaths[m_part]; }
    void StartStream(bool resume);
    void WinHTTPDownloadProgress(const THttpProgress& progress);
    void WinHTTPDownloadHeaderInfo(const THttpHeaderInfo& info);
    void WinHTTPDownloadDone();
    void WinHTTPDownloadAnyError();
    void AnyAborted();
    void AttemptFailed(const std::string& reason);
    void VideoFailed(const std::string& reason);
    void VideoEnded();
    void FinishRun();
    void RemovePartFile();
    void Log(const std::string& line) const;
    bool ValidRow() const { return m_index >= 0 && m_index < m_total; }

    TDownloadRunSetup m_setup;
    std::unique_ptr<TWinHTTP> m_winHTTPDownload;
    TDownloadOptions m_options;
    std::unique_ptr<TLinkResolver> m_resolver;
    std::unique_ptr<TSleepInhibitor> m_inhibitor;
    std::vector<std::string> m_links;
    std::vector<TDownloadRow> m_rows;
    TDownloadStatus m_status;
    std::vector<std::string> m_downloaded;
    int32_t m_total = 0;
    int32_t m_index = 0;
    int32_t m_succeeded = 0;
    int32_t m_attempt = 0;
    bool m_running = false;
    bool m_cancelled = false;
    bool m_closed = false;

    // The video and the stream being downloaded.
    TResolvedVideo m_video;
    std::string m_extension;
    std::vector<int> m_itags;            // one stream, or a video and an audio stream to join
    std::vector<std::string> m_partPaths; // each stream's body arrives here
    size_t m_part = 0;                   // the stream being fetched
    int64_t m_partsDone = 0;             // bytes of the attempt's finished streams
    int64_t m_attemptTotal = 0;          // bytes of all its streams when each is known, else 0
    std::string m_joinPath;              // the joined output until it gets its name
    std::unique_ptr<TStreamJoiner> m_joiner;
    std::string m_lastFailure; // why the last attempt failed
    int m_resumes = 0;
    bool m_restarted = false;  // the server answered a resume with the whole stream
    bool m_resumePending = false;
    int64_t m_resumeOffset = 0; // bytes on disk when the current request started
    int32_t m_httpStatus = 0;   // of an answer that failed
    int32_t m_answerStatus = 0; // of the answer under way
    int64_t m_streamTotal = 0;  // bytes of the stream being fetched, when known
    bool m_refreshed = false;   // the link was resolved again for this stream
    bool m_refreshing = false;  // ... and that resolution is under way
};
