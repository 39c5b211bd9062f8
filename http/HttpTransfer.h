#pragma once
// One HTTP(S) or "file" transfer, run as the work of a worker thread (TEventWinThread).
//
// Threads: Run and everything it calls run on the worker thread; the events reach the main
// thread through the worker's Synchronize. The result accessors and ReleaseBody are for the
// main thread after Run has returned (inside the end-of-transfer call). SetDeleteOnAbort,
// OutputFileCreated and DeleteOutputFile may be called from the main thread at any time.
// The transfer never touches the component that started it: an abandoned transfer finishes
// on its own and cleans up after itself.

#include "WinHTTPTypes.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <vector>

class TEventWinThread;

// The component's settings, copied at the start of each transfer.
struct THttpRequestSettings
{
    std::string URL;
    std::string AcceptTypes;
    std::string Agent;
    std::string Referer;
    std::string POSTData;
    std::string Username;
    std::string Password;
    std::string OutputFileName;
    std::vector<std::string> AddHeaders;
    TWinHTTPProxy Proxy;
    TWinHTTPRange Range;
    TWinHTTPTimeouts Timeouts;
    TCacheOptions CacheOptions;
    TInternetOptions InternetOptions;
    TWinHTTPOutputFileAttributes OutputFileAttributes;
    TWinHTTPRequestMethod RequestMethod = TWinHTTPRequestMethod::rmAutoDetect;
    TBufferSize TransferBufferSize = 4096;
    bool WorkOffline = false;
    bool OutputFileAppend = false;
    int64_t MaxMemoryBody = 0;
};

// What the transfer reports. Main-thread callbacks run inside Synchronize; a null callback
// means the component has no handler for it. BeforeSendRequest and Redirected run on the worker.
struct THttpTransferEvents
{
    std::function<void(const THttpProgress& progress, TStream* stream)> Progress;
    std::function<void(const THttpHeaderInfo& info, bool& continueDownload)> HeaderInfo;
    // Raises the handler and hands back the credentials to try next.
    std::function<void(const std::string& realm, bool& tryAgain, std::string& username,
                       std::string& password)>
        PasswordRequest;
    std::function<void(std::string& proxyUsername, std::string& proxyPassword, bool& tryAgain)>
        ProxyAuthentication;
    std::function<void()> Aborted;
    std::function<void(void* request)> BeforeSendRequest;
    std::function<void(const std::string& newUrl)> Redirected;
};

// The figures of an OnProgress event: percent done and the estimate rounded half to even,
// whole elapsed seconds, kilobytes per second (the kilobytes read during the first second).
THttpProgress ComputeProgress(const std::string& contentType, int64_t contentLength, int64_t bytesRead,
                              std::chrono::milliseconds elapsed);

// Applies a set of file attributes to `path` as far as Linux has them: read-only clears the
// write permissions, its absence restores the owner's; the others have no counterpart.
void ApplyFileAttributes(const std::string& path, TWinHTTPFileAttributes attributes);

class THttpTransfer
{
public:
    THttpTransfer(THttpRequestSettings settings, THttpTransferEvents events);
    ~THttpTransfer();
    THttpTransfer(const THttpTransfer&) = delete;
    THttpTransfer& operator=(const THttpTransfer&) = delete;

    void Run(TEventWinThread& worker);

    // Results (main thread, after Run).
    int32_t Status() const { return m_status; }
    bool Success() const { return m_success; }
    bool ContinueDownload() const { return m_continueDownload; }
    bool Aborted() const { return m_aborted; }
    const std::string& ContentType() const { return m_contentType; }
    int64_t ContentLength() const { return m_contentLength; }
    int64_t BytesRead() const { return m_bytesRead; }
    TStream* Body() const { return m_body.get(); }
    bool OutputIsFile() const { return m_outputFile != nullptr; }
    const std::string& ErrorText() const { return m_errorText; }
    const std::string& OutputFileName() const { return m_settings.OutputFileName; }
    TWinHTTPOutputFileAttributes OutputFileAttributes() const { return m_settings.OutputFileAttributes; }
    // Closes an output file and applies its "incomplete" attributes.
    void CloseOutputFile();
    // Frees the body (closing an output file first).
    void ReleaseBody();

    // Any thread.
    void SetDeleteOnAbort(bool deleteFile) { m_deleteOnAbort.store(deleteFile); }
    bool OutputFileCreated() const { return m_outputCreated.load(); }
    // Deletes the output file when the path still names the file this transfer created.
    void DeleteOutputFile();

private:
    friend class THttpCurlSession;

    void RunSteps();
    void ReadLocalFile(const std::string& path);
    void PerformHttp(const TUrlParts& parts, const std::string& username, const std::string& password);
    void CheckPoint() const;
    void AbortCleanup();
    // Step "output": a file for a 200/206 answer when asked for, otherwise memory. False when
    // the transfer has to end without a body.
    bool PrepareOutput();
    // False when the block must not be stored (a memory body over its limit): the transfer fails.
    bool DeliverBlock(const char* data, size_t size);
    void SendProgress();
    bool IncompleteAttributesApply() const;

    const THttpRequestSettings m_settings;
    const THttpTransferEvents m_events;
    TEventWinThread* m_worker = nullptr;

    // Per-transfer state: written by the worker, read by the main thread after Run.
    int32_t m_status = -1;
    bool m_success = false;
    bool m_bodyTooLarge = false;
    bool m_continueDownload = true;
    bool m_aborted = false;
    bool m_contentLengthPresent = false;
    std::string m_contentType;
    int64_t m_contentLength = 0;
    int64_t m_bytesRead = 0;
    std::unique_ptr<TStream> m_body;
    TWinHTTPFileStream* m_outputFile = nullptr; // the body, when it is the output file
    bool m_outputFileClosed = false;
    std::string m_errorText;
    std::chrono::steady_clock::time_point m_startTick;
    std::chrono::steady_clock::time_point m_lastProgress;
    bool m_progressSent = false;
    bool m_progressPending = false;

    // Shared with the main thread.
    std::atomic<bool> m_deleteOnAbort{false};
    std::atomic<bool> m_outputCreated{false};
    std::atomic<uint64_t> m_outputDevice{0}; // identity of the created file, valid once m_outputCreated
    std::atomic<uint64_t> m_outputInode{0};
};

// Thrown at a check point when the worker has been asked to stop.
struct TTransferStopped
{
};
