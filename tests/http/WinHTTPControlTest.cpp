// Controlling a transfer: abort, busy, destruction, header inspection, authentication and
// errors of handlers.
#include "LoopbackServer.h"
#include "WinHTTPTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace
{
using Events = std::vector<std::string>;

// Sends the head and a first part of a long body, then holds the connection open.
void HalfBodyThenStall(const TLoopbackRequest&, TLoopbackConnection& connection)
{
    // The promised ten million bytes against 64 KiB sent leaves the client waiting for more body
    // after its first progress event, which gives the tests a moment to abort in.
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n" + std::string(65536, 'x'));
    connection.Stall();
}

// The process id keeps test runs running in parallel from sharing one output file.
std::string TempFileName(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("vx_http_" + std::to_string(::getpid()) + "_" + name))
        .string();
}
} // namespace

TEST(WinHTTPControl, AbortDuringTheBodyRaisesAbortedOnceAndNothingElse)
{
    // Every combination of deleteFile and force is tried against a server that stalls in the
    // middle of the body.
    TLoopbackServer server(&HalfBodyThenStall);
    struct Case
    {
        bool deleteFile;
        bool force;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}})
    {
        SCOPED_TRACE(std::string(c.deleteFile ? "delete " : "keep ") + (c.force ? "forced" : "cooperative"));
        const std::string output = TempFileName("abort.bin");
        TWinHTTP http;
        TEventRecorder recorder;
        recorder.Attach(http);
        bool abortedInsideAbort = false;
        // The recorder's handler is captured as inner and called first, so the Progress event is
        // logged before the abort is issued from inside it.
        http.OnProgress = [&, inner = http.OnProgress](TCustomWinHTTP* sender, const THttpProgress& progress,
                                                       TStream* stream)
        {
            inner(sender, progress, stream);
            if (recorder.Progress.size() == 1)
            {
                http.Abort(c.deleteFile, c.force);
                // Checked right after Abort returns. Only a forced abort has delivered Aborted by
                // then; a cooperative one reports later, which WaitIdle and ProcessPending wait
                // for.
                abortedInsideAbort = !recorder.Events.empty() && recorder.Events.back() == "Aborted";
            }
        };
        http.URL = server.Url("/");
        http.OutputFileName = output;
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(WaitIdle(http));
        // Runs what is still pending on the main thread, so late events are counted before the
        // sequence is compared.
        MainThread().ProcessPending();
        EXPECT_EQ(recorder.Events, (Events{"Progress", "Aborted"}));
        EXPECT_EQ(abortedInsideAbort, c.force); // a forced abort reports before it returns
        EXPECT_FALSE(http.Busy());
        // The partial file is kept or removed according to deleteFile alone, whether or not the
        // abort is forced.
        EXPECT_EQ(std::filesystem::exists(output), !c.deleteFile);
        std::filesystem::remove(output);
    }
}

TEST(WinHTTPControl, AbortFromOutsideAndRestart)
{
    TLoopbackServer server(
        [](const TLoopbackRequest& request, TLoopbackConnection& connection)
        {
            if (request.Target == "/stall")
                HalfBodyThenStall(request, connection);
            else
                connection.Send(TLoopbackServer::Response(200, "second"));
        });
    TWinHTTP http;
    TEventRecorder recorder;
    recorder.Attach(http);
    // Abort without a running transfer does nothing.
    http.Abort(false, true);
    EXPECT_TRUE(recorder.Events.empty());

    http.URL = server.Url("/stall");
    ASSERT_TRUE(http.Read());
    // Read while busy: refused, and the running transfer is not disturbed.
    http.URL = server.Url("/other");
    // The refused Read sends nothing, as the request count of 1 below shows.
    EXPECT_FALSE(http.Read());
    ASSERT_TRUE(PumpUntil([&] { return !recorder.Progress.empty(); }));
    http.Abort(false, false);
    ASSERT_TRUE(WaitIdle(http));
    EXPECT_EQ(recorder.Events, (Events{"Progress", "Aborted"}));
    EXPECT_EQ(server.Requests().size(), 1u);

    // Abort right after Read, before the worker got going: still one OnAborted.
    recorder.Events.clear();
    http.URL = server.Url("/stall");
    ASSERT_TRUE(http.Read());
    http.Abort(false, false);
    ASSERT_TRUE(WaitIdle(http));
    EXPECT_EQ(recorder.Events, (Events{"Aborted"}));

    // The component is usable again.
    recorder.Events.clear();
    http.URL = server.Url("/again");
    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(WaitIdle(http));
    EXPECT_EQ(recorder.Order(), (Events{"Progress*", "Done"}));
    EXPECT_EQ(recorder.Body, "second");
}

TEST(WinHTTPControl, RestartingFromOnAbortedRunsTheNextTransfer)
{
    TLoopbackServer server(
        [](const TLoopbackRequest& request, TLoopbackConnection& connection)
        {
            if (request.Target == "/stall")
                HalfBodyThenStall(request, connection);
            else
                connection.Send(TLoopbackServer::Response(200, "next"));
        });
    TWinHTTP http;
    TEventRecorder recorder;
    recorder.Attach(http);
    // Set after Attach, replacing the recorder's handler. It both logs the event and starts a new
    // transfer from inside it, and the expected order shows that this Read is accepted.
    http.OnAborted = [&](TCustomWinHTTP*)
    {
        recorder.Events.push_back("Aborted");
        http.URL = server.Url("/next");
        EXPECT_TRUE(http.Read());
    };
    http.URL = server.Url("/stall");
    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(PumpUntil([&] { return !recorder.Progress.empty(); }));
    http.Abort();
    // The second transfer starts only when the abort event has run, so the test pumps until its
    // body shows up.
    ASSERT_TRUE(PumpUntil([&] { return recorder.Body == "next"; }));
    ASSERT_TRUE(WaitIdle(http));
    EXPECT_EQ(recorder.Order(), (Events{"Progress*", "Aborted", "Progress*", "Done"}));
}

TEST(WinHTTPControl, DestroyingTheComponentMidTransferRaisesNothing)
{
    TLoopbackServer server(&HalfBodyThenStall);
    TEventRecorder recorder;
    auto http = std::make_unique<TWinHTTP>();
    recorder.Attach(*http);
    http->URL = server.Url("/");
    ASSERT_TRUE(http->Read());
    ASSERT_TRUE(PumpUntil([&] { return !recorder.Progress.empty(); }));
    // Destroying the component while its worker is in the body must end that worker with no
    // further event. AllWorkersEnded and ProcessPending make sure nothing is still queued.
    http.reset();
    ASSERT_TRUE(AllWorkersEnded());
    MainThread().ProcessPending();
    EXPECT_EQ(recorder.Events, (Events{"Progress"}));
}

TEST(WinHTTPControl, HeaderInfoCanStopTheTransferBeforeTheBody)
{
    TLoopbackServer server(
        [](const TLoopbackRequest&, TLoopbackConnection& connection)
        {
            connection.Send(
                TLoopbackServer::Response(200, std::string(5000, 'b'),
                                          {"Content-Type: text/plain", "Content-Language: de", "ETag: \"v1\"",
                                           "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT"}));
        });
    // With continueDownload false, the transfer ends with DoneInterrupted before any Progress.
    // With true it runs to Done. Both runs must see the same header values.
    for (const bool carryOn : {false, true})
    {
        SCOPED_TRACE(carryOn ? "continue" : "stop");
        TWinHTTP http;
        TEventRecorder recorder;
        recorder.Attach(http);
        THttpHeaderInfo seen;
        http.OnHeaderInfo = [&](TCustomWinHTTP*, const THttpHeaderInfo& info, bool& continueDownload)
        {
            recorder.Events.push_back("HeaderInfo");
            seen = info;
            continueDownload = carryOn;
        };
        http.URL = server.Url("/");
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(WaitIdle(http));
        const Events expected =
            carryOn ? Events{"HeaderInfo", "Progress*", "Done"} : Events{"HeaderInfo", "DoneInterrupted"};
        EXPECT_EQ(recorder.Order(), expected);
        EXPECT_EQ(seen.ErrorCode, 200);
        EXPECT_EQ(seen.ContentType, "text/plain");
        EXPECT_EQ(seen.ContentLanguage, "de");
        EXPECT_EQ(seen.ContentLength, 5000);
        EXPECT_EQ(seen.ETag, "\"v1\"");
        EXPECT_EQ(seen.LastModified, ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"));
        // The server sends no Date header, so the field stays 0.
        EXPECT_EQ(seen.Date, 0.0);
        // rfind with position 0 checks that the raw head starts with the status line. The last
        // check shows that it ends with the blank line.
        EXPECT_EQ(seen.RawHeadersCRLF.rfind("HTTP/1.1 200", 0), 0u);
        EXPECT_NE(seen.RawHeadersCRLF.find("\r\nETag: \"v1\"\r\n"), std::string::npos);
        EXPECT_EQ(seen.RawHeadersCRLF.substr(seen.RawHeadersCRLF.size() - 4), "\r\n\r\n");
    }
}

TEST(WinHTTPControl, PasswordRequestRetriesWithNewCredentials)
{
    TLoopbackServer server(
        [](const TLoopbackRequest& request, TLoopbackConnection& connection)
        {
            // "dXNlcjpwdw==" is "user:pw".
            if (request.Header("Authorization") == "Basic dXNlcjpwdw==")
                connection.Send(TLoopbackServer::Response(200, "welcome"));
            else
                connection.Send(
                    TLoopbackServer::Response(401, "who?", {"WWW-Authenticate: Basic realm=\"vx area\""}));
        });
    // Retry supplies the right password once. Give-up supplies a wrong one and declines, so the
    // 401 surfaces as an HTTP error carrying its code.
    for (const bool retry : {true, false})
    {
        SCOPED_TRACE(retry ? "retry" : "give up");
        TWinHTTP http;
        TEventRecorder recorder;
        recorder.Attach(http);
        std::vector<std::string> realms;
        http.OnPasswordRequest = [&](TCustomWinHTTP*, const std::string& realm, bool& tryAgain)
        {
            realms.push_back(realm);
            http.Username = "user";
            http.Password = retry ? "pw" : "wrong";
            // A retry is asked only on the first call, so a second 401 ends the transfer instead
            // of asking again.
            tryAgain = retry && realms.size() == 1;
        };
        http.URL = server.Url("/private");
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(WaitIdle(http));
        EXPECT_EQ(realms.front(), "vx area");
        if (retry)
        {
            EXPECT_EQ(realms.size(), 1u);
            EXPECT_EQ(recorder.Order(), (Events{"Progress*", "Done"}));
            EXPECT_EQ(recorder.Body, "welcome");
        }
        else
        {
            EXPECT_EQ(recorder.Order(), (Events{"Progress*", "HTTPError", "AnyError"}));
            EXPECT_EQ(recorder.ErrorCode, 401);
        }
    }
    // Credentials in the address win over the properties.
    TWinHTTP http;
    TEventRecorder recorder;
    recorder.Attach(http);
    http.Username = "someone";
    http.Password = "else";
    http.URL = "http://user:pw@127.0.0.1:" + std::to_string(server.Port()) + "/private";
    // Read(true) waits for the transfer, events included, so Body can be checked before WaitIdle.
    ASSERT_TRUE(http.Read(true));
    EXPECT_EQ(recorder.Body, "welcome");
    ASSERT_TRUE(WaitIdle(http));
}

TEST(WinHTTPControl, HandlerErrorsAreReportedAndLeaveTheComponentUsable)
{
    TLoopbackServer server([](const TLoopbackRequest&, TLoopbackConnection& connection)
                           { connection.Send(TLoopbackServer::Response(200, "body")); });
    TWinHTTP http;
    TEventRecorder recorder;
    recorder.Attach(http);
    int doneCalls = 0;
    http.OnProgress = [&](TCustomWinHTTP*, const THttpProgress&, TStream*)
    {
        recorder.Events.push_back("Progress");
        throw std::runtime_error("progress handler failed"); // dropped; the transfer goes on
    };
    http.OnDone = [&](TCustomWinHTTP*, const std::string&, int64_t, TStream*)
    {
        recorder.Events.push_back("Done");
        // Only the first Done throws, giving Done then AnyError. The second run, with no throw,
        // shows that the failures left the component usable.
        if (++doneCalls == 1)
            throw std::runtime_error("done handler failed");
    };
    http.URL = server.Url("/");
    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(WaitIdle(http));
    EXPECT_EQ(recorder.Order(), (Events{"Progress*", "Done", "AnyError"}));

    recorder.Events.clear();
    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(WaitIdle(http));
    EXPECT_EQ(recorder.Order(), (Events{"Progress*", "Done"}));
}

TEST(WinHTTPControl, WaitTimeoutOfReadAbandonsTheTransfer)
{
    TLoopbackServer server([](const TLoopbackRequest&, TLoopbackConnection& connection)
                           { connection.Stall(); });
    TWinHTTP http;
    TEventRecorder recorder;
    recorder.Attach(http);
    int expired = 0;
    // The handler finds terminateThread already true, and leaving it so abandons the transfer,
    // which makes Read(true) return false.
    http.OnWaitTimeoutExpired = [&](TCustomWinHTTP*, bool& terminateThread)
    {
        ++expired;
        EXPECT_TRUE(terminateThread);
    };
    http.URL = server.Url("/");
    // A 50 ms wait against a server that stalls forever, so the wait timeout expires before any
    // answer.
    http.SetWaitTimeout(50);
    EXPECT_FALSE(http.Read(true));
    EXPECT_EQ(expired, 1);
    EXPECT_FALSE(http.Busy()); // the abandoned transfer will not report; the component is free
    ASSERT_TRUE(AllWorkersEnded());
    MainThread().ProcessPending();
    EXPECT_TRUE(recorder.Events.empty());
}

TEST(WinHTTPControl, LoginInfoRoundTrip)
{
    TWinHTTP source;
    source.Username = "name";
    source.Password = "secret";
    const std::vector<uint8_t> block = source.SaveLoginInfo();
    // The block is 12 bytes for these 4- and 6-byte values, and the password must not appear in it
    // as plain text.
    ASSERT_EQ(block.size(), 1u + 1u + 4u + 6u);
    EXPECT_EQ(block[0], 11);
    EXPECT_EQ(std::string(block.begin(), block.end()).find("secret"), std::string::npos);

    TWinHTTP target;
    target.LoadLoginInfo(block);
    EXPECT_EQ(target.Username, "name");
    EXPECT_EQ(target.Password, "secret");
    // An empty, a short and a malformed block each clear both fields instead of leaving the
    // earlier login in place.
    for (const std::vector<uint8_t>& bad :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{9, 1, 2}, std::vector<uint8_t>{2, 0xFF, 0xFF}})
    {
        target.LoadLoginInfo(bad);
        EXPECT_TRUE(target.Username.empty());
        EXPECT_TRUE(target.Password.empty());
    }
}

TEST(WinHTTPControl, ProxyIsUsedAndItsAuthenticationRetried)
{
    // The loopback server plays the proxy: it sees absolute addresses and wants credentials.
    TLoopbackServer proxy(
        [](const TLoopbackRequest& request, TLoopbackConnection& connection)
        {
            // "cHg6c2VjcmV0" is "px:secret".
            if (request.Header("Proxy-Authorization") == "Basic cHg6c2VjcmV0")
                connection.Send(TLoopbackServer::Response(200, "via proxy:" + request.Target));
            else
                connection.Send(
                    TLoopbackServer::Response(407, "", {"Proxy-Authenticate: Basic realm=\"proxy\""}));
        });
    TWinHTTP http;
    TEventRecorder recorder;
    recorder.Attach(http);
    int requests = 0;
    http.OnProxyAuthenticationRequest =
        [&](TCustomWinHTTP*, std::string& username, std::string& password, bool& tryAgain)
    {
        ++requests;
        // The handler receives the username set on Proxy and supplies the password. The test
        // expects exactly one call and the password stored back into Proxy.
        EXPECT_EQ(username, "px");
        username = "px";
        password = "secret";
        tryAgain = true;
    };
    http.Proxy.AccessType = TWinHTTPAccessType::atUseProxy;
    http.Proxy.ProxyServer = "127.0.0.1";
    http.Proxy.ProxyPort = proxy.Port();
    http.Proxy.ProxyUsername = "px"; // no password yet: not sent until the handler supplies one
    http.URL = "http://video.example.invalid/watch?v=1";
    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(WaitIdle(http));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(recorder.Order(), (Events{"Progress*", "Done"}));
    // A proxy receives the absolute URL as its request target, so the body echoes the full
    // address.
    EXPECT_EQ(recorder.Body, "via proxy:http://video.example.invalid/watch?v=1");
    EXPECT_EQ(http.Proxy.ProxyPassword, "secret");

    // The default bypass list keeps loopback addresses away from the proxy.
    TLoopbackServer direct([](const TLoopbackRequest&, TLoopbackConnection& connection)
                           { connection.Send(TLoopbackServer::Response(200, "direct")); });
    http.URL = direct.Url("/");
    ASSERT_TRUE(http.Read(true));
    EXPECT_EQ(recorder.Body, "direct");
    ASSERT_TRUE(WaitIdle(http));
}
