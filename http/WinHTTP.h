#pragma once
// TWinHTTP: fetches one resource per start (HTTP or HTTPS GET/POST through libcurl, or a local
// file for a "file" address) on a worker thread, and reports through events on the main thread.
//
// Threads: every member is called on the main thread. Events run on the main thread while the
// worker waits, except OnBeforeSendRequest and OnRedirected, which run on the worker thread and
// must not wait for the main thread. Once Abort has been called or the component destroyed, no
// event of the stopped transfer is raised (OnAborted aside), not even one already on its way. The handlers
// are read when they are raised, except the two worker-thread ones, which are copied when the transfer
// starts.

#include "HttpTransfer.h"
#include "WinHTTPTypes.h"
#include "WinThread.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TWinLoginComponent
{
public:
    std::string Username;
    std::string Password;

    // The "LInfo" block in which both are stored together, lightly scrambled.
    std::vector<uint8_t> SaveLoginInfo() const;
    // Restores both from such a block; a malformed block leaves them empty.
    void LoadLoginInfo(const std::vector<uint8_t>& block);
};

class TCustomWinHTTP : public TWinLoginComponent
{
public:
    TCustomWinHTTP();
    virtual ~TCustomWinHTTP();
    TCustomWinHTTP(const TCustomWinHTTP&) = delete;
    TCustomWinHTTP& operator=(const TCustomWinHTTP&) = delete;

    // Starts a transfer; false at once when one is under way. With forceWait (or WaitThread)
    // it returns after the transfer's end-of-transfer events, false only when a wait timed out.
    bool Read(bool forceWait = false);
    // Does nothing unless a transfer runs. Without force the transfer stops at its next check
    // point; with force it is abandoned and OnAborted is raised before Abort returns. With
    // deleteFile an output file that was created is deleted.
    void Abort(bool deleteFile = false, bool force = false);

    bool Busy() const { return m_busy; }
    bool Executing() const { return m_thread->Executing(); }
    // libcurl's description of the last failure (empty when none); for logs.
    const std::string& LastErrorText() const { return m_lastErrorText; }

    TThreadPriority ThreadPriority() const { return m_thread->Priority(); }
    void SetThreadPriority(TThreadPriority priority) { m_thread->SetPriority(priority); }
    bool WaitThread() const { return m_thread->WaitThread; }
    void SetWaitThread(bool wait) { m_thread->WaitThread = wait; }
    int32_t WaitTimeout() const { return m_thread->WaitTimeout; }
    void SetWaitTimeout(int32_t timeoutMs) { m_thread->WaitTimeout = timeoutMs; }

    // Properties, copied when a transfer starts.
    std::string AcceptTypes = "text/html, */*";
    std::vector<std::string> AddHeaders;
    std::string Agent = "Vantorix HTTP/1.0";
    TWinHTTPProxy Proxy;
    std::string URL;
    TCacheOptions CacheOptions{TCacheOption::coReloadIfNoExpireInformation,
                               TCacheOption::coReloadUpdatedObjects,
                               TCacheOption::coCreateTempFilesIfCantCache};
    TInternetOptions InternetOptions{TInternetOption::ioKeepConnection};
    std::string OutputFileName;
    TWinHTTPOutputFileAttributes OutputFileAttributes;
    std::string POSTData;
    TWinHTTPRange Range;
    std::string Referer;
    bool ShowGoOnlineMessage = false; // Linux has no user-selected offline state: no effect
    TWinHTTPRequestMethod RequestMethod = TWinHTTPRequestMethod::rmAutoDetect;
    TWinHTTPTimeouts Timeouts;
    TBufferSize TransferBufferSize = 4096;
    bool WorkOffline = false;
    // A partial answer (206) to a Range request is appended to OutputFileName instead of
    // replacing it; any other answer still replaces the file. For resuming a download.
    bool OutputFileAppend = false;
    // A body kept in memory that grows beyond this many bytes fails the transfer (as a lost
    // connection); 0: no limit. Bodies written to OutputFileName are never limited.
    int64_t MaxMemoryBody = 0;

    TWinHTTPBeforeSendRequestEvent OnBeforeSendRequest;
    TWinHTTPHeaderInfoEvent OnHeaderInfo;
    TWinHTTPDoneEvent OnDone;
    TWinHTTPNotifyEvent OnDoneInterrupted;
    TWinHTTPNotifyEvent OnOutputFileError;
    TWinHTTPProgressEvent OnProgress;
    TWinHTTPRedirectedEvent OnRedirected;
    TWinHTTPUploadProgressEvent OnUploadProgress;
    TWinHTTPUploadFieldRequest OnUploadFieldRequest;
    TWinHTTPNotifyEvent OnUploadCGITimeoutFailed;
    TWinHTTPNotifyEvent OnAnyError;
    TWinHTTPNotifyEvent OnAborted;
    TWinHTTPConnLostEvent OnConnLost;
    TWinHTTPErrorEvent OnHTTPError;
    TWinHTTPNotifyEvent OnHostUnreachable;
    TWinHTTPPasswordRequestEvent OnPasswordRequest;
    TWinHTTPProxyAuthenticationEvent OnProxyAuthenticationRequest;
    TWinHTTPWaitTimeoutExpired OnWaitTimeoutExpired;

private:
    THttpRequestSettings TakeSettings() const;
    THttpTransferEvents MakeEvents();
    void EndOfTransfer(THttpTransfer& transfer);
    // False when the success turned out to have no body (the output file could not be made).
    bool ReportSuccess(THttpTransfer& transfer);
    void ReportFailure(THttpTransfer& transfer, bool& deleteFile);
    // Clean-up after a transfer; the component goes idle unless it has moved on to another one.
    void Finish(THttpTransfer& transfer);
    bool IsCurrent(const THttpTransfer& transfer) const { return m_transfer.get() == &transfer; }
    void Raise(const TWinHTTPNotifyEvent& event);

    std::unique_ptr<TCustomWinThread> m_thread;
    std::shared_ptr<THttpTransfer> m_transfer; // the transfer under way or being finished
    bool m_busy = false;
    uint64_t m_generation =
        0; // counts Read calls; tells a finished transfer whether it is still the current one
    bool m_destroying = false;
    std::string m_lastErrorText;
};

class TWinHTTP final : public TCustomWinHTTP
{
};
