/*
 * Takes each link in turn through resolution, the download of one stream or of a video and an
 * audio stream, an optional join, and a move to a free final name. Every step after a transfer,
 * resolution or join event is posted to the event loop rather than run inside that event. The
 * shared cursor is m_index (the link), m_attempt (position in the quality order, 0 for the default
 * stream) and m_part (the stream within the attempt). A failed attempt deletes its part files and
 * either tries the next quality or fails the video. Dropped connections are resumed, chunked
 * streams are fetched in successive Range requests, and an expired address is resolved once more.
 */
#include "DownloadRun.h"

#include "LoginManager.h"
#include "PageResolution.h"
#include "Quality.h"
#include "StreamJoiner.h"
#include "UtilFuncs.h"
#include "WinHTTP.h"

#include <QRegularExpression>
#include <cerrno>
#include <utility>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Default agent; StartStream replaces it with a stream's own agent and falls back to this one when
// that is empty.
constexpr const char* ProgramAgent = "[Larkspan]";

// The 64-byte buffer cuts off longer results; only one double is formatted.
std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Kilobytes per second over the whole transfer; no time elapsed yet reads as nothing moved.
std::string SpeedText(int64_t bytesRead, int32_t elapsedSeconds)
{
    if (elapsedSeconds <= 0)
        return "0.00 KB/s";
    // Example: 2097152 bytes in 4 seconds gives 2097152 / 1024 / 4 = "512.00 KB/s".
    return Format("%.2f KB/s", static_cast<double>(bytesRead) / 1024.0 / elapsedSeconds);
}

// The whole stream's size from a "Content-Range: bytes a-b/total" header; 0 without one.
int64_t ContentRangeTotal(const std::string& rawHeaders)
{
    static const QRegularExpression range(QStringLiteral("^content-range:\\s*bytes\\s+\\d+-\\d+/(\\d+)\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = range.match(QString::fromStdString(rawHeaders));
    // toLongLong gives 0 when the number does not parse, which reads as no header.
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

int64_t FileSizeOf(const std::string& path)
{
    struct stat info
    {
    };
    // A missing file reads as 0 bytes, which callers treat as nothing on disk to resume from.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

// Moves the finished body to its final name without replacing a file that appeared meanwhile
// (a hard link fails on an existing name); file systems without links get a plain rename.
bool MoveToUniqueName(const std::string& partPath, const std::function<std::string()>& nextName,
                      std::string& savedPath)
{
    // Each try asks nextName again, so the loop only advances if nextName returns a name not yet
    // taken.
    for (int tries = 0; tries < 100; ++tries)
    {
        savedPath = nextName();
        // Once the new name points at the data, the part name is dropped.
        if (::link(partPath.c_str(), savedPath.c_str()) == 0)
        {
            ::unlink(partPath.c_str());
            return true;
        }
        // Any other error, such as a file system without hard links, falls back to one rename
        // whose result decides.
        if (errno != EEXIST)
            return std::rename(partPath.c_str(), savedPath.c_str()) == 0;
    }
    // After 100 taken names, savedPath holds the last name tried, which the caller puts in its
    // message.
    return false;
}
} // namespace

// The transfer component and the joiner are owned and configured once here; per-stream settings
// (URL, agent, headers, range, output file) are set in StartStream.
TDownloadRun::TDownloadRun(TDownloadRunSetup setup, QObject* parent)
    : QObject(parent), m_setup(std::move(setup)), m_winHTTPDownload(std::make_unique<TWinHTTP>()),
      m_joiner(std::make_unique<TStreamJoiner>())
{
    connect(m_joiner.get(), &TStreamJoiner::Finished, this, &TDownloadRun::JoinFinished);
    m_winHTTPDownload->AcceptTypes = "*/*";
    m_winHTTPDownload->Agent = ProgramAgent;
    // Certificates are checked: a stream from an impostor must not be saved.
    m_winHTTPDownload->InternetOptions = {TInternetOption::ioKeepConnection};
    m_winHTTPDownload->ShowGoOnlineMessage = true;
    // Videos are large: big reads mean fewer writes to the file per megabyte.
    m_winHTTPDownload->TransferBufferSize = 1024 * 1024;
    m_winHTTPDownload->Timeouts.ReceiveTimeout = m_setup.ReceiveTimeoutMs;
    // These callbacks run inside the component's own events, so the members they call post their
    // follow-up steps instead of starting a transfer here.
    m_winHTTPDownload->OnHeaderInfo = [this](TCustomWinHTTP*, const THttpHeaderInfo& info, bool&) {
        WinHTTPDownloadHeaderInfo(info);
    };
    m_winHTTPDownload->OnProgress = [this](TCustomWinHTTP*, const THttpProgress& progress, TStream*) {
        WinHTTPDownloadProgress(progress);
    };
    m_winHTTPDownload->OnDone = [this](TCustomWinHTTP*, const std::string&, int64_t, TStream*) {
        WinHTTPDownloadDone();
    };
    // Only WinHTTPDownloadAnyError reads this flag, and it posts ResumeStream when the flag is
    // set.
    m_winHTTPDownload->OnConnLost = [this](TCustomWinHTTP*, const std::string&, int64_t, int64_t, TStream*) {
        // Resumed from what is on disk, unless the server already ignored a Range request.
        m_resumePending = !m_cancelled && !m_restarted && m_resumes < MaxResumes;
    };
    // Kept for WinHTTPDownloadAnyError: a 403 can trigger a new resolution, and other codes become
    // the failure text.
    m_winHTTPDownload->OnHTTPError = [this](TCustomWinHTTP*, int32_t code, TStream*) { m_httpStatus = code; };
    m_winHTTPDownload->OnAnyError = [this](TCustomWinHTTP*) { WinHTTPDownloadAnyError(); };
    // An abort from either the transfer or the resolver ends the run through AnyAborted.
    m_winHTTPDownload->OnAborted = [this](TCustomWinHTTP*) { AnyAborted(); };
}

TDownloadRun::~TDownloadRun()
{
    // Close blocks signals first, so destroying the run emits nothing.
    Close();
}

std::string TDownloadRun::ResolverName() const
{
    // Empty before the first run.
    return m_resolver ? m_resolver->Name() : std::string();
}

// ---------------------------------------------------------------------------- run

void TDownloadRun::StartDownloadRun(const std::vector<std::string>& links, const TDownloadOptions& options)
{
    // A second start while running, or any start after Close, is ignored.
    if (m_running || m_closed)
        return;
    m_options = options;
    // An empty or invalid order is replaced by the default order.
    if (m_options.Order.empty() || !ValidQualityOrder(m_options.Order))
        m_options.Order.assign(DefaultQualityOrder.begin(), DefaultQualityOrder.end());
    m_links = links;
    m_rows.clear();
    for (const std::string& link : links)
        m_rows.push_back({link, DownloadStatusWaiting, "0 KB", "0 KB/s", "0%", "...", {}, {}});
    m_status = {};
    m_downloaded.clear();
    m_total = static_cast<int32_t>(links.size());
    m_index = 0;
    m_succeeded = 0;
    m_attempt = 0;
    m_cancelled = false;
    m_running = true;

    // A timeout in the setup overrides the resolver's own setting.
    if (m_setup.ReceiveTimeoutMs != 0)
        m_options.Resolver.ReceiveTimeoutMs = m_setup.ReceiveTimeoutMs;
    // A new resolver is made for every run; its callbacks capture this run, which owns it.
    m_resolver = m_setup.MakeResolver ? m_setup.MakeResolver() : MakeResolver(m_options.Resolver);
    m_resolver->Events.Progress = [this](const THttpProgress& progress) { ResolverProgress(progress); };
    m_resolver->Events.Identified = [this](const std::string& title, const std::string& address) {
        ResolverIdentified(title, address);
    };
    m_resolver->Events.Resolved = [this](const TResolvedVideo& video) { ResolverResolved(video); };
    m_resolver->Events.Failed = [this](const std::string& reason) { ResolverFailed(reason); };
    m_resolver->Events.Aborted = [this] { AnyAborted(); };
    // The inhibitor is held until FinishRun or Close resets it.
    if (m_setup.InhibitSleep)
        m_inhibitor = std::make_unique<TSleepInhibitor>("Downloading videos");

    Log("Download of " + std::to_string(m_total) + " video(s) into " + m_options.OutputFolder + " (resolver: " +
        m_resolver->Name() + ")");
    emit RowsListed();
    emit StatusChanged();
    // Posted, so listeners handle RowsListed and StatusChanged before the first resolution begins.
    PostNextVideo();
}

void TDownloadRun::Cancel()
{
    // Only the first cancel of a running run counts.
    if (!m_running || m_cancelled)
        return;
    m_cancelled = true;
    // Whatever runs reports its abort; a step already posted sees the cancel and ends the run.
    m_resolver->Abort();
    m_winHTTPDownload->Abort(true, false);
}

void TDownloadRun::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Blocked before the aborts below, so no row, status or finish signal reaches a closing
    // window.
    blockSignals(true);
    if (m_resolver)
        m_resolver->Close();
    m_winHTTPDownload->Abort(true, true);
    // Deletes the part files and any joined output.
    RemovePartFile();
    m_inhibitor.reset();
    m_running = false;
}

void TDownloadRun::PostNextVideo()
{
    // Queued: NextVideo runs from the event loop after the current handler has returned.
    QMetaObject::invokeMethod(this, &TDownloadRun::NextVideo, Qt::QueuedConnection);
}

void TDownloadRun::PostTryNextQuality()
{
    QMetaObject::invokeMethod(this, &TDownloadRun::TryNextQuality, Qt::QueuedConnection);
}

void TDownloadRun::NextVideo()
{
    // A posted step that arrives after FinishRun or Close does nothing.
    if (!m_running)
        return;
    // Clears the previous video's streams and title.
    m_video = {};
    // Example: with 3 links, m_index reaches 3 after the last one, ValidRow is false and the run
    // finishes.
    if (m_cancelled || !ValidRow())
    {
        FinishRun();
        return;
    }
    m_status.CurrentFile = m_rows[static_cast<size_t>(m_index)].Name;
    ShowProgress(DownloadStatusResolving);
    Log("Downloading " + m_links[static_cast<size_t>(m_index)]);
    m_resolver->Resolve(m_links[static_cast<size_t>(m_index)]);
}

void TDownloadRun::VideoEnded()
{
    // Both VideoFailed and SaveFinished end here, so the index moves on exactly once per video.
    ++m_index;
    PostNextVideo();
}

void TDownloadRun::VideoFailed(const std::string& reason)
{
    ShowProgress(DownloadStatusFailed);
    if (ValidRow())
        m_rows[static_cast<size_t>(m_index)].FailReason = reason;
    Log("Failed: " + m_links[static_cast<size_t>(m_index)] + ": " + reason);
    VideoEnded();
}

void TDownloadRun::AnyAborted()
{
    // Part files are removed even after Close; FinishRun is skipped then because Close has already
    // stopped the run and blocked signals.
    RemovePartFile();
    if (!m_closed)
        FinishRun();
}

void TDownloadRun::FinishRun()
{
    // Several paths can reach this point (a cancel seen by posted steps, aborts), so only the
    // first one ends the run and emits RunFinished.
    if (!m_running)
        return;
    m_running = false;
    RemovePartFile();
    m_inhibitor.reset();
    Log("Download finished: " + std::to_string(m_succeeded) + " of " + std::to_string(m_total) + " saved" +
        (m_cancelled ? " (cancelled)" : ""));
    emit RunFinished();
}

// ---------------------------------------------------------------------------- resolution

void TDownloadRun::ResolverProgress(const THttpProgress& progress)
{
    // During resolution only the size and speed change; the percent keeps its previous value.
    ShowProgress(DownloadStatusResolving, progress.DataSize, SpeedText(progress.BytesRead, progress.ElapsedTime));
}

void TDownloadRun::ResolverIdentified(const std::string& title, const std::string& requestAddress)
{
    if (!ValidRow())
        return;
    TDownloadRow& row = m_rows[static_cast<size_t>(m_index)];
    // Without a title the row keeps showing the link rather than nothing.
    if (!title.empty())
        row.Name = title;
    // An empty address keeps the row's previous URL.
    row.URL = requestAddress.empty() ? row.URL : requestAddress;
    m_status.CurrentFile = row.Name;
    emit RowChanged(m_index);
    emit StatusChanged();
}

void TDownloadRun::ResolverFailed(const std::string& reason)
{
    if (!m_running)
        return;
    // std::exchange reads and clears the flag, so a failed renewal counts against the current
    // quality attempt, not the whole video.
    if (std::exchange(m_refreshing, false))
        AttemptFailed("the expired address could not be renewed: " + reason);
    else
        VideoFailed(reason);
}

void TDownloadRun::ResolverResolved(const TResolvedVideo& video)
{
    if (!m_running)
        return;
    if (std::exchange(m_refreshing, false))
    {
        // Only the current part's stream gets its new address. m_refreshed stays set, so a second
        // expiry of this stream fails the attempt.
        const auto fresh = video.Streams.find(m_itags[m_part]);
        if (fresh == video.Streams.end())
        {
            AttemptFailed("the stream is no longer offered");
            return;
        }
        m_video.Streams[m_itags[m_part]] = fresh->second;
        // Appends from the bytes already on disk.
        StartStream(true);
        return;
    }
    m_video = video;
    Log("Resolved by the " + m_resolver->Name() + " resolver: " + std::to_string(video.Streams.size()) +
        " stream(s)");
    ShowProgress(DownloadStatusReady);
    ResetBar();
    // With PreferQuality the first try is attempt 1, the first entry of Order; without it attempt
    // 0 fetches the default stream, and its failure fails the video.
    m_attempt = m_options.PreferQuality ? 1 : 0;
    SetQuality(QualityDescription(AttemptLabel(m_attempt, m_options.Order)));
    StartAttempt();
}

// ---------------------------------------------------------------------------- streams

const TQualityRow* TDownloadRun::AttemptRow() const
{
    // Attempt n maps to Order[n-1]. Example: with Order {4, 2}, attempt 2 uses QualityTable()[2].
    if (m_attempt == 0)
        return nullptr;
    return &QualityTable()[m_options.Order[static_cast<size_t>(m_attempt) - 1]];
}

// The attempt's own stream, or else the separate video and audio streams that match its row.
std::vector<int> TDownloadRun::AttemptItags() const
{
    const TQualityRow* row = AttemptRow();
    const auto offered = [this](int itag) {
        const auto stream = m_video.Streams.find(itag);
        // A stream listed without a URL counts as not offered.
        return stream != m_video.Streams.end() && !stream->second.URL.empty();
    };
    const int own = row ? row->Itag : DefaultStreamItag;
    // The single stream wins over the video and audio pair.
    if (offered(own))
        return {own};
    const int video = row ? row->PairVideoItag : DefaultPairVideoItag;
    const int audio = row ? row->PairAudioItag : DefaultPairAudioItag;
    if (offered(video) && offered(audio))
        return {video, audio};
    return {};
}

void TDownloadRun::StartAttempt()
{
    m_itags = AttemptItags();
    if (m_itags.empty())
    {
        const TQualityRow* row = AttemptRow();
        // The message names the single stream even though the pair was missing too.
        AttemptFailed("the video offers no stream " + std::to_string(row ? row->Itag : DefaultStreamItag));
        return;
    }
    m_extension = AttemptExtension(m_attempt, m_options.Order);
    m_partPaths.clear();
    m_attemptTotal = 0;
    for (size_t i = 0; i < m_itags.size(); ++i)
    {
        // One stream writes to m_extension + ".part"; a pair writes to ".video.part" and
        // ".audio.part", in that order, which the joiner relies on.
        const std::string suffix = m_itags.size() == 1 ? ".part" : i == 0 ? ".video.part" : ".audio.part";
        m_partPaths.push_back(IncludeBackslash(m_options.OutputFolder) +
                              DownloadFileName(m_video.Title, m_video.Identifier, m_extension + suffix,
                                               m_options.OutputFolder));
        // A size over both streams only when each is known; else each stream's own.
        const int64_t size = m_video.Streams.at(m_itags[i]).FileSize;
        // Example: sizes 100 and 50 give 100, then 150; sizes 0 and 50 give 0, and the total stays
        // 0 because the sum needs every size.
        m_attemptTotal = (i == 0 || m_attemptTotal > 0) && size > 0 ? m_attemptTotal + size : 0;
    }
    if (m_itags.size() > 1)
        Log(AttemptLabel(m_attempt, m_options.Order) + " as streams " + std::to_string(m_itags[0]) + " and " +
            std::to_string(m_itags[1]));
    // The attempt always begins with its first stream and no bytes counted.
    m_part = 0;
    m_partsDone = 0;
    StartPart();
}

void TDownloadRun::StartPart()
{
    // Resumes and the one renewal are counted per stream, so each stream of a pair gets MaxResumes
    // resumes and one renewal.
    m_resumes = 0;
    m_restarted = false;
    m_refreshed = false;
    // The resolver's size; a Content-Range header may replace it.
    m_streamTotal = m_video.Streams.at(m_itags[m_part]).FileSize;
    StartStream(false);
}

void TDownloadRun::StartStream(bool resume)
{
    const TResolvedStream& stream = m_video.Streams.at(m_itags[m_part]);
    // A zero offset means the file is written afresh, because OutputFileAppend stays false.
    m_resumeOffset = resume ? FileSizeOf(PartPath()) : 0;
    m_resumePending = false;
    m_httpStatus = 0;
    m_winHTTPDownload->URL = stream.URL;
    m_winHTTPDownload->Agent = stream.UserAgent.empty() ? ProgramAgent : stream.UserAgent;
    m_winHTTPDownload->AddHeaders = stream.Headers;
    m_winHTTPDownload->OutputFileName = PartPath();
    m_winHTTPDownload->OutputFileAppend = m_resumeOffset > 0;
    // Example with ChunkSize 10485760: the first request asks for 0-10485759, and once 10485760
    // bytes are on disk the next asks for 10485760-20971519; EndRange 0 asks for the rest of the
    // stream.
    m_winHTTPDownload->Range.StartRange = static_cast<uint64_t>(m_resumeOffset);
    // The service throttles whole-stream requests of some streams: those come in Range requests.
    m_winHTTPDownload->Range.EndRange =
        stream.ChunkSize > 0 ? static_cast<uint64_t>(m_resumeOffset + stream.ChunkSize - 1) : 0;
    // Cleared so WinHTTPDownloadDone sees only this answer's status.
    m_answerStatus = 0;
    // Starts the transfer; the header, progress, done and error events follow.
    m_winHTTPDownload->Read();
}

void TDownloadRun::ResumeStream()
{
    if (!m_running)
        return;
    if (m_cancelled)
    {
        FinishRun();
        return;
    }
    ++m_resumes;
    ShowProgress(DownloadStatusResuming);
    // Logs the bytes on disk before the retry appends to them.
    Log("Connection lost after " + std::to_string(FileSizeOf(PartPath())) + " bytes, resuming (" +
        std::to_string(m_resumes) + " of " + std::to_string(MaxResumes) + ")");
    StartStream(true);
}

void TDownloadRun::WinHTTPDownloadHeaderInfo(const THttpHeaderInfo& info)
{
    m_answerStatus = info.ErrorCode;
    // For a 206 answer this gives the whole stream's size, which WinHTTPDownloadDone compares with
    // the bytes on disk.
    if (const int64_t total = ContentRangeTotal(info.RawHeadersCRLF); total > 0)
        m_streamTotal = total;
    // A server that ignores the Range request sends the whole stream again, which replaces the
    // partial file; this happens once per stream.
    if (m_resumeOffset > 0 && info.ErrorCode == 200)
    {
        m_resumeOffset = 0;
        m_restarted = true;
        Log("The server sent the whole stream again: starting it over");
    }
}

void TDownloadRun::WinHTTPDownloadProgress(const THttpProgress& progress)
{
    if (!m_running)
        return;
    SetQuality(QualityDescription(AttemptLabel(m_attempt, m_options.Order)));
    // Figures over the whole attempt: earlier parts, the bytes a resume started from, this answer.
    const int64_t before = m_partsDone + m_resumeOffset;
    int64_t size = progress.DataSize;
    int percent = progress.PercentsDone;
    if (m_attemptTotal > 0 || before > 0 || m_streamTotal > 0)
    {
        // Example: no attempt total, a stream total of 200, 100 bytes done in the first stream, no
        // resume, 50 bytes read: size 300 and percent round(150 * 100 / 300) = 50.
        size = m_attemptTotal > 0   ? m_attemptTotal
               : m_streamTotal > 0  ? m_partsDone + m_streamTotal
               : progress.DataSize > 0 ? before + progress.DataSize
                                      : 0;
        // Capped at 100.
        percent = size > 0 ? static_cast<int>(std::nearbyint(
                                 std::min(100.0, static_cast<double>(before + progress.BytesRead) * 100.0 /
                                                     static_cast<double>(size))))
                           : 0;
    }
    ShowProgress(DownloadStatusDownloading, size, SpeedText(progress.BytesRead, progress.ElapsedTime), percent,
                 progress.ElapsedTime, progress.EstimatedTimeLeft);
}

void TDownloadRun::WinHTTPDownloadDone()
{
    if (!m_running)
        return;
    const int64_t onDisk = FileSizeOf(PartPath());
    // Example: total 25 MB in 10 MB chunks; after the second 206 answer 20 MB are on disk, which
    // is less than 25 MB, so another chunk is requested.
    if (m_answerStatus == 206 && m_video.Streams.at(m_itags[m_part]).ChunkSize > 0 && onDisk < m_streamTotal)
    {
        QMetaObject::invokeMethod(this, &TDownloadRun::NextChunk, Qt::QueuedConnection);
        return;
    }
    // The finished stream's size on disk joins the attempt's count of completed bytes.
    m_partsDone += onDisk;
    if (++m_part < m_itags.size())
    {
        // The component may be started again from its own OnDone, but the step is posted as every other.
        QMetaObject::invokeMethod(this, &TDownloadRun::NextPart, Qt::QueuedConnection);
        return;
    }
    // A single stream is saved as it is; a pair is joined into m_joinPath, and JoinFinished saves
    // the result.
    if (m_itags.size() == 1)
    {
        SaveFinished(m_partPaths[0]);
        return;
    }
    m_joinPath = IncludeBackslash(m_options.OutputFolder) +
                 DownloadFileName(m_video.Title, m_video.Identifier, ".joining" + m_extension, m_options.OutputFolder);
    std::string error;
    ShowProgress(DownloadStatusJoining);
    // A false return fails the attempt at once; otherwise the result arrives through Finished and
    // JoinFinished.
    if (!m_joiner->Start(m_partPaths[0], m_partPaths[1], m_joinPath, error))
        AttemptFailed("cannot join the streams: " + error);
}

void TDownloadRun::NextChunk()
{
    if (!m_running)
        return;
    if (m_cancelled)
    {
        FinishRun();
        return;
    }
    // Requests the next range, appending from the bytes on disk.
    StartStream(true);
}

void TDownloadRun::NextPart()
{
    if (!m_running)
        return;
    if (m_cancelled)
    {
        FinishRun();
        return;
    }
    // m_part was already advanced in WinHTTPDownloadDone.
    StartPart();
}

void TDownloadRun::JoinFinished(bool ok, const QString& error)
{
    if (!m_running)
        return;
    if (m_cancelled)
    {
        FinishRun();
        return;
    }
    if (!ok)
    {
        AttemptFailed("cannot join the streams: " + error.toStdString());
        return;
    }
    SaveFinished(m_joinPath);
}

void TDownloadRun::SaveFinished(const std::string& finishedPath)
{
    std::string path;
    // Copied for the name callback, which captures by reference.
    const std::string folder = m_options.OutputFolder;
    const bool saved = MoveToUniqueName(
        finishedPath,
        [&] { return IncludeBackslash(folder) + DownloadFileName(m_video.Title, m_video.Identifier, m_extension, folder); },
        path);
    if (!saved)
    {
        // path holds the last name tried.
        AttemptFailed("cannot save " + path);
        return;
    }
    // Deletes any remaining part files of a joined attempt and clears the paths; the saved file
    // now lives only under its new name.
    RemovePartFile();
    m_downloaded.push_back(path);
    m_rows[static_cast<size_t>(m_index)].SavedPath = path;
    ShowProgress(DownloadStatusFinished);
    Log("Saved " + path);
    ++m_succeeded;
    VideoEnded();
}

void TDownloadRun::WinHTTPDownloadAnyError()
{
    if (!m_running)
        return;
    // A dropped connection is handled before an HTTP status is considered.
    if (m_resumePending)
    {
        QMetaObject::invokeMethod(this, &TDownloadRun::ResumeStream, Qt::QueuedConnection);
        return;
    }
    // An address that expired part-way: the link is resolved once more, and the stream goes on
    // from the bytes on disk.
    if (m_httpStatus == 403 && !m_refreshed && FileSizeOf(PartPath()) > 0)
    {
        m_refreshed = true;
        m_refreshing = true;
        Log("The stream's address expired: resolving the link again");
        QMetaObject::invokeMethod(
            this, [this] { m_resolver->Resolve(m_links[static_cast<size_t>(m_index)]); }, Qt::QueuedConnection);
        return;
    }
    // The HTTP status first, then the component's error text, then a generic text.
    std::string reason = m_httpStatus > 0 ? "HTTP " + std::to_string(m_httpStatus) : m_winHTTPDownload->LastErrorText();
    if (reason.empty())
        reason = "the download failed";
    AttemptFailed(reason);
}

void TDownloadRun::AttemptFailed(const std::string& reason)
{
    // The next quality starts with no part files.
    RemovePartFile();
    m_lastFailure = AttemptLabel(m_attempt, m_options.Order) + ": " + reason;
    // Without PreferQuality there is only one attempt per video.
    if (!m_options.PreferQuality)
    {
        VideoFailed(m_lastFailure);
        return;
    }
    Log(m_lastFailure);
    PostTryNextQuality();
}

void TDownloadRun::TryNextQuality()
{
    if (!m_running)
        return;
    if (m_cancelled)
    {
        FinishRun();
        return;
    }
    ++m_attempt;
    // Example: with three entries in Order, attempts 1 to 3 are tried, and at 4 the video fails
    // with the last reason.
    if (static_cast<size_t>(m_attempt) > m_options.Order.size())
    {
        VideoFailed("no preferred quality could be downloaded (last: " + m_lastFailure + ")");
        return;
    }
    SetQuality(AttemptLabel(m_attempt - 1, m_options.Order) + " failed, try next: " +
               AttemptLabel(m_attempt, m_options.Order));
    ResetBar();
    StartAttempt();
}

void TDownloadRun::RemovePartFile()
{
    // The joiner is stopped before its input and output files are deleted.
    m_joiner->Stop();
    for (const std::string& path : m_partPaths)
        std::remove(path.c_str());
    m_partPaths.clear();
    if (!m_joinPath.empty())
        std::remove(m_joinPath.c_str());
    m_joinPath.clear();
}

// ---------------------------------------------------------------------------- display

void TDownloadRun::ShowProgress(const std::string& status, int64_t size, const std::string& speed, int percent,
                                int32_t elapsed, int32_t timeLeft)
{
    if (!ValidRow())
        return;
    TDownloadRow& row = m_rows[static_cast<size_t>(m_index)];
    if (!status.empty())
        row.Status = m_status.Status = status;
    // Example: 157286400 bytes show as "150.00MB".
    if (size != 0)
        row.Size = Format("%.2fMB", static_cast<double>(size) / 1048576.0);
    if (!speed.empty())
        row.Speed = m_status.Speed = speed;
    // A percent of 0 cannot be shown here, which is why ResetBar sets it directly.
    if (percent != 0)
    {
        row.Progress = std::to_string(percent) + "%";
        m_status.Percent = percent;
    }
    if (elapsed != 0)
        m_status.ElapsedTime = SecondsToClock(elapsed);
    if (timeLeft != 0)
        m_status.TimeLeft = SecondsToClock(timeLeft);
    // Both signals are emitted even when no figure changed.
    emit RowChanged(m_index);
    emit StatusChanged();
}

void TDownloadRun::SetQuality(const std::string& text)
{
    // WinHTTPDownloadProgress calls this on every progress event; an unchanged text emits nothing.
    if (m_status.Quality == text)
        return;
    m_status.Quality = text;
    emit StatusChanged();
}

void TDownloadRun::ResetBar()
{
    m_status.Percent = 0;
    emit StatusChanged();
}

void TDownloadRun::Log(const std::string& line) const
{
    // Without a LogLine callback, lines are dropped.
    if (m_setup.LogLine)
        m_setup.LogLine(line);
}
