/*
 * Runs one transfer on the worker thread. RunSteps splits the address and either reads a local
 * file or hands network addresses to THttpCurlSession, then derives success from the status, the
 * body limit and the byte count. PrepareOutput chooses an output file or a memory stream, and
 * DeliverBlock stores each block and throttles progress through SendProgress. A stop request
 * surfaces only at CheckPoint as TTransferStopped; Run catches it and AbortCleanup releases the
 * body, optionally deletes the file and raises Aborted. Atomic file identity fields let the main
 * thread delete the output file at any time.
 */
#include "HttpTransfer.h"

#include "HttpCurlSession.h"
#include "WinThread.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace
{
// Progress reaches the main thread at most this often (plus once for the last block), so a
// fast body never waits for one main-thread hop per block.
constexpr auto kProgressInterval = std::chrono::milliseconds(500);
// A memory body is sized to Content-Length up front, but a server's claim is not trusted
// beyond this; a larger body grows as it arrives.
constexpr int64_t kMaxReserveBytes = 64 * 1024 * 1024;

// 206 is a partial-content answer and counts as success like 200.
bool IsSuccessStatus(int32_t status)
{
    return status == 200 || status == 206;
}

// Closes the descriptor on every return path of its owner; a negative value from a failed open is
// kept but never closed.
class TFileDescriptor
{
public:
    explicit TFileDescriptor(int fd) : m_fd(fd) {}
    ~TFileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};
} // namespace

// A path that cannot be stat'ed is left alone. Only write bits change: a read-only set turns 0644
// into 0444, and any other set turns 0444 into 0644.
void ApplyFileAttributes(const std::string& path, TWinHTTPFileAttributes attributes)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        return;
    mode_t mode = info.st_mode & 07777;
    if (attributes.Contains(TWinHTTPFileAttribute::atrReadOnly))
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    // As with the platform's attribute call, a refusal is not an error of the transfer.
    (void)::chmod(path.c_str(), mode);
}

THttpProgress ComputeProgress(const std::string& contentType, int64_t contentLength, int64_t bytesRead,
                              std::chrono::milliseconds elapsed)
{
    THttpProgress progress;
    progress.ContentType = contentType;
    progress.DataSize = contentLength;
    progress.BytesRead = bytesRead;
    // Whole seconds, truncated: 1999 ms gives 1.
    progress.ElapsedTime = static_cast<int32_t>(elapsed.count() / 1000);
    // nearbyint rounds halves to even in the default rounding mode.
    if (contentLength != 0)
    {
        // 1500 of 4000 bytes gives 37.5, which rounds to 38. The clamp keeps a body larger than
        // its claimed length within a byte.
        const double percents =
            std::nearbyint(static_cast<double>(bytesRead) * 100.0 / static_cast<double>(contentLength));
        progress.PercentsDone = static_cast<uint8_t>(std::clamp(percents, 0.0, 255.0));
    }
    if (contentLength != 0 && bytesRead != 0)
    {
        // The total time is scaled from the share read so far: 4000/1000 × 3 s gives 12, so 9 s
        // are left. An elapsed time of 0 gives 0.
        const double total = std::nearbyint(static_cast<double>(contentLength) /
                                            static_cast<double>(bytesRead) * progress.ElapsedTime);
        progress.EstimatedTimeLeft = static_cast<int32_t>(total) - progress.ElapsedTime;
    }
    else
        progress.EstimatedTimeLeft = -progress.ElapsedTime;
    // Kilobytes read, divided by the elapsed seconds only once a whole second has passed.
    progress.TransferRate = static_cast<float>(static_cast<double>(bytesRead) / 1024.0);
    if (progress.ElapsedTime != 0)
        progress.TransferRate /= static_cast<float>(progress.ElapsedTime);
    return progress;
}

THttpTransfer::THttpTransfer(THttpRequestSettings settings, THttpTransferEvents events)
    : m_settings(std::move(settings)), m_events(std::move(events))
{
}

THttpTransfer::~THttpTransfer() = default;

void THttpTransfer::Run(TEventWinThread& worker)
{
    // Kept for CheckPoint and Synchronize. Any exception other than TTransferStopped goes on to
    // the worker after cleanup.
    m_worker = &worker;
    try
    {
        RunSteps();
    }
    catch (const TTransferStopped&)
    {
        AbortCleanup();
        return;
    }
    catch (...)
    {
        if (worker.Abandoned())
            AbortCleanup();
        throw;
    }
    // Nobody will run the end-of-transfer work of an abandoned transfer: tidy up here.
    if (worker.Abandoned())
        AbortCleanup();
}

void THttpTransfer::CheckPoint() const
{
    // Stopping is cooperative: it takes effect only where CheckPoint is called.
    if (m_worker->StopRequested())
        throw TTransferStopped{};
}

void THttpTransfer::RunSteps()
{
    // -1 stays when no answer arrives, and ReportFailure reports it as an unreachable host.
    m_status = -1;
    m_contentType.clear();
    m_startTick = std::chrono::steady_clock::now();
    m_continueDownload = true;

    TUrlParts parts;
    if (!SplitUrl(m_settings.URL, parts))
    {
        m_errorText = "The address cannot be split: " + m_settings.URL;
        // A stop requested meanwhile becomes an abort instead of a failure.
        CheckPoint();
        return;
    }
    const bool addressHasCredentials = !parts.UserName.empty() || !parts.Password.empty();
    const std::string username = addressHasCredentials ? parts.UserName : m_settings.Username;
    const std::string password = addressHasCredentials ? parts.Password : m_settings.Password;
    CheckPoint();
    if (parts.Scheme == "file")
        ReadLocalFile(parts.Path);
    else
        PerformHttp(parts, username, password);

    // A pending progress figure still goes out, so the last OnProgress shows every byte.
    if (m_progressPending)
        SendProgress();
    // A refused memory body fails even when the status is 200.
    m_success = IsSuccessStatus(m_status) && !m_bodyTooLarge;
    // With a known length and a body, the count must match exactly, so a short body fails.
    if (m_success && m_contentLength != 0 && m_body)
        m_success = m_contentLength == m_bytesRead;
}

void THttpTransfer::ReadLocalFile(const std::string& path)
{
    TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info
    {
    };
    // An unopenable path or a directory is reported as 404, as an HTTP error.
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || S_ISDIR(info.st_mode))
    {
        m_status = 404;
        m_contentLength = 0;
        m_errorText = "Cannot open " + path;
    }
    else
    {
        m_status = 200;
        m_contentLength = info.st_size;
        m_contentLengthPresent = true;
    }
    CheckPoint();
    // PrepareOutput runs even for 404, so the failure path gets an empty memory body.
    if (!PrepareOutput() || file.Get() < 0 || m_status != 200)
        return;
    std::vector<char> buffer(static_cast<size_t>(std::max(m_settings.TransferBufferSize, kMinBufferSize)));
    for (;;)
    {
        CheckPoint();
        const ssize_t n = ::read(file.Get(), buffer.data(), buffer.size());
        // EINTR is retried; end of file or any other error ends the loop, and a short count then
        // fails the length check.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (!DeliverBlock(buffer.data(), static_cast<size_t>(n)))
            break;
    }
}

void THttpTransfer::PerformHttp(const TUrlParts& parts, const std::string& username,
                                const std::string& password)
{
    // The status stays -1.
    if (m_settings.WorkOffline)
    {
        m_errorText = "Working offline";
        return;
    }
    THttpCurlSession session(*this, parts, username, password);
    session.Perform();
}

bool THttpTransfer::IncompleteAttributesApply() const
{
    // Exactly archive alone counts as nothing to apply.
    return !(m_settings.OutputFileAttributes.Incomplete ==
             TWinHTTPFileAttributes{TWinHTTPFileAttribute::atrArchive});
}

bool THttpTransfer::PrepareOutput()
{
    if (IsSuccessStatus(m_status) && !m_settings.OutputFileName.empty())
    {
        try
        {
            // Append is requested only for a 206 answer.
            auto file = std::make_unique<TWinHTTPFileStream>(m_settings.OutputFileName,
                                                             m_settings.OutputFileAppend && m_status == 206);
            struct stat info
            {
            };
            // Device and inode let DeleteOutputFile remove only this file.
            if (::fstat(file->Handle(), &info) == 0)
            {
                m_outputDevice.store(info.st_dev);
                m_outputInode.store(info.st_ino);
            }
            m_outputCreated.store(true);
            if (IncompleteAttributesApply())
                ApplyFileAttributes(m_settings.OutputFileName, m_settings.OutputFileAttributes.Incomplete);
            m_outputFile = file.get();
            m_body = std::move(file);
            return true;
        }
        catch (const std::system_error& error)
        {
            m_errorText = error.what();
            // With a known length the transfer ends without a body, which ReportSuccess reports as
            // an output file error.
            if (m_contentLengthPresent)
                return false;
            // Without a length the body can still be kept in memory.
        }
    }
    auto memory = std::make_unique<TMemoryStream>();
    // A claimed 100 MB reserves only 64 MB.
    if (m_contentLengthPresent)
        memory->Reserve(std::min(m_contentLength, kMaxReserveBytes));
    m_body = std::move(memory);
    return true;
}

bool THttpTransfer::DeliverBlock(const char* data, size_t size)
{
    // The limit applies only to memory bodies; 0 or less means none. With a limit of 1000 and 900
    // read, a 200-byte block is refused whole.
    if (!m_outputFile && m_settings.MaxMemoryBody > 0 &&
        m_bytesRead + static_cast<int64_t>(size) > m_settings.MaxMemoryBody)
    {
        m_bodyTooLarge = true;
        m_errorText = "The answer is larger than " + std::to_string(m_settings.MaxMemoryBody) + " bytes";
        return false;
    }
    m_bytesRead += static_cast<int64_t>(size);
    m_body->Write(data, static_cast<int64_t>(size));
    if (!m_events.Progress)
        return true;
    const auto now = std::chrono::steady_clock::now();
    // The block that reaches the claimed length always reports.
    const bool last = m_contentLength != 0 && m_bytesRead >= m_contentLength;
    // The first block always reports, later ones at most every 500 ms; a skipped one stays pending
    // for RunSteps.
    if (!m_progressSent || last || now - m_lastProgress >= kProgressInterval)
        SendProgress();
    else
        m_progressPending = true;
    return true;
}

void THttpTransfer::SendProgress()
{
    m_progressSent = true;
    m_progressPending = false;
    // Set before the hop, so the interval runs from the moment of sending.
    m_lastProgress = std::chrono::steady_clock::now();
    m_worker->Synchronize(
        [this]
        {
            // The figures are taken on the main thread, right before the event.
            const auto elapsed = std::chrono::steady_clock::now() - m_startTick;
            m_events.Progress(ComputeProgress(m_contentType, m_contentLength, m_bytesRead,
                                              std::chrono::duration_cast<std::chrono::milliseconds>(elapsed)),
                              m_body.get());
        },
        TSyncDelivery::UnlessStopping);
}

// The end of a stopped or abandoned transfer, on the worker: nothing of it is reported except
// OnAborted, which Synchronize drops when the component has already moved on.
void THttpTransfer::AbortCleanup()
{
    // Closes the output file before freeing the body.
    ReleaseBody();
    // The flag may have been set from the main thread through SetDeleteOnAbort.
    if (m_deleteOnAbort.load())
        DeleteOutputFile();
    // EndOfTransfer returns early on this flag.
    m_aborted = true;
    if (m_events.Aborted)
        m_worker->Synchronize(m_events.Aborted);
}

void THttpTransfer::CloseOutputFile()
{
    // Once only: the "complete" attributes applied after the first close must stay.
    if (!m_outputFile || m_outputFileClosed)
        return;
    m_outputFileClosed = true;
    m_outputFile->Close();
    // ReportSuccess applies the complete attributes after this close.
    if (IncompleteAttributesApply())
        ApplyFileAttributes(m_settings.OutputFileName, m_settings.OutputFileAttributes.Incomplete);
}

void THttpTransfer::ReleaseBody()
{
    CloseOutputFile();
    // m_outputFile points into m_body and is cleared before the body is freed.
    m_outputFile = nullptr;
    m_body.reset();
}

void THttpTransfer::DeleteOutputFile()
{
    // Nothing created, nothing deleted.
    if (!m_outputCreated.load())
        return;
    struct stat info
    {
    };
    if (::stat(m_settings.OutputFileName.c_str(), &info) != 0)
        return;
    // Another transfer may have created a new file under the same name meanwhile.
    if (info.st_dev == m_outputDevice.load() && info.st_ino == m_outputInode.load())
        std::remove(m_settings.OutputFileName.c_str());
}
