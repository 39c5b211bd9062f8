#pragma once
// The narrow interface between the download run and whatever turns a video link into its title
// and stream addresses. The service changes its pages often; each way of asking it is one
// implementation of this interface.
//
// Threads: main thread only. Every event runs on the main thread, from the resolver's own
// transfer events or posted calls.

#include "WinHTTPTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct TResolvedStream
{
    std::string URL;
    std::vector<std::string> Headers; // request header lines "Name: value" the stream needs
    std::string UserAgent;            // the agent the stream must be asked with; empty: the program's
    int64_t FileSize = 0;             // bytes; 0 when unknown
    int64_t ChunkSize = 0;            // fetch in Range requests of this size; 0: in one request
    std::string Extension;            // "mp4", "m4a"... as the resolver reports it; may be empty
    bool HasVideo = true;
    bool HasAudio = true;
    int Width = 0;
    int Height = 0;
};

struct TResolvedVideo
{
    std::string Title; // entities decoded; may be empty
    std::string Identifier;
    std::map<int, TResolvedStream> Streams; // by itag
};

class TLinkResolver
{
public:
    struct TEvents
    {
        // While the first answer arrives (the page, or the resolver's own request).
        std::function<void(const THttpProgress& progress)> Progress;
        // The video's title is known; `requestAddress` is the address asked next, if any.
        std::function<void(const std::string& title, const std::string& requestAddress)> Identified;
        std::function<void(const TResolvedVideo& video)> Resolved;
        std::function<void(const std::string& reason)> Failed;
        std::function<void()> Aborted;
    };

    virtual ~TLinkResolver() = default;

    // Starts resolving one link; exactly one of Resolved, Failed or Aborted follows.
    virtual void Resolve(const std::string& link) = 0;
    // Stops a resolution under way, which then reports Aborted; does nothing when idle.
    virtual void Abort() = 0;
    // Stops at once and reports nothing more (the window is closing).
    virtual void Close() = 0;
    virtual bool Busy() const = 0;
    // For the log: which resolver answers.
    virtual std::string Name() const = 0;

    TEvents Events;
};
