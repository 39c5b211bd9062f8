#pragma once
// A double of the video service on 127.0.0.1, answering as the service documented it: watch
// pages "/watch?v=ID" with the title meta tag and "video_id=ID&", information answers
// "/get_video_info?video_id=ID&" with the stream map, and the streams "/stream/ID/ITAG", whose
// behaviour each test chooses (served, 404, dropped part-way with or without Range support,
// stalled, or slow enough to cancel).
//
// Threads: configure before the first request; the server answers on its own threads.

#include "LoopbackServer.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct TServiceStream
{
    enum class TBehaviour
    {
        Serve,    // the whole body, or the asked range as 206
        NotFound, // 404
        Drop,     // the first DropTimes requests end after DropAfter bytes of their answer
        Stall,    // headers and StallAfter bytes, then silence
    };
    int Itag = 18;
    // The body: Data when given, else Size bytes of a fixed pattern (big bodies cost no memory).
    std::string Data;
    int64_t Size = 0;
    TBehaviour Behaviour = TBehaviour::Serve;
    int64_t DropAfter = 0;
    int DropTimes = 1;
    bool RangeSupport = true;   // false: a Range request gets the whole body with 200
    int64_t StallAfter = 0;
    int64_t BytesPerSecond = 0; // 0: as fast as the socket takes it
    std::string RequiredUserAgent; // when set, other agents get 403
    int64_t MaxRangeLength = 0;    // when set, only Range requests of at most this many bytes are served
    // When set, a request from this offset on gets 403 unless its address carries "fresh=1" (an
    // address that expired part-way, and the one a second resolution gives).
    int64_t ExpireAfterBytes = 0;
};

struct TServiceVideo
{
    std::string Id = "abcdefghijk";
    // Put into the title meta tag as given (entities stay); empty: the page has no title tag.
    std::string Title = "Clip";
    bool WithVideoId = true; // false: the page lacks "video_id="
    int PageStatus = 200;
    // When not empty, the information answer as given instead of one built from Streams.
    std::string InfoAnswer;
    std::vector<TServiceStream> Streams;
};

// A stream of `size` pattern bytes, and a video offering the given streams.
TServiceStream PatternStream(int itag, int64_t size = 40000);
TServiceVideo ServiceVideo(const std::string& id, const std::string& title, std::vector<TServiceStream> streams);

class TVideoServiceDouble
{
public:
    TVideoServiceDouble();

    void AddVideo(TServiceVideo video);
    // "127.0.0.1:PORT": the host to give the program as the service's host.
    std::string Host() const;
    std::string WatchLink(const std::string& id) const;
    std::string StreamUrl(const std::string& id, int itag) const;

    // Requests of one path prefix so far (for example "/stream/abcdefghijk/18").
    int RequestCount(const std::string& pathPrefix) const;
    std::vector<TLoopbackRequest> Requests() const { return m_server.Requests(); }
    // The bytes a stream serves, for comparing with the saved file.
    static std::string Body(const TServiceStream& stream);
    // Percent-encodes every byte but letters, digits and "-._~", as the service encodes a
    // value inside its answers.
    static std::string Encode(const std::string& text);

private:
    void Handle(const TLoopbackRequest& request, TLoopbackConnection& connection);
    void ServePage(const TServiceVideo& video, TLoopbackConnection& connection) const;
    void ServeInfo(const TServiceVideo& video, TLoopbackConnection& connection) const;
    void ServeStream(TServiceStream& stream, const TLoopbackRequest& request, TLoopbackConnection& connection);
    const TServiceVideo* FindVideo(const std::string& id) const;

    mutable std::mutex m_lock; // guards the drop counters
    std::map<std::string, TServiceVideo> m_videos;
    std::map<std::string, int> m_drops; // "ID/ITAG" -> answers dropped so far
    TLoopbackServer m_server;
};
