#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Binding port 0 lets the kernel pick a free port, and getsockname reads it back into port. On any
// failure the socket is closed and an exception is thrown.
int ListenOnLoopback(uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        ::close(fd);
        throw std::runtime_error("bind/listen on loopback");
    }
    // sin_port is in network byte order, so ntohs turns it into the number that goes in a URL.
    port = ntohs(address.sin_port);
    return fd;
}

// Reads one request; false when the client sent nothing usable.
bool ReadRequest(int fd, TLoopbackRequest& request)
{
    std::string data;
    char buffer[16384];
    size_t headEnd = std::string::npos;
    // Bytes that arrive after the blank line are the start of the body. If the socket closes or
    // fails before the blank line arrives, the function returns false.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos)
    {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<size_t>(n));
    }
    // Head keeps the CRLF that ends the last header line, which Header relies on, and Body drops
    // the separator; "GET / HTTP/1.1\r\nA: b\r\n\r\nxy" gives a Head ending "A: b\r\n" and the
    // Body "xy".
    request.Head = data.substr(0, headEnd + 2);
    request.Body = data.substr(headEnd + 4);
    // Target runs only up to the second space, so the HTTP version is left out.
    const size_t firstBlank = request.Head.find(' ');
    request.Method = request.Head.substr(0, firstBlank);
    request.Target =
        request.Head.substr(firstBlank + 1, request.Head.find(' ', firstBlank + 1) - firstBlank - 1);
    // Without Content-Length, the body is only what came in with the head. Otherwise reading goes
    // on until at least that many bytes are present.
    const std::string length = request.Header("Content-Length");
    const size_t wanted = length.empty() ? 0 : std::stoul(length);
    while (request.Body.size() < wanted)
    {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        request.Body.append(buffer, static_cast<size_t>(n));
    }
    return true;
}
} // namespace

// Starts after the request line, then steps from CRLF to CRLF, comparing each line's lowercased
// prefix with the name plus a colon. The loop ends when a CRLF sits at the very end of Head.
std::string TLoopbackRequest::Header(const std::string& name) const
{
    const std::string key = Lower(name) + ":";
    size_t lineStart = Head.find("\r\n");
    while (lineStart != std::string::npos && lineStart + 2 < Head.size())
    {
        lineStart += 2;
        const size_t lineEnd = Head.find("\r\n", lineStart);
        const std::string line = Head.substr(lineStart, lineEnd - lineStart);
        if (Lower(line.substr(0, key.size())) == key)
        {
            const size_t valueStart = line.find_first_not_of(' ', key.size());
            return valueStart == std::string::npos ? std::string() : line.substr(valueStart);
        }
        lineStart = lineEnd;
    }
    return {};
}

// send may write only part of the buffer, hence the loop. MSG_NOSIGNAL turns a vanished peer into
// a failed send instead of a SIGPIPE that would end the process.
bool TLoopbackConnection::Send(std::string_view bytes)
{
    while (!bytes.empty())
    {
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The 20 ms poll rechecks m_stopping. Incoming bytes are read and dropped, and a recv of zero or
// less ends the stall.
void TLoopbackConnection::Stall()
{
    char buffer[4096];
    while (!m_stopping.load())
    {
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, 20) > 0 && ::recv(m_fd, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

TLoopbackServer::TLoopbackServer(THandler handler) : m_handler(std::move(handler))
{
    m_listenFd = ListenOnLoopback(m_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

// Once the accept thread is joined, no thread can be added, so the list is swapped out under the
// lock and joined without it, since each Serve needs m_lock to record its request.
TLoopbackServer::~TLoopbackServer()
{
    m_stopping.store(true);
    m_acceptThread.join();
    ::close(m_listenFd);
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_lock);
        connections.swap(m_connections);
    }
    for (std::thread& connection : connections)
        connection.join();
}

std::string TLoopbackServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// Returns a copy, so callers can read it while connection threads keep appending.
std::vector<TLoopbackRequest> TLoopbackServer::Requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

void TLoopbackServer::AcceptLoop()
{
    while (!m_stopping.load())
    {
        pollfd entry{m_listenFd, POLLIN, 0};
        if (::poll(&entry, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_lock);
        m_connections.emplace_back([this, fd] { Serve(fd); });
    }
}

// The request is recorded before the handler runs, so a test sees it even when the handler stalls.
// SHUT_WR signals the end of the answer to a client reading until close.
void TLoopbackServer::Serve(int fd)
{
    TLoopbackRequest request;
    if (ReadRequest(fd, request))
    {
        request.BaseUrl = Url("");
        {
            std::lock_guard lock(m_lock);
            m_requests.push_back(request);
        }
        TLoopbackConnection connection(fd, m_stopping);
        m_handler(request, connection);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

// The reason phrase is the word Status for every code. With withLength false, the body ends only
// when the connection closes.
std::string TLoopbackServer::Response(int status, const std::string& body,
                                      const std::vector<std::string>& headers, bool withLength)
{
    std::string text = "HTTP/1.1 " + std::to_string(status) + " Status\r\nConnection: close\r\n";
    for (const std::string& header : headers)
        text += header + "\r\n";
    if (withLength)
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

// Binds, reads the chosen port, then closes the socket at once, so the port is free again with no
// listener.
uint16_t UnusedLoopbackPort()
{
    uint16_t port = 0;
    ::close(ListenOnLoopback(port));
    return port;
}
