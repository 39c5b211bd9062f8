/*
 * Plays a video service over a loopback HTTP server: watch pages, get_video_info answers that list
 * each video's streams, and stream bodies addressed by id and itag. Handle routes each request by
 * path prefix to ServePage, ServeInfo or ServeStream, and answers 404 otherwise. A stream's body
 * is its Data or, when Data is empty, Size bytes of a repeating pattern sliced from one
 * precomputed run. ServeStream applies each stream's configured behaviour: user-agent checks,
 * range limits, expiry, dropped or stalled transfers, and pacing. Drop counts per target are kept
 * in m_drops under m_lock. AddVideo fills m_videos, which all handlers read.
 */
#include "VideoServiceDouble.h"

#include <cctype>
#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
// The pattern repeats every 251 bytes (a prime, so it never lines up with block sizes): a block
// of any offset is a copy out of one precomputed run, which keeps a 1 GiB stream cheap to serve.
constexpr int64_t PatternPeriod = 251;

// The run is one period longer than 1 MiB. A copy of up to 1 MiB can therefore start at any phase
// below 251 and stay inside the run. It is built once, on first use.
const std::string& PatternRun()
{
    static const std::string run = [] {
        std::string bytes(static_cast<size_t>(PatternPeriod + 1024 * 1024), '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i % PatternPeriod) * 7 + 3);
        return bytes;
    }();
    return run;
}

std::string Slice(const TServiceStream& stream, int64_t offset, int64_t length)
{
    // Stored data is cut directly. Pattern bytes are copied in chunks, each starting at offset %
    // 251 in the run. For example, offset 1000 starts at run index 247.
    if (!stream.Data.empty())
        return stream.Data.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
    std::string bytes;
    bytes.reserve(static_cast<size_t>(length));
    const std::string& run = PatternRun();
    // The chunk is exactly 1 MiB, the most that can be copied from any start below the period.
    const int64_t chunk = static_cast<int64_t>(run.size()) - PatternPeriod;
    while (length > 0)
    {
        const int64_t take = std::min(length, chunk);
        bytes.append(run, static_cast<size_t>(offset % PatternPeriod), static_cast<size_t>(take));
        offset += take;
        length -= take;
    }
    return bytes;
}

int64_t BodySize(const TServiceStream& stream)
{
    // With Data, its length is the body size; otherwise Size is the length of the generated body.
    return stream.Data.empty() ? stream.Size : static_cast<int64_t>(stream.Data.size());
}

struct TRange
{
    int64_t Start = 0;
    int64_t End = -1; // the last byte asked for; -1: to the end
    // Given is set only after the whole header parsed. A missing or malformed header leaves it
    // false, and ServeStream then treats the request as unranged.
    bool Given = false;
};

// "Range: bytes=N-" or "bytes=N-M".
TRange RequestedRange(const TLoopbackRequest& request)
{
    // The unit before '=' is not checked. stoll stops at '-', so "bytes=100-199" gives 100 to 199,
    // and "bytes=100-" leaves End at -1. A parse error throws and is swallowed.
    const std::string range = request.Header("Range");
    const size_t equals = range.find('=');
    TRange result;
    if (equals == std::string::npos)
        return result;
    try
    {
        const std::string bounds = range.substr(equals + 1);
        result.Start = std::stoll(bounds);
        const size_t dash = bounds.find('-');
        if (dash != std::string::npos && dash + 1 < bounds.size())
            result.End = std::stoll(bounds.substr(dash + 1));
        result.Given = true;
    }
    catch (...)
    {
    }
    return result;
}

std::string QueryValue(const std::string& target, const std::string& name)
{
    // Matches the first occurrence of "name=" anywhere in the target and takes the text up to the
    // next '&' or the end. For example, "/watch?v=abc&t=1" with "v" gives "abc".
    const size_t at = target.find(name + "=");
    if (at == std::string::npos)
        return {};
    const size_t start = at + name.size() + 1;
    return target.substr(start, target.find('&', start) - start);
}
} // namespace

TServiceStream PatternStream(int itag, int64_t size)
{
    // No Data is set, so the body is the generated pattern of size bytes.
    TServiceStream stream;
    stream.Itag = itag;
    stream.Size = size;
    return stream;
}

TServiceVideo ServiceVideo(const std::string& id, const std::string& title, std::vector<TServiceStream> streams)
{
    TServiceVideo video;
    video.Id = id;
    video.Title = title;
    video.Streams = std::move(streams);
    return video;
}

// Every request the loopback server receives is passed to Handle of this object.
TVideoServiceDouble::TVideoServiceDouble()
    : m_server([this](const TLoopbackRequest& request, TLoopbackConnection& connection) { Handle(request, connection); })
{
}

void TVideoServiceDouble::AddVideo(TServiceVideo video)
{
    // The id is copied before the video is moved into the map. An existing id is replaced.
    const std::string id = video.Id;
    m_videos[id] = std::move(video);
}

std::string TVideoServiceDouble::Host() const
{
    // Always the IPv4 loopback address, with the port the server listens on.
    return "127.0.0.1:" + std::to_string(m_server.Port());
}

std::string TVideoServiceDouble::WatchLink(const std::string& id) const
{
    return "http://" + Host() + "/watch?v=" + id;
}

std::string TVideoServiceDouble::StreamUrl(const std::string& id, int itag) const
{
    // Builds the /stream/ID/ITAG path that Handle parses back.
    return "http://" + Host() + "/stream/" + id + "/" + std::to_string(itag);
}

int TVideoServiceDouble::RequestCount(const std::string& pathPrefix) const
{
    int count = 0;
    for (const TLoopbackRequest& request : m_server.Requests())
        count += request.Target.rfind(pathPrefix, 0) == 0;
    return count;
}

std::string TVideoServiceDouble::Body(const TServiceStream& stream)
{
    // Generates the whole body, so a test can compare it with what was downloaded.
    return Slice(stream, 0, BodySize(stream));
}

std::string TVideoServiceDouble::Encode(const std::string& text)
{
    // Keeps only letters, digits and "-._~", and writes other bytes as uppercase hex escapes: ':'
    // becomes "%3A" and a space "%20". The unsigned cast keeps isalnum's argument non-negative.
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~')
            encoded += c;
        else
            encoded += {'%', Hex[byte >> 4], Hex[byte & 0x0F]};
    }
    return encoded;
}

const TServiceVideo* TVideoServiceDouble::FindVideo(const std::string& id) const
{
    const auto found = m_videos.find(id);
    // A null result means the id is unknown, and Handle then falls through to 404.
    return found == m_videos.end() ? nullptr : &found->second;
}

void TVideoServiceDouble::Handle(const TLoopbackRequest& request, TLoopbackConnection& connection)
{
    const std::string& target = request.Target;
    if (target.rfind("/watch?", 0) == 0)
    {
        if (const TServiceVideo* video = FindVideo(QueryValue(target, "v")))
            return ServePage(*video, connection);
    }
    else if (target.rfind("/get_video_info?", 0) == 0)
    {
        if (const TServiceVideo* video = FindVideo(QueryValue(target, "video_id")))
            return ServeInfo(*video, connection);
    }
    else if (target.rfind("/stream/", 0) == 0)
    {
        // Strips the 8-character "/stream/" prefix and any query string. "/stream/abc/18?fresh=1"
        // becomes "abc/18", so a query never changes which stream is chosen.
        const std::string rest = target.substr(8, target.find('?') == std::string::npos ? std::string::npos
                                                                                        : target.find('?') - 8);
        const size_t slash = rest.find('/');
        // Looks up m_videos directly rather than through FindVideo because ServeStream takes a
        // mutable stream. The itag is compared as decimal text.
        auto video = m_videos.find(rest.substr(0, slash));
        if (video != m_videos.end() && slash != std::string::npos)
            for (TServiceStream& stream : video->second.Streams)
                if (std::to_string(stream.Itag) == rest.substr(slash + 1))
                    return ServeStream(stream, request, connection);
    }
    // Any unmatched path, unknown id or unknown itag ends here.
    connection.Send(TLoopbackServer::Response(404, "not found"));
}

void TVideoServiceDouble::ServePage(const TServiceVideo& video, TLoopbackConnection& connection) const
{
    std::string page = "<html><head>\n";
    // With an empty title, the page has no title meta tag.
    if (!video.Title.empty())
        page += "<meta name=\"title\" content=\"" + video.Title + "\">\n";
    page += "<title>" + video.Title + " - video service</title></head><body>\n<script>var config = {";
    // With WithVideoId off, the page holds no "video_id=" for a client to find.
    if (video.WithVideoId)
        page += "\"args\": \"fmt=18&video_id=" + video.Id + "&t=vjVQa1PpcFN\"";
    page += "};</script></body></html>\n";
    connection.Send(TLoopbackServer::Response(video.PageStatus, page, {"Content-Type: text/html"}));
}

void TVideoServiceDouble::ServeInfo(const TServiceVideo& video, TLoopbackConnection& connection) const
{
    // A non-empty InfoAnswer is sent as it stands. Otherwise each stream becomes "url=<encoded
    // URL>&itag=N", entries are joined by commas, and the map is encoded once more. The stream
    // URLs are therefore encoded twice in the answer.
    std::string answer = video.InfoAnswer;
    if (answer.empty())
    {
        std::string map;
        for (const TServiceStream& stream : video.Streams)
        {
            map += map.empty() ? "" : ",";
            map += "url=" + Encode(StreamUrl(video.Id, stream.Itag)) + "&itag=" + std::to_string(stream.Itag);
        }
        answer = "status=ok&url_encoded_fmt_stream_map=" + Encode(map) + "&title=" + Encode(video.Title);
    }
    connection.Send(TLoopbackServer::Response(200, answer, {"Content-Type: application/x-www-form-urlencoded"}));
}

void TVideoServiceDouble::ServeStream(TServiceStream& stream, const TLoopbackRequest& request,
                                      TLoopbackConnection& connection)
{
    using TBehaviour = TServiceStream::TBehaviour;
    // Refusals come before any body bytes, in this order: user agent (403), NotFound (404), then
    // expiry or range limit (403).
    if (!stream.RequiredUserAgent.empty() && request.Header("User-Agent") != stream.RequiredUserAgent)
    {
        connection.Send(TLoopbackServer::Response(403, "forbidden"));
        return;
    }
    if (stream.Behaviour == TBehaviour::NotFound)
    {
        connection.Send(TLoopbackServer::Response(404, "no such stream"));
        return;
    }
    const int64_t size = BodySize(stream);
    // Without RangeSupport the Range header is ignored, and the whole body is sent with 200.
    const TRange range = stream.RangeSupport ? RequestedRange(request) : TRange{};
    // For example, with ExpireAfterBytes 1000, a range starting at byte 1000 gets 403 unless the
    // target contains "fresh=1".
    const bool expired = stream.ExpireAfterBytes > 0 && range.Start >= stream.ExpireAfterBytes &&
                         request.Target.find("fresh=1") == std::string::npos;
    // With MaxRangeLength 1000, "bytes=0-999" passes. "bytes=0-1000", "bytes=0-" and a request
    // without Range get 403.
    const bool unthrottled = stream.MaxRangeLength > 0 &&
                             (!range.Given || range.End < 0 || range.End - range.Start + 1 > stream.MaxRangeLength);
    if (expired || unthrottled)
    {
        connection.Send(TLoopbackServer::Response(403, "forbidden"));
        return;
    }
    // For example, with size 500, "bytes=100-999" gives 206, "bytes 100-499/500" and
    // Content-Length 400. A start past the end gives length 0.
    const int64_t start = std::min(range.Start, size);
    const int64_t last = range.End >= 0 ? std::min(range.End, size - 1) : size - 1;
    // A range that covers the whole body is answered with 200 and no Content-Range.
    const bool partial = range.Given && (start > 0 || last < size - 1);
    std::string head = partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    head += "Content-Type: video/mp4\r\nContent-Length: " + std::to_string(last + 1 - start) + "\r\n";
    if (partial)
        head += "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(last) + "/" +
                std::to_string(size) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!connection.Send(head))
        return;

    int64_t end = last + 1;
    bool stall = false;
    {
        const std::lock_guard guard(m_lock);
        // Counted per full target. The first DropTimes requests for one target are cut after
        // DropAfter bytes, though Content-Length announced the full range. Later requests get
        // everything.
        int& drops = m_drops[request.Target];
        if (stream.Behaviour == TBehaviour::Drop && drops < stream.DropTimes)
        {
            ++drops;
            end = std::min(end, start + stream.DropAfter);
        }
    }
    if (stream.Behaviour == TBehaviour::Stall)
    {
        // A stall applies on every request, not for a count. It sends StallAfter bytes and then
        // calls Stall.
        end = std::min(end, start + stream.StallAfter);
        stall = true;
    }
    // Small blocks for a slow stream, so it paces evenly and notices a closed connection soon.
    const int64_t Block = stream.BytesPerSecond > 0 ? std::clamp<int64_t>(stream.BytesPerSecond / 10, 1024, 256 * 1024)
                                                    : 256 * 1024;
    // Sleeps until the bytes sent so far are due, measured from the start, so timing errors do not
    // add up. At 100000 bytes per second the blocks are 10000 bytes, and 50000 bytes are due 500
    // ms after began.
    const auto began = std::chrono::steady_clock::now();
    for (int64_t offset = start; offset < end;)
    {
        const int64_t length = std::min(Block, end - offset);
        if (!connection.Send(Slice(stream, offset, length)))
            return;
        offset += length;
        if (stream.BytesPerSecond > 0)
            std::this_thread::sleep_until(began + std::chrono::milliseconds((offset - start) * 1000 / stream.BytesPerSecond));
    }
    if (stall)
        connection.Stall();
}
