#pragma once
// Resolves a link the way the service documented it: the watch page gives the title and the
// video's identifier, then "/get_video_info?" gives the stream list.
//
// Threads: main thread only (see TLinkResolver).

#include "LinkResolver.h"
#include "WinHTTP.h"

class TPageResolver final : public TLinkResolver
{
public:
    // Answers held in memory beyond this fail the video instead of filling the memory.
    static constexpr int64_t MaxAnswerBytes = 16 * 1024 * 1024;

    // `host`: the service's host name (with an optional ":port"), used for the information request.
    explicit TPageResolver(std::string host, uint32_t receiveTimeoutMs = 0);

    void Resolve(const std::string& link) override;
    void Abort() override;
    void Close() override;
    bool Busy() const override;
    std::string Name() const override { return "page"; }

    TWinHTTP WinHTTPGetInfoFileURL;   // the watch page
    TWinHTTP WinHTTPDownloadInfoFile; // the stream list

private:
    void WinHTTPGetInfoFileURLDone(TStream* stream);
    void WinHTTPDownloadInfoFileDone(TStream* stream);
    void TransferFailed(TCustomWinHTTP* sender);
    void TransferAborted();

    std::string m_host;
    std::string m_title;
    std::string m_identifier;
    int32_t m_httpStatus = 0; // of the answer that failed, when it was an HTTP error
    bool m_closed = false;
};
