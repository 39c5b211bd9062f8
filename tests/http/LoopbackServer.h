#pragma once
// A small HTTP server on 127.0.0.1 for tests and benchmarks. Each connection runs the handler
// on a thread of its own, which writes the raw answer: canned replies, short bodies, stalls and
// oversized headers are all just bytes. One request per connection; the server closes it after
// the handler returns.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct TLoopbackRequest
{
    std::string Method;
    std::string Target;
    std::string Head; // request line and header lines, CRLF-separated
    std::string Body;
    std::string BaseUrl; // "http://127.0.0.1:<port>"
    // The value of the first header of that name (case-insensitive), or empty.
    std::string Header(const std::string& name) const;
};

class TLoopbackConnection
{
public:
    TLoopbackConnection(int fd, const std::atomic<bool>& stopping) : m_fd(fd), m_stopping(stopping) {}
    // False once the peer has gone.
    bool Send(std::string_view bytes);
    // Holds the connection open without sending until the client closes it or the server stops.
    void Stall();

private:
    int m_fd;
    const std::atomic<bool>& m_stopping;
};

class TLoopbackServer
{
public:
    using THandler = std::function<void(const TLoopbackRequest& request, TLoopbackConnection& connection)>;

    explicit TLoopbackServer(THandler handler);
    ~TLoopbackServer();
    TLoopbackServer(const TLoopbackServer&) = delete;
    TLoopbackServer& operator=(const TLoopbackServer&) = delete;

    uint16_t Port() const { return m_port; }
    std::string Url(const std::string& path) const;
    std::vector<TLoopbackRequest> Requests() const;

    // A complete answer with Content-Length (unless withLength is false) and "Connection: close".
    static std::string Response(int status, const std::string& body,
                                const std::vector<std::string>& headers = {}, bool withLength = true);

private:
    void AcceptLoop();
    void Serve(int fd);

    THandler m_handler;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    mutable std::mutex m_lock; // guards m_requests and m_connections
    std::vector<TLoopbackRequest> m_requests;
    std::vector<std::thread> m_connections;
};

// A loopback port on which nothing listens (bound once, then released).
uint16_t UnusedLoopbackPort();
