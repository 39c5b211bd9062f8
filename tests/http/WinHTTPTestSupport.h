/*
 * Collects the callbacks of a TCustomWinHTTP into one recorder. Attach replaces each event handler
 * with one that appends the event's name to Events and stores its arguments. Order folds runs of
 * Progress, so tests compare sequences without counting chunks. WaitIdle pumps until the component
 * is neither busy nor executing and no worker thread remains.
 */
#pragma once
// Records the events of a TWinHTTP in order, with their arguments, for the transfer tests.

#include "HttpTestSupport.h"
#include "WinHTTP.h"

#include <string>
#include <vector>

struct TEventRecorder
{
    std::vector<std::string> Events;
    std::vector<THttpProgress> Progress;
    std::string Body; // the stream handed to OnDone/OnHTTPError/OnConnLost
    bool BodyStreamGiven = false;
    std::string ContentType;
    int64_t FileSize = -1;
    int64_t BytesRead = -1;
    int32_t ErrorCode = 0;
    std::vector<std::string> Redirects;
    bool RedirectedOnWorker = false;

    // Attach overwrites the handlers, so a test that wraps one must capture it after Attach, as
    // the tests do with inner.
    void Attach(TCustomWinHTTP& http)
    {
        http.OnProgress = [this](TCustomWinHTTP*, const THttpProgress& progress, TStream*)
        {
            Events.push_back("Progress");
            Progress.push_back(progress);
        };
        http.OnDone =
            [this](TCustomWinHTTP*, const std::string& contentType, int64_t fileSize, TStream* stream)
        {
            Events.push_back("Done");
            ContentType = contentType;
            FileSize = fileSize;
            Keep(stream);
        };
        http.OnConnLost = [this](TCustomWinHTTP*, const std::string& contentType, int64_t fileSize,
                                 int64_t bytesRead, TStream* stream)
        {
            Events.push_back("ConnLost");
            ContentType = contentType;
            FileSize = fileSize;
            BytesRead = bytesRead;
            Keep(stream);
        };
        http.OnHTTPError = [this](TCustomWinHTTP*, int32_t errorCode, TStream* stream)
        {
            Events.push_back("HTTPError");
            ErrorCode = errorCode;
            Keep(stream);
        };
        http.OnHostUnreachable = [this](TCustomWinHTTP*) { Events.push_back("HostUnreachable"); };
        http.OnAnyError = [this](TCustomWinHTTP*) { Events.push_back("AnyError"); };
        http.OnAborted = [this](TCustomWinHTTP*) { Events.push_back("Aborted"); };
        http.OnOutputFileError = [this](TCustomWinHTTP*) { Events.push_back("OutputFileError"); };
        http.OnDoneInterrupted = [this](TCustomWinHTTP*) { Events.push_back("DoneInterrupted"); };
        http.OnRedirected = [this](TCustomWinHTTP*, const std::string& newUrl)
        {
            // Worker thread: the test reads these only after the transfer ended.
            Redirects.push_back(newUrl);
            RedirectedOnWorker = !MainThread().IsMainThread();
        };
    }

    // Progress events collapsed: "Progress*" stands for one or more.
    std::vector<std::string> Order() const
    {
        // Only a Progress right after another is folded; Progress, Progress, Done, Progress
        // becomes Progress*, Done, Progress*.
        std::vector<std::string> order;
        for (const std::string& event : Events)
            if (event != "Progress" || order.empty() || order.back() != "Progress*")
                order.push_back(event == "Progress" ? "Progress*" : event);
        return order;
    }

private:
    // Reads until Read returns zero or less. A null stream leaves Body empty and BodyStreamGiven
    // false.
    void Keep(TStream* stream)
    {
        BodyStreamGiven = stream != nullptr;
        Body.clear();
        if (!stream)
            return;
        char buffer[65536];
        int64_t n;
        while ((n = stream->Read(buffer, sizeof buffer)) > 0)
            Body.append(buffer, static_cast<size_t>(n));
    }
};

// The transfer has ended and its worker thread has returned: no event can follow.
inline bool WaitIdle(TCustomWinHTTP& http)
{
    return PumpUntil([&] { return !http.Busy() && !http.Executing(); }) && AllWorkersEnded();
}
