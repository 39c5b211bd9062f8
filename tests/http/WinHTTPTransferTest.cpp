// Transfers against a loopback server: answers, failures and the order of their events.
#include "LoopbackServer.h"
#include "WinHTTPTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
using Events = std::vector<std::string>;

// Repeats a to z, so any offset's byte is known; Pattern(28) is the alphabet followed by ab.
std::string Pattern(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

// Reads the whole file in binary mode; a missing file gives an empty string.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempFolder
{
public:
    TempFolder()
    {
        char name[] = "/tmp/vx_http_XXXXXX";
        // mkdtemp replaces the X's with a unique suffix and creates the folder.
        m_path = ::mkdtemp(name);
    }
    ~TempFolder()
    {
        // Owner permissions are added to the folder before removal, and errors go into ignored so
        // the destructor cannot throw.
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};
} // namespace

TEST(WinHTTPTransfer, GetIntoMemorySendsTheRequestLinesAndReportsProgressThenDone)
{
    const std::string body = Pattern(300000);
    TLoopbackServer server(
        [&](const TLoopbackRequest&, TLoopbackConnection& connection)
        { connection.Send(TLoopbackServer::Response(200, body, {"Content-Type: video/mp4"})); });
    TWinHTTP http;
    TEventRecorder recorder;
    recorder.Attach(http);
    bool busyInDone = false;
    bool readInDone = true;
    // The recorder's OnDone runs first. From inside the event the test then checks whether the
    // component is busy and whether a new Read is accepted.
    http.OnDone = [&, inner = http.OnDone](TCustomWinHTTP* sender, const std::string& type, int64_t size,
                                           TStream* stream)
    {
        inner(sender, type, size, stream);
        busyInDone = http.Busy();
        readInDone = http.Read();
    };
    // The space in the query must arrive percent-encoded in the request target, as checked below.
    http.URL = server.Url("/video?id=1 2");
    http.Agent = "[Larkspan]";
    http.AcceptTypes = "*/*";
    // The second entry holds two header lines joined by CRLF, and each must arrive as a header of
    // its own.
    http.AddHeaders = {"X-One: 1", "X-Two: 2\r\nX-Three: 3"};
    // A start of 100 with no end gives "bytes=100-".
    http.Range.StartRange = 100;
    http.Referer = "http://ref/";
    int beforeSend = 0;
    bool beforeSendOnWorker = false;
    http.OnBeforeSendRequest = [&](TCustomWinHTTP*, void* request)
    {
        ++beforeSend; // worker thread; read after the transfer ended
        beforeSendOnWorker = request && !MainThread().IsMainThread();
    };

    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(WaitIdle(http));
    EXPECT_EQ(beforeSend, 1);
    EXPECT_TRUE(beforeSendOnWorker);

    EXPECT_EQ(recorder.Order(), (Events{"Progress*", "Done"}));
    EXPECT_EQ(recorder.Body, body);
    EXPECT_EQ(recorder.FileSize, 300000);
    EXPECT_EQ(recorder.ContentType, "video/mp4");
    EXPECT_TRUE(busyInDone);  // a memory transfer is still busy inside OnDone...
    EXPECT_FALSE(readInDone); // ...so it cannot start the next one there
    const THttpProgress& last = recorder.Progress.back();
    EXPECT_EQ(last.DataSize, 300000);
    EXPECT_EQ(last.BytesRead, 300000);
    EXPECT_EQ(last.PercentsDone, 100);
    EXPECT_EQ(last.EstimatedTimeLeft, 0);
    EXPECT_EQ(last.ContentType, "video/mp4");

    const std::vector<TLoopbackRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const TLoopbackRequest& request = requests[0];
    EXPECT_EQ(request.Method, "GET");
    EXPECT_EQ(request.Target, "/video?id=1%202");
    // Searched in the raw head because the exact uppercase name RANGE is expected, which the
    // case-insensitive Header cannot show.
    EXPECT_NE(request.Head.find("\r\nRANGE: bytes=100-\r\n"), std::string::npos) << request.Head;
    EXPECT_EQ(request.Header("User-Agent"), "[Larkspan]");
    EXPECT_EQ(request.Header("Accept"), "*/*");
    EXPECT_EQ(request.Header("Referer"), "http://ref/");
    EXPECT_EQ(request.Header("X-One"), "1");
    EXPECT_EQ(request.Header("X-Two"), "2");
    EXPECT_EQ(request.Header("X-Three"), "3");
}

TEST(WinHTTPTransfer, RequestMethodAndRange)
{
    TLoopbackServer server(
        [](const TLoopbackRequest& request, TLoopbackConnection& connection)
        { connection.Send(TLoopbackServer::Response(200, request.Method + ":" + request.Body)); });
    struct Case
    {
        TWinHTTPRequestMethod method;
        std::string postData;
        TWinHTTPRange range;
        std::string answer;
        std::string rangeLine;
    };
    // rmAutoDetect posts when there is POSTData and gets otherwise. rmGET drops the data, and
    // rmPOST posts even an empty body. A default range adds no Range header.
    const std::vector<Case> cases{
        {TWinHTTPRequestMethod::rmAutoDetect, "a=1&b=2", {}, "POST:a=1&b=2", ""},
        {TWinHTTPRequestMethod::rmAutoDetect, "", {5, 9}, "GET:", "bytes=5-9"},
        {TWinHTTPRequestMethod::rmGET, "ignored", {0, 9}, "GET:", "bytes=0-9"},
        {TWinHTTPRequestMethod::rmPOST, "", {}, "POST:", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        TWinHTTP http;
        TEventRecorder recorder;
        recorder.Attach(http);
        http.URL = server.Url("/form");
        http.RequestMethod = c.method;
        http.POSTData = c.postData;
        http.Range = c.range;
        ASSERT_TRUE(http.Read(true)); // waits for the end, events included
        EXPECT_EQ(recorder.Order(), (Events{"Progress*", "Done"}));
        EXPECT_EQ(recorder.Body, c.answer);
        // The answer echoes method and body. The last recorded request shows the Range line and,
        // for a POST, the form content type.
        const TLoopbackRequest request = server.Requests().back();
        EXPECT_EQ(request.Header("RANGE"), c.rangeLine);
        if (request.Method == "POST")
        {
            EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
        }
        ASSERT_TRUE(WaitIdle(http));
    }
}

TEST(WinHTTPTransfer, FailuresReportTheirEventsAndNeverDone)
{
    const std::string errorPage = "<html>not here</html>";
    // A 2 MiB header line, for which the expected outcome is HostUnreachable rather than a body.
    const std::string hugeHeader = "X-Big: " + std::string(2 * 1024 * 1024, 'x');
    TLoopbackServer server(
        [&](const TLoopbackRequest& request, TLoopbackConnection& connection)
        {
            if (request.Target == "/missing")
                connection.Send(TLoopbackServer::Response(404, errorPage, {"Content-Type: text/html"}));
            else if (request.Target == "/short")
                connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + Pattern(600));
            else if (request.Target == "/huge-header")
                connection.Send("HTTP/1.1 200 OK\r\n" + hugeHeader + "\r\nContent-Length: 2\r\n\r\nok");
            else if (request.Target == "/garbage")
                connection.Send("this is not http at all\r\n\r\n");
        });
    struct Case
    {
        std::string url;
        Events order;
        int32_t errorCode;
    };
    // Only the 404 gives HTTPError and only the short body gives ConnLost. Bad heads, a refused
    // port, an empty URL, a port above 65535 and an unsupported scheme give HostUnreachable with
    // no Progress.
    const std::vector<Case> cases{
        {server.Url("/missing"), {"Progress*", "HTTPError", "AnyError"}, 404},
        {server.Url("/short"), {"Progress*", "ConnLost", "AnyError"}, 0},
        {server.Url("/huge-header"), {"HostUnreachable", "AnyError"}, 0},
        {server.Url("/garbage"), {"HostUnreachable", "AnyError"}, 0},
        {"http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/",
         {"HostUnreachable", "AnyError"},
         0},
        {"", {"HostUnreachable", "AnyError"}, 0},
        {"http://h:99999/", {"HostUnreachable", "AnyError"}, 0},
        {"ftp://127.0.0.1/", {"HostUnreachable", "AnyError"}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        TWinHTTP http;
        TEventRecorder recorder;
        recorder.Attach(http);
        http.URL = c.url;
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(WaitIdle(http));
        EXPECT_EQ(recorder.Order(), c.order);
        if (c.errorCode)
        {
            EXPECT_EQ(recorder.ErrorCode, c.errorCode);
            // HTTPError passes the error page as its stream, so Body holds it.
            EXPECT_EQ(recorder.Body, errorPage);
        }
        if (c.order.size() > 1 && c.order[1] == "ConnLost")
        {
            EXPECT_EQ(recorder.FileSize, 1000);
            EXPECT_EQ(recorder.BytesRead, 600);
            EXPECT_EQ(recorder.Body, Pattern(600));
        }
        if (c.order[0] == "HostUnreachable")
        {
            // Each HostUnreachable case must leave a description in LastErrorText.
            EXPECT_FALSE(http.LastErrorText().empty());
        }
    }
}

TEST(WinHTTPTransfer, BodyWithoutLengthIsAcceptedWithZeroPercent)
{
    const std::string body = Pattern(70000);
    TLoopbackServer server([&](const TLoopbackRequest&, TLoopbackConnection& connection)
                           { connection.Send(TLoopbackServer::Response(200, body, {}, false)); });
    TWinHTTP http;
    TEventRecorder recorder;
    recorder.Attach(http);
    http.URL = server.Url("/");
    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(WaitIdle(http));
    EXPECT_EQ(recorder.Order(), (Events{"Progress*", "Done"}));
    EXPECT_EQ(recorder.Body, body);
    for (const THttpProgress& progress : recorder.Progress)
    {
        EXPECT_EQ(progress.DataSize, 0);
        EXPECT_EQ(progress.PercentsDone, 0);
        // With no length, the time left is 0 minus the elapsed seconds, as in ComputeProgress with
        // a total of 0.
        EXPECT_EQ(progress.EstimatedTimeLeft, -progress.ElapsedTime);
    }
    EXPECT_EQ(recorder.Progress.back().BytesRead, 70000);
}

TEST(WinHTTPTransfer, StalledServerIsEndedByTheReceiveTimeout)
{
    TLoopbackServer server(
        [](const TLoopbackRequest& request, TLoopbackConnection& connection)
        {
            if (request.Target == "/stall-body")
                connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + Pattern(100));
            connection.Stall();
        });
    // A stall after part of the body ends as ConnLost, and a stall before any header ends as
    // HostUnreachable. The 200 ms receive timeout keeps both runs short.
    for (const auto& [path, order] :
         std::vector<std::pair<std::string, Events>>{{"/stall-body", {"Progress*", "ConnLost", "AnyError"}},
                                                     {"/stall-headers", {"HostUnreachable", "AnyError"}}})
    {
        SCOPED_TRACE(path);
        TWinHTTP http;
        TEventRecorder recorder;
        recorder.Attach(http);
        http.URL = server.Url(path);
        http.Timeouts.ReceiveTimeout = 200;
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(WaitIdle(http));
        EXPECT_EQ(recorder.Order(), order);
    }
}

TEST(WinHTTPTransfer, RedirectsAreFollowedReportedAndLoopsEnd)
{
    TLoopbackServer server(
        [](const TLoopbackRequest& request, TLoopbackConnection& connection)
        {
            if (request.Target == "/old")
                connection.Send(
                    TLoopbackServer::Response(302, "moved", {"Location: /new?x=1", "Set-Cookie: seen=1"}));
            else if (request.Target == "/new?x=1")
                connection.Send(
                    TLoopbackServer::Response(200, "arrived:" + request.Method + request.Header("Cookie")));
            else if (request.Target == "/loop")
                connection.Send(
                    TLoopbackServer::Response(301, "", {"Location: " + request.BaseUrl + "/loop"}));
            else if (request.Target == "/post")
                connection.Send(TLoopbackServer::Response(303, "", {"Location: /new?x=1"}));
        });
    {
        TWinHTTP http;
        TEventRecorder recorder;
        recorder.Attach(http);
        http.URL = server.Url("/old");
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(WaitIdle(http));
        EXPECT_EQ(recorder.Order(), (Events{"Progress*", "Done"}));
        EXPECT_EQ(recorder.Body, "arrived:GETseen=1"); // the cookie set on the way is sent on
        EXPECT_EQ(recorder.Redirects, (std::vector<std::string>{server.Url("/new?x=1")}));
        EXPECT_TRUE(recorder.RedirectedOnWorker);
    }
    {
        // A POST answered with 303 continues as GET.
        TWinHTTP http;
        TEventRecorder recorder;
        recorder.Attach(http);
        http.URL = server.Url("/post");
        http.POSTData = "a=1";
        ASSERT_TRUE(http.Read(true));
        // The 303 turns the POST into a GET without a body.
        EXPECT_EQ(recorder.Body, "arrived:GET");
        ASSERT_TRUE(WaitIdle(http));
    }
    {
        TWinHTTP http;
        TEventRecorder recorder;
        recorder.Attach(http);
        http.URL = server.Url("/loop");
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(WaitIdle(http));
        EXPECT_EQ(recorder.Order(), (Events{"HostUnreachable", "AnyError"}));
        // The loop stops after 10 followed redirects and is reported as HostUnreachable.
        EXPECT_EQ(recorder.Redirects.size(), 10u);
        EXPECT_EQ(server.Requests().size(),
                  4u + 11u); // the two earlier cases, then the first request and 10 hops
    }
    {
        TWinHTTP http;
        TEventRecorder recorder;
        recorder.Attach(http);
        http.URL = server.Url("/old");
        // With automatic redirects off, the 302 arrives as an HTTP error with its body.
        http.InternetOptions.Include(TInternetOption::ioNoAutoRedirect);
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(WaitIdle(http));
        EXPECT_EQ(recorder.Order(), (Events{"Progress*", "HTTPError", "AnyError"}));
        EXPECT_EQ(recorder.ErrorCode, 302);
        EXPECT_EQ(recorder.Body, "moved");
        EXPECT_TRUE(recorder.Redirects.empty());
    }
}

TEST(WinHTTPTransfer, OutputFileGetsTheBodyAndFollowsTheDeletionRules)
{
    const std::string body = Pattern(200000);
    TLoopbackServer server(
        [&](const TLoopbackRequest& request, TLoopbackConnection& connection)
        {
            if (request.Target == "/ok")
                connection.Send(TLoopbackServer::Response(200, body));
            else if (request.Target == "/short")
                connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + Pattern(600));
            else
                connection.Send(TLoopbackServer::Response(404, "nope"));
        });
    TempFolder folder;
    {
        TWinHTTP http;
        TEventRecorder recorder;
        recorder.Attach(http);
        bool busyInDone = true;
        bool fileClosedInDone = false;
        http.OnDone = [&, inner = http.OnDone](TCustomWinHTTP* sender, const std::string& type, int64_t size,
                                               TStream* stream)
        {
            inner(sender, type, size, stream);
            busyInDone = http.Busy();
            // Reading the file from inside OnDone shows that it is complete and flushed by then.
            fileClosedInDone = ReadFile(folder.File("out.bin")) == body;
        };
        http.URL = server.Url("/ok");
        http.OutputFileName = folder.File("out.bin");
        // The attribute is applied once the file is complete, and the stat check below finds no
        // write bit.
        http.OutputFileAttributes.Complete = {TWinHTTPFileAttribute::atrReadOnly};
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(WaitIdle(http));
        EXPECT_EQ(recorder.Order(), (Events{"Progress*", "Done"}));
        // A file transfer passes no stream to OnDone, so Body stays empty.
        EXPECT_FALSE(recorder.BodyStreamGiven);
        EXPECT_EQ(recorder.FileSize, 200000);
        EXPECT_FALSE(busyInDone); // a file transfer is idle in OnDone
        EXPECT_TRUE(fileClosedInDone);
        struct stat info
        {
        };
        ASSERT_EQ(::stat(folder.File("out.bin").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0222, 0u); // read-only once complete
    }
    {
        // A lost connection keeps the partial file; an error answer never creates one.
        TWinHTTP http;
        TEventRecorder recorder;
        recorder.Attach(http);
        http.URL = server.Url("/short");
        http.OutputFileName = folder.File("partial.bin");
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(WaitIdle(http));
        EXPECT_EQ(recorder.Order(), (Events{"Progress*", "ConnLost", "AnyError"}));
        // The partial file holds exactly the 600 bytes that arrived.
        EXPECT_EQ(ReadFile(folder.File("partial.bin")), Pattern(600));

        http.URL = server.Url("/missing");
        http.OutputFileName = folder.File("missing.bin");
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(WaitIdle(http));
        EXPECT_FALSE(std::filesystem::exists(folder.File("missing.bin")));
    }
    {
        // The file cannot be created: with a known length the body is not read at all.
        TWinHTTP http;
        TEventRecorder recorder;
        recorder.Attach(http);
        http.URL = server.Url("/ok");
        // The folder does not exist, so creating the file fails; no Progress occurs, and AnyError
        // comes before OutputFileError.
        http.OutputFileName = folder.File("no/such/folder/out.bin");
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(WaitIdle(http));
        EXPECT_EQ(recorder.Order(), (Events{"AnyError", "OutputFileError"}));
    }
}

TEST(WinHTTPTransfer, FileAddressesAreReadLocally)
{
    TempFolder folder;
    const std::string content = Pattern(10000);
    std::ofstream(folder.File("local file.txt"), std::ios::binary) << content;
    {
        TWinHTTP http;
        TEventRecorder recorder;
        recorder.Attach(http);
        // The %20 must be decoded to find the file whose name contains a space.
        http.URL = "file://" + folder.File("local%20file.txt");
        http.Range.StartRange = 5000; // does not apply to local files
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(WaitIdle(http));
        EXPECT_EQ(recorder.Order(), (Events{"Progress*", "Done"}));
        EXPECT_EQ(recorder.Body, content);
    }
    {
        TWinHTTP http;
        TEventRecorder recorder;
        recorder.Attach(http);
        http.URL = "file://" + folder.File("absent.txt");
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(WaitIdle(http));
        // A missing local file is reported like an HTTP 404.
        EXPECT_EQ(recorder.Order(), (Events{"HTTPError", "AnyError"}));
        EXPECT_EQ(recorder.ErrorCode, 404);
    }
}

TEST(WinHTTPTransfer, ProgressFiguresRoundHalvesToEven)
{
    using std::chrono::milliseconds;
    // 1 of 8 bytes read in 5999 ms: 12.5 percent rounds to even 12, and the elapsed time truncates
    // to 5 s. The total estimate is 5*8/1 = 40 s, leaving 35, and the rate is 1 byte over 5 s in
    // kilobytes per second.
    THttpProgress p = ComputeProgress("t", 8, 1, milliseconds(5999));
    EXPECT_EQ(p.PercentsDone, 12); // 12.5
    EXPECT_EQ(p.ElapsedTime, 5);
    EXPECT_EQ(p.EstimatedTimeLeft, 40 - 5);
    EXPECT_FLOAT_EQ(p.TransferRate, 1.0f / 1024 / 5);

    // 3 of 8 bytes in 5 s: 37.5 rounds up to the even 38, and 5*8/3 = 13.33 rounds to 13.
    p = ComputeProgress("t", 8, 3, milliseconds(5000));
    EXPECT_EQ(p.PercentsDone, 38);          // 37.5
    EXPECT_EQ(p.EstimatedTimeLeft, 13 - 5); // 13.33
    // Total estimates of 12.5 and 17.5 go to the even neighbours 12 and 18.
    p = ComputeProgress("t", 10, 4, milliseconds(5000));
    EXPECT_EQ(p.EstimatedTimeLeft, 12 - 5); // 12.5
    p = ComputeProgress("t", 10, 4, milliseconds(7000));
    EXPECT_EQ(p.EstimatedTimeLeft, 18 - 7); // 17.5

    // With a total of 0 there is no percentage, and 3500 ms truncates to 3 s, giving a time left
    // of -3.
    p = ComputeProgress("t", 0, 5000, milliseconds(3500)); // no Content-Length
    EXPECT_EQ(p.PercentsDone, 0);
    EXPECT_EQ(p.EstimatedTimeLeft, -3);
    p = ComputeProgress("t", 0, 2048, milliseconds(999)); // first second: kilobytes read
    EXPECT_FLOAT_EQ(p.TransferRate, 2.0f);
}
