// HTTPS against a loopback server with a self-signed certificate made for the test.
#include "LoopbackServer.h"
#include "WinHTTPTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace
{
using Events = std::vector<std::string>;

struct TCertificate
{
    std::string CertFile;
    std::string KeyFile;
};

// A throw-away self-signed certificate for `subjectAltName`, made with the openssl program.
TCertificate MakeCertificate(const std::filesystem::path& folder, const std::string& name,
                             const std::string& altName)
{
    // Makes a P-256 key without a passphrase and a certificate valid for two days, with altName as
    // subjectAltName. The openssl output on stderr is discarded, and a nonzero exit throws.
    TCertificate certificate{(folder / (name + ".crt")).string(), (folder / (name + ".key")).string()};
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=" +
        name + " -addext subjectAltName=" + altName + " -keyout " + certificate.KeyFile + " -out " +
        certificate.CertFile + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("openssl failed");
    return certificate;
}

class TTlsServer
{
public:
    // "/down" redirects to `downgradeTarget`.
    explicit TTlsServer(const TCertificate& certificate, const std::string& downgradeTarget = {})
        : m_server(certificate.CertFile.c_str(), certificate.KeyFile.c_str())
    {
        // The target is captured by value because the handler outlives the constructor.
        m_server.Get("/down", [downgradeTarget](const httplib::Request&, httplib::Response& response)
                     { response.set_redirect(downgradeTarget); });
        m_server.Get("/", [](const httplib::Request&, httplib::Response& response)
                     { response.set_content("secret page", "text/plain"); });
        // The port is bound before listening starts on its own thread. The loop waits until the
        // server runs, so a fetch made right after construction finds it accepting.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop makes listen_after_bind return, so the join can finish.
    ~TTlsServer()
    {
        m_server.stop();
        m_thread.join();
    }
    std::string Url(const std::string& path = "/") const
    {
        return "https://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
};

// Runs one transfer with the given options on a fresh component and returns the folded event
// order.
Events Fetch(const std::string& url, TInternetOptions options)
{
    TWinHTTP http;
    TEventRecorder recorder;
    recorder.Attach(http);
    http.URL = url;
    http.InternetOptions = options;
    EXPECT_TRUE(http.Read());
    EXPECT_TRUE(WaitIdle(http));
    return recorder.Order();
}
} // namespace

TEST(WinHTTPTls, CertificateChecksAreSwitchedOffOnlyByTheirOption)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vx_tls_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const TCertificate rightName = MakeCertificate(folder, "loopback", "IP:127.0.0.1");
    const TCertificate wrongName = MakeCertificate(folder, "elsewhere", "DNS:elsewhere.invalid");
    const Events accepted{"Progress*", "Done"};
    // A rejected certificate shows up as HostUnreachable, not as an HTTP error.
    const Events refused{"HostUnreachable", "AnyError"};
    using IO = TInternetOption;
    {
        // Self-signed, right name: refused by default; accepted when the unknown authority or
        // the invalid certificate is to be ignored; a date exemption does not help.
        TTlsServer server(rightName);
        EXPECT_EQ(Fetch(server.Url(), {IO::ioKeepConnection}), refused);
        EXPECT_EQ(Fetch(server.Url(), {IO::ioIgnoreCertificateDateInvalid}), refused);
        EXPECT_EQ(Fetch(server.Url(), {IO::ioIgnoreUnknownCertificateAuthority}), accepted);
        EXPECT_EQ(Fetch(server.Url(), {IO::ioIgnoreCertificateInvalid, IO::ioKeepConnection}), accepted);
    }
    {
        // Self-signed and for another name: the authority exemption alone is not enough.
        TTlsServer server(wrongName);
        EXPECT_EQ(Fetch(server.Url(), {}), refused);
        EXPECT_EQ(Fetch(server.Url(), {IO::ioIgnoreUnknownCertificateAuthority}), refused);
        EXPECT_EQ(Fetch(server.Url(), {IO::ioIgnoreCertificateInvalid}), accepted);
    }
    {
        // A redirect from HTTPS to plain HTTP is refused unless the option allows it.
        TLoopbackServer plain([](const TLoopbackRequest&, TLoopbackConnection& connection)
                              { connection.Send(TLoopbackServer::Response(200, "plain")); });
        TTlsServer server(rightName, plain.Url("/"));
        EXPECT_EQ(Fetch(server.Url("/down"), {IO::ioIgnoreUnknownCertificateAuthority}), refused);
        // The refused redirect never reaches the plain server. Once it is allowed, exactly one
        // request arrives.
        EXPECT_TRUE(plain.Requests().empty());
        EXPECT_EQ(
            Fetch(server.Url("/down"), {IO::ioIgnoreUnknownCertificateAuthority, IO::ioIgnoreRedirectToHTTP}),
            accepted);
        EXPECT_EQ(plain.Requests().size(), 1u);
    }
    std::filesystem::remove_all(folder);
}
