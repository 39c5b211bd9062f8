/*
 * Resolves a link with two HTTP requests, each on its own TWinHTTP object. The first fetches the
 * watch page; the second fetches the information request whose address that page yields. The
 * page's done handler stores the decoded title and identifier, reports Identified and starts the
 * second request. The second done handler parses the stream list and reports Resolved or Failed.
 * Both objects share the error and abort handlers, and m_httpStatus carries an HTTP status from
 * the error event into the failure text. m_closed stops the chain and holds back failures and
 * aborts after Close.
 */
#include "PageResolver.h"

#include "PageResolution.h"
#include "Quality.h"
#include "UtilFuncs.h"

#include <utility>

namespace
{
std::string BodyText(TStream* stream)
{
    // A body not held in a TMemoryStream reads as empty text, which yields no title and no
    // streams.
    auto* memory = dynamic_cast<TMemoryStream*>(stream);
    return memory ? std::string(memory->View()) : std::string();
}

TResolvedVideo VideoFromStreamList(const std::string& title, const std::string& identifier, const TStreamURLs& urls)
{
    TResolvedVideo video;
    video.Title = title;
    video.Identifier = identifier;
    const auto add = [&video](int itag, const std::string& url) {
        // Only slots with an address become streams, keyed by itag. An empty slot is absent from
        // Streams.
        if (!url.empty())
            video.Streams[itag].URL = url;
    };
    add(DefaultStreamItag, urls[0]);
    for (int i = 0; i < QualityCount; ++i)
        add(QualityTable()[static_cast<size_t>(i)].Itag, urls[static_cast<size_t>(i) + 1]);
    return video;
}

void SetUp(TWinHTTP& http, uint32_t receiveTimeoutMs)
{
    http.AcceptTypes = "*/*";
    http.Agent = "[Larkspan]";
    // Certificates are checked: a page or stream list from an impostor must not be taken.
    http.InternetOptions = {TInternetOption::ioKeepConnection};
    http.ShowGoOnlineMessage = true;
    // Both requests keep their bodies in memory, up to the same limit.
    http.MaxMemoryBody = TPageResolver::MaxAnswerBytes;
    http.Timeouts.ReceiveTimeout = receiveTimeoutMs;
}

std::string FailureReason(const TCustomWinHTTP& http, int32_t httpStatus, const char* what)
{
    // A recorded status takes precedence. Status 404 on the page gives "The video page answered
    // HTTP 404"; no status and no error text gives "The video page failed".
    if (httpStatus > 0)
        return std::string(what) + " answered HTTP " + std::to_string(httpStatus);
    return std::string(what) + (http.LastErrorText().empty() ? std::string(" failed") : ": " + http.LastErrorText());
}
} // namespace

TPageResolver::TPageResolver(std::string host, uint32_t receiveTimeoutMs) : m_host(std::move(host))
{
    SetUp(WinHTTPGetInfoFileURL, receiveTimeoutMs);
    SetUp(WinHTTPDownloadInfoFile, receiveTimeoutMs);

    WinHTTPGetInfoFileURL.OnProgress = [this](TCustomWinHTTP*, const THttpProgress& progress, TStream*) {
        if (Events.Progress)
            Events.Progress(progress);
    };
    WinHTTPGetInfoFileURL.OnDone = [this](TCustomWinHTTP*, const std::string&, int64_t, TStream* stream) {
        WinHTTPGetInfoFileURLDone(stream);
    };
    WinHTTPDownloadInfoFile.OnDone = [this](TCustomWinHTTP*, const std::string&, int64_t, TStream* stream) {
        WinHTTPDownloadInfoFileDone(stream);
    };
    for (TWinHTTP* http : {&WinHTTPGetInfoFileURL, &WinHTTPDownloadInfoFile})
    {
        // The status is only recorded here. TransferFailed uses it when OnAnyError arrives.
        http->OnHTTPError = [this](TCustomWinHTTP*, int32_t code, TStream*) { m_httpStatus = code; };
        http->OnAnyError = [this](TCustomWinHTTP* sender) { TransferFailed(sender); };
        http->OnAborted = [this](TCustomWinHTTP*) { TransferAborted(); };
    }
}

void TPageResolver::Resolve(const std::string& link)
{
    m_title.clear();
    m_identifier.clear();
    // Cleared so that a title or status from the previous link does not carry into this one.
    m_httpStatus = 0;
    WinHTTPGetInfoFileURL.URL = link;
    WinHTTPGetInfoFileURL.Read();
}

void TPageResolver::Abort()
{
    // Either request may be the one running, so both are aborted. TransferAborted then reports
    // Aborted.
    WinHTTPGetInfoFileURL.Abort(false, false);
    WinHTTPDownloadInfoFile.Abort(false, false);
}

void TPageResolver::Close()
{
    // The flag is set before the aborts, so TransferAborted and TransferFailed report nothing.
    m_closed = true;
    WinHTTPGetInfoFileURL.Abort(false, true);
    WinHTTPDownloadInfoFile.Abort(false, true);
}

bool TPageResolver::Busy() const
{
    return WinHTTPGetInfoFileURL.Busy() || WinHTTPDownloadInfoFile.Busy();
}

void TPageResolver::WinHTTPGetInfoFileURLDone(TStream* stream)
{
    const std::string page = BodyText(stream);
    // The title is entity-decoded here, because the extraction helpers leave entities in place.
    m_title = DecodeHtmlEntities(ExtractVideoTitle(page));
    m_identifier = ExtractVideoId(page);
    const std::string address = InfoRequestAddress(page, m_host);
    if (Events.Identified)
        Events.Identified(m_title, address);
    // Once Close has run, no second request starts.
    if (m_closed)
        return;
    WinHTTPDownloadInfoFile.URL = address;
    WinHTTPDownloadInfoFile.Read();
}

void TPageResolver::WinHTTPDownloadInfoFileDone(TStream* stream)
{
    TStreamURLs urls;
    // A failed parse discards every address read so far, and the whole video fails.
    if (!ParseStreamList(BodyText(stream), urls))
    {
        if (Events.Failed)
            Events.Failed("The stream list names a stream without a readable itag");
        return;
    }
    if (Events.Resolved)
        Events.Resolved(VideoFromStreamList(m_title, m_identifier, urls));
}

void TPageResolver::TransferFailed(TCustomWinHTTP* sender)
{
    if (m_closed || !Events.Failed)
        return;
    // std::exchange hands the status to the report and resets it to 0, so a later failure without
    // a status does not carry this code.
    Events.Failed(FailureReason(*sender, std::exchange(m_httpStatus, 0),
                                sender == &WinHTTPGetInfoFileURL ? "The video page" : "The information request"));
}

void TPageResolver::TransferAborted()
{
    if (!m_closed && Events.Aborted)
        Events.Aborted();
}
