/*
 * Runs one HTTP transfer through a single libcurl easy handle, with redirects, credential retries
 * and the send and receive time-outs handled here and not by libcurl. Perform sets the session
 * options once, then loops: SetRequestOptions, then curl_easy_perform, whose callbacks feed
 * OnHeaderLine and OnEndOfHeaders. OnEndOfHeaders records the outcome in m_action, and the loop
 * reads it to choose another hop or the end. Body bytes reach the transfer through WriteCallback
 * only once the answer is the one to read. Exceptions raised inside callbacks are parked in
 * m_callbackError and rethrown after the perform returns. Certificate checks can be relaxed one
 * kind at a time through an OpenSSL verify callback.
 */
#include "HttpCurlSession.h"

#include "HttpTransfer.h"
#include "WinThread.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace
{
// Counted over the whole transfer in DecideRedirect: the eleventh redirect ends it.
constexpr int kMaxRedirects = 10;
// Used where a time-out is 0: without one a stalled server would hold a transfer forever.
constexpr uint32_t kDefaultConnectTimeoutMs = 60000;
// ProgressCallback also uses this when the send time-out is 0.
constexpr uint32_t kDefaultReceiveTimeoutMs = 60000;
// libcurl's receive buffer: the configured block size, but never below 128 KiB (small blocks
// only cost throughput: one write and one callback each) and never above libcurl's maximum.
constexpr long kMinCurlBufferBytes = 128 * 1024;
// Example: a TransferBufferSize of 8192 becomes 131072, and one of 1048576 becomes 524288.
constexpr long kMaxCurlBufferBytes = 512 * 1024;

// Each byte goes through unsigned char, since std::tolower is undefined for negative values other
// than EOF.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    // Only spaces and tabs are stripped. A string made of nothing else becomes empty.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string WithoutLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// "HTTP/1.1 200 OK" → 200; a code that is not a number reads as 0.
int32_t ParseStatus(const std::string& statusLine)
{
    const size_t blank = statusLine.find(' ');
    if (blank == std::string::npos)
        return 0;
    // When there is no second blank, find returns npos and the rest of the line is taken: "HTTP/2
    // 404" gives "404".
    const std::string code = statusLine.substr(blank + 1, statusLine.find(' ', blank + 1) - blank - 1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
    // The whole code must parse. "20x" fails, and so does an empty code, giving 0.
    return error == std::errc() && end == code.data() + code.size() ? value : 0;
}

int64_t ParseLength(const std::string& text)
{
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An empty, partly numeric or negative value gives 0, as a missing header does.
    // ReadContentHeaders records presence separately.
    return error == std::errc() && end == text.data() + text.size() && value >= 0 ? value : 0;
}

std::string Realm(const std::string& challenge)
{
    // Takes what follows the first =" and drops the last character, the closing quote. Example:
    // Basic realm="files" gives files. Without =" the whole challenge is returned.
    const size_t pos = challenge.find("=\"");
    if (pos == std::string::npos)
        return challenge;
    std::string realm = challenge.substr(pos + 2);
    if (!realm.empty())
        realm.pop_back();
    return realm;
}

std::string SchemeOf(const std::string& url)
{
    // Everything before "://", lower-cased. An address without it yields the whole address, which
    // matches neither "http" nor "https".
    return Lower(url.substr(0, url.find("://")));
}

// The address a Location header points to, resolved against the current address.
std::string ResolveLocation(const std::string& base, const std::string& location)
{
    CURLU* url = curl_url();
    if (!url)
        return {};
    std::string result;
    char* text = nullptr;
    // The second set resolves location relative to the first, so both absolute and relative
    // Location values work. Any failure leaves result empty, which DecideRedirect rejects.
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK)
        result = text;
    // curl_free and curl_url_cleanup run on every path; text stays null when the get was never
    // reached.
    curl_free(text);
    curl_url_cleanup(url);
    return result;
}

std::string BuildRequestUrl(const TUrlParts& parts)
{
    const std::string host = parts.Host.find(':') != std::string::npos ? "[" + parts.Host + "]" : parts.Host;
    const std::string path = parts.Path.empty() ? std::string("/") : UrlEncode(parts.Path);
    return parts.Scheme + "://" + host + ":" + std::to_string(parts.Port) + path + UrlEncode(parts.ExtraInfo);
}

// Certificate checks that the options switch off, one flag each; every other check stays.
struct TTlsTolerance
{
    bool UnknownAuthority;
    bool Dates;
};
// Indexed by authority as bit 0 and dates as bit 1, as SetSessionOptions computes it. Index 0 is
// never used there, since the lookup only happens when one flag is set. Static storage keeps the
// pointer handed to libcurl valid for the whole program.
constexpr TTlsTolerance kTolerances[] = {{false, false}, {true, false}, {false, true}, {true, true}};

int TlsToleranceIndex()
{
    // Allocated once, on first use. The static's initialisation is thread-safe, so every handle in
    // the process shares one slot.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

bool Tolerated(const TTlsTolerance& tolerance, int error)
{
    // Any error not listed here, a host-name mismatch among them, is never tolerated. Host names
    // are governed by CURLOPT_SSL_VERIFYHOST instead.
    switch (error)
    {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return tolerance.UnknownAuthority;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return tolerance.Dates;
    default:
        return false;
    }
}

int VerifyCertificate(int preverifyOk, X509_STORE_CTX* store)
{
    // A certificate OpenSSL already accepted passes unchanged.
    if (preverifyOk)
        return 1;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    // The tolerance comes from the SSL_CTX that SslContextCallback tagged. Without an SSL or a
    // tag, every failure stays fatal.
    const auto* tolerance = ssl ? static_cast<const TTlsTolerance*>(
                                      SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), TlsToleranceIndex()))
                                : nullptr;
    if (tolerance && Tolerated(*tolerance, X509_STORE_CTX_get_error(store)))
    {
        // Cleared so that the handshake's final verdict does not carry the tolerated error.
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    // Returning 0 makes OpenSSL abort the handshake with the store's error.
    return 0;
}
} // namespace

// The credentials are kept as members so that PasswordRequest and ProxyAuthentication can replace
// them by reference before a retry.
THttpCurlSession::THttpCurlSession(THttpTransfer& transfer, const TUrlParts& parts, std::string username,
                                   std::string password)
    : m_transfer(transfer), m_curl(curl_easy_init()), m_url(BuildRequestUrl(parts)),
      m_username(std::move(username)), m_password(std::move(password)),
      m_proxyUsername(transfer.m_settings.Proxy.ProxyUsername),
      m_proxyPassword(transfer.m_settings.Proxy.ProxyPassword)
{
    const THttpRequestSettings& settings = transfer.m_settings;
    switch (settings.RequestMethod)
    {
    case TWinHTTPRequestMethod::rmGET:
        m_post = false;
        break;
    case TWinHTTPRequestMethod::rmPOST:
        m_post = true;
        break;
    case TWinHTTPRequestMethod::rmAutoDetect:
        // Auto-detect posts exactly when there is data to post. A redirect may later switch m_post
        // off.
        m_post = !settings.POSTData.empty();
        break;
    }
}

THttpCurlSession::~THttpCurlSession()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
    curl_slist_free_all(m_headerList);
}

// The send loop. One easy handle serves every hop of the transfer (redirects, authentication
// retries), so its connection and cookies carry over. Each perform ends after the headers
// unless the answer is the one whose body is wanted.
void THttpCurlSession::Perform()
{
    if (!m_curl)
    {
        // Perform ends here without a status; curl_easy_init returned null in the constructor.
        m_transfer.m_errorText = "Cannot create a transfer handle";
        return;
    }
    // Session options are set once for all hops. Per-hop options are reapplied at the top of each
    // loop pass.
    SetSessionOptions();
    m_transfer.CheckPoint();
    if (m_transfer.m_events.BeforeSendRequest)
        m_transfer.m_worker->RunUnlessAbandoned([this] { m_transfer.m_events.BeforeSendRequest(m_curl); });

    for (;;)
    {
        m_transfer.CheckPoint();
        SetRequestOptions();
        // Every hop starts from a clean slate. A redirect or retry must not see the previous
        // answer's action, headers, time-out flag or upload count.
        m_action = TResponseAction::None;
        m_responseStatus = -1;
        m_rawHeaders.clear();
        m_headers.clear();
        m_timedOut = false;
        m_lastUpload = 0;
        m_lastActivity = std::chrono::steady_clock::now();
        // Cleared so that RecordError reports only text libcurl wrote during this perform.
        m_errorBuffer[0] = '\0';
        const CURLcode result = curl_easy_perform(m_curl);
        // Rethrown only here, after libcurl has returned, because an exception must not unwind
        // through libcurl's C frames.
        if (m_callbackError)
            std::rethrow_exception(std::exchange(m_callbackError, nullptr));
        m_transfer.CheckPoint();
        if (m_action == TResponseAction::Redirect)
        {
            // The resolved target becomes the next hop's URL. m_post may have been cleared for it.
            m_url = m_redirectTarget;
            continue;
        }
        // A retry repeats the same request with credentials the host supplied, for as long as the
        // host keeps asking to try again.
        if (m_action == TResponseAction::Retry)
            continue;
        // A refused redirect: m_errorText is already set and the status reads -1.
        if (m_action == TResponseAction::SendFailed)
            m_transfer.m_status = -1;
        else if (result != CURLE_OK && m_action != TResponseAction::Stop)
            RecordError(result);
        return;
    }
}

void THttpCurlSession::RecordError(CURLcode result)
{
    // The first error text wins; one set by DecideRedirect or elsewhere is not overwritten.
    if (!m_transfer.m_errorText.empty())
        return;
    // The time-out takes precedence, since ProgressCallback's abort otherwise reads as a generic
    // callback failure.
    if (m_timedOut)
        m_transfer.m_errorText = "The server sent nothing within the time-out";
    else if (m_errorBuffer[0] != '\0')
        m_transfer.m_errorText = m_errorBuffer;
    else
        m_transfer.m_errorText = curl_easy_strerror(result);
}

void THttpCurlSession::SetSessionOptions()
{
    const THttpRequestSettings& settings = m_transfer.m_settings;
    const TInternetOptions options = settings.InternetOptions;
    // Needed because transfers run in worker threads, where libcurl must not use signals for its
    // time-outs.
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by hand in DecideRedirect, which checks scheme changes and the hop
    // count.
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps a proxy's CONNECT reply away from OnHeaderLine, where its status line would be taken
    // for the server's answer.
    curl_easy_setopt(m_curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &THttpCurlSession::HeaderCallback);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &THttpCurlSession::WriteCallback);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &THttpCurlSession::ProgressCallback);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    // Without this libcurl never calls ProgressCallback, and neither the stop request nor the
    // silence time-outs would work.
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_USERAGENT, settings.Agent.c_str());
    curl_easy_setopt(
        m_curl, CURLOPT_BUFFERSIZE,
        std::clamp(static_cast<long>(settings.TransferBufferSize), kMinCurlBufferBytes, kMaxCurlBufferBytes));
    const uint32_t connectTimeout =
        settings.Timeouts.ConnectTimeout ? settings.Timeouts.ConnectTimeout : kDefaultConnectTimeoutMs;
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout));
    // An empty cookie file switches the cookie engine on for this handle only: cookies set
    // on the way through redirects are sent on, but never kept beyond the transfer.
    if (!options.Contains(TInternetOption::ioNoCookies))
        curl_easy_setopt(m_curl, CURLOPT_COOKIEFILE, "");
    if (!options.Contains(TInternetOption::ioKeepConnection))
        curl_easy_setopt(m_curl, CURLOPT_FORBID_REUSE, 1L);

    const TWinHTTPProxy& proxy = settings.Proxy;
    if (proxy.AccessType == TWinHTTPAccessType::atDirect)
        curl_easy_setopt(m_curl, CURLOPT_PROXY, "");
    else if (proxy.AccessType == TWinHTTPAccessType::atUseProxy && !proxy.ProxyServer.empty())
    {
        const std::string server = proxy.ProxyServer + ":" + std::to_string(proxy.ProxyPort);
        curl_easy_setopt(m_curl, CURLOPT_PROXY, server.c_str());
        std::string bypass = proxy.ProxyBypass;
        // Example: "a.local;b.local" becomes "a.local,b.local", the separator libcurl expects.
        std::replace(bypass.begin(), bypass.end(), ';', ',');
        curl_easy_setopt(m_curl, CURLOPT_NOPROXY, bypass.c_str());
    }

    // Certificates are checked unless an option names the check to skip.
    const bool ignoreName = options.Contains(TInternetOption::ioIgnoreCertificateInvalid);
    // Skipping the name check also tolerates unknown authorities.
    const bool ignoreAuthority =
        ignoreName || options.Contains(TInternetOption::ioIgnoreUnknownCertificateAuthority);
    const bool ignoreDates = options.Contains(TInternetOption::ioIgnoreCertificateDateInvalid);
    // Peer verification stays on; relaxing happens in VerifyCertificate, error by error.
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, ignoreName ? 0L : 2L);
    if (ignoreAuthority || ignoreDates)
    {
        // Example: both flags give index 1 + 2 = 3, the entry that tolerates both kinds.
        const TTlsTolerance* tolerance = &kTolerances[(ignoreAuthority ? 1 : 0) + (ignoreDates ? 2 : 0)];
        // libcurl takes a non-const pointer. The entry is only read, in Tolerated.
        curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_DATA, const_cast<TTlsTolerance*>(tolerance));
        // The callback is installed only for OpenSSL builds of libcurl. When it is refused,
        // unknown authorities are tolerated by turning peer checks off entirely. A dates-only
        // setting then changes nothing.
        if (curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_FUNCTION, &THttpCurlSession::SslContextCallback) !=
                CURLE_OK &&
            ignoreAuthority)
            curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 0L); // a TLS library without the hook: coarser
    }
}

CURLcode THttpCurlSession::SslContextCallback(CURL*, void* sslContext, void* tolerance)
{
    auto* context = static_cast<SSL_CTX*>(sslContext);
    // Tags the context that VerifyCertificate will later read through the store's SSL.
    SSL_CTX_set_ex_data(context, TlsToleranceIndex(), tolerance);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &VerifyCertificate);
    return CURLE_OK;
}

void THttpCurlSession::SetRequestOptions()
{
    const THttpRequestSettings& settings = m_transfer.m_settings;
    // m_url changes between hops after a redirect; the option has to be set again each pass.
    curl_easy_setopt(m_curl, CURLOPT_URL, m_url.c_str());

    // The old list is freed only now, because libcurl uses the list given to CURLOPT_HTTPHEADER
    // until the next perform.
    curl_slist_free_all(m_headerList);
    m_headerList = nullptr;
    auto add = [this](const std::string& line)
    {
        // On failure the list built so far stays in m_headerList, and the destructor frees it.
        if (curl_slist* list = curl_slist_append(m_headerList, line.c_str()))
            m_headerList = list;
        else
            throw std::bad_alloc();
    };
    if (!settings.AcceptTypes.empty())
        add("Accept: " + settings.AcceptTypes);
    for (const std::string& entry : settings.AddHeaders)
    {
        // A line break inside an entry would smuggle extra header lines past libcurl; each
        // part becomes a line of its own instead.
        size_t start = 0;
        // Using <= lets the final segment, even an empty one, be visited. Example: "A: 1\r\nB: 2"
        // splits into "A: 1", "", and "B: 2". The blank middle part is skipped.
        while (start <= entry.size())
        {
            const size_t end = std::min(entry.find_first_of("\r\n", start), entry.size());
            const std::string line = entry.substr(start, end - start);
            if (!Trim(line).empty())
                add(line);
            start = end + 1;
        }
    }
    const TWinHTTPRange& range = settings.Range;
    // Example: Start 100 and End 0 give "bytes=100-". Start 0 and End 499 give "bytes=0-499".
    if (range.StartRange != 0 || range.EndRange != 0)
        add("RANGE: bytes=" + std::to_string(range.StartRange) + "-" +
            (range.EndRange ? std::to_string(range.EndRange) : std::string()));
    if (settings.CacheOptions.Contains(TCacheOption::coPragmaNoCache))
        add("Pragma: no-cache");

    if (m_post)
    {
        add("Content-Type: application/x-www-form-urlencoded");
        // An empty Expect line stops libcurl from sending "Expect: 100-continue" and waiting for
        // an interim answer.
        add("Expect:");
        curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
        // libcurl reads the bytes straight from settings.POSTData, so they must stay unchanged
        // while the perform runs.
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, settings.POSTData.data());
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(settings.POSTData.size()));
    }
    else
        curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headerList);
    // nullptr clears a referer left over from an earlier hop.
    curl_easy_setopt(m_curl, CURLOPT_REFERER, settings.Referer.empty() ? nullptr : settings.Referer.c_str());

    const bool authenticate = !settings.InternetOptions.Contains(TInternetOption::ioNoAuthentication) &&
                              (!m_username.empty() || !m_password.empty());
    // nullptr also clears credentials from a previous hop. Credentials are sent when either a
    // username or a password is set.
    curl_easy_setopt(m_curl, CURLOPT_USERNAME, authenticate ? m_username.c_str() : nullptr);
    curl_easy_setopt(m_curl, CURLOPT_PASSWORD, authenticate ? m_password.c_str() : nullptr);
    curl_easy_setopt(m_curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    // Unlike server credentials, proxy credentials need both a username and a password.
    const bool proxyCredentials = settings.Proxy.AccessType != TWinHTTPAccessType::atDirect &&
                                  !m_proxyUsername.empty() && !m_proxyPassword.empty();
    curl_easy_setopt(m_curl, CURLOPT_PROXYUSERNAME, proxyCredentials ? m_proxyUsername.c_str() : nullptr);
    curl_easy_setopt(m_curl, CURLOPT_PROXYPASSWORD, proxyCredentials ? m_proxyPassword.c_str() : nullptr);
}

size_t THttpCurlSession::HeaderCallback(char* data, size_t size, size_t count, void* self)
{
    auto* session = static_cast<THttpCurlSession*>(self);
    const size_t bytes = size * count;
    try
    {
        // Returning fewer bytes than given, here 0, makes libcurl abort the perform.
        // OnEndOfHeaders uses this to skip a body.
        return session->OnHeaderLine(std::string(data, bytes)) ? bytes : 0;
    }
    catch (...)
    {
        session->m_callbackError = std::current_exception();
        return 0;
    }
}

size_t THttpCurlSession::WriteCallback(char* data, size_t size, size_t count, void* self)
{
    auto* session = static_cast<THttpCurlSession*>(self);
    const size_t bytes = size * count;
    try
    {
        // Any body bytes that arrive outside ReadBody, or after a stop request, abort the perform.
        if (session->m_action != TResponseAction::ReadBody || session->m_transfer.m_worker->StopRequested())
            return 0;
        session->m_lastActivity = std::chrono::steady_clock::now();
        // libcurl stops as soon as DeliverBlock refuses a block.
        return session->m_transfer.DeliverBlock(data, bytes) ? bytes : 0;
    }
    catch (...)
    {
        session->m_callbackError = std::current_exception();
        return 0;
    }
}

// libcurl calls this often while data flows and about once a second while it waits, which
// makes it the place for the stop request and for the send and receive time-outs (libcurl has
// none that measure silence in milliseconds).
int THttpCurlSession::ProgressCallback(void* self, curl_off_t, curl_off_t, curl_off_t ulTotal,
                                       curl_off_t ulNow)
{
    auto* session = static_cast<THttpCurlSession*>(self);
    // A nonzero return aborts the perform.
    if (session->m_transfer.m_worker->StopRequested())
        return 1;
    const auto now = std::chrono::steady_clock::now();
    // Any change in uploaded bytes counts as activity, so a slow but steady upload never times
    // out.
    if (ulNow != session->m_lastUpload)
    {
        session->m_lastUpload = ulNow;
        session->m_lastActivity = now;
    }
    curl_off_t requestReady = 0;
    curl_easy_getinfo(session->m_curl, CURLINFO_PRETRANSFER_TIME_T, &requestReady);
    // A pre-transfer time of 0 means the request has not started. The silence clock is held at now
    // until it does.
    if (requestReady == 0)
    {
        // Still connecting: the connect time-out is libcurl's to enforce.
        session->m_lastActivity = now;
        return 0;
    }
    const TWinHTTPTimeouts& timeouts = session->m_transfer.m_settings.Timeouts;
    // While request bytes remain unsent, the send time-out applies; after that, the receive
    // time-out.
    const bool sending = ulTotal > 0 && ulNow < ulTotal;
    uint32_t limitMs = sending ? timeouts.SendTimeout : timeouts.ReceiveTimeout;
    if (limitMs == 0)
        limitMs = kDefaultReceiveTimeoutMs;
    if (now - session->m_lastActivity > std::chrono::milliseconds(limitMs))
    {
        session->m_timedOut = true;
        return 1;
    }
    return 0;
}

bool THttpCurlSession::OnHeaderLine(const std::string& line)
{
    // Every header line counts as activity for ProgressCallback's time-outs.
    m_lastActivity = std::chrono::steady_clock::now();
    if (m_action == TResponseAction::ReadBody)
        return true; // trailers after a chunked body
    const std::string text = WithoutLineEnd(line);
    if (text.rfind("HTTP/", 0) == 0)
    {
        // A status line starts a new header block. After a 100 interim answer, the final answer's
        // headers replace the interim ones.
        m_responseStatus = ParseStatus(text);
        m_rawHeaders = text + "\r\n";
        m_headers.clear();
        return true;
    }
    // The empty line closes the block, and OnEndOfHeaders decides the answer's fate.
    if (text.empty())
        return OnEndOfHeaders();
    m_rawHeaders += text + "\r\n";
    const size_t colon = text.find(':');
    if (colon != std::string::npos)
        m_headers.emplace_back(Lower(Trim(text.substr(0, colon))), Trim(text.substr(colon + 1)));
    return true;
}

std::string THttpCurlSession::Header(const std::string& name) const
{
    const std::string key = Lower(name);
    // Returns the first header of that name, and an empty string when there is none. HeaderPresent
    // tells a missing header from an empty one.
    for (const auto& [headerName, value] : m_headers)
        if (headerName == key)
            return value;
    return {};
}

bool THttpCurlSession::HeaderPresent(const std::string& name) const
{
    const std::string key = Lower(name);
    return std::any_of(m_headers.begin(), m_headers.end(),
                       [&](const auto& header) { return header.first == key; });
}

// Decides, with the whole header block at hand, what becomes of this answer: follow a
// redirect, retry with credentials, stop at the caller's wish, or read the body. Returning
// false makes libcurl end the perform without reading the body.
bool THttpCurlSession::OnEndOfHeaders()
{
    // Interim answers are passed over without recording a status.
    if (m_responseStatus >= 100 && m_responseStatus < 200)
        return true; // an interim answer; the real one follows
    m_rawHeaders += "\r\n";
    const int32_t status = m_responseStatus;
    m_transfer.m_status = status;
    const THttpTransferEvents& events = m_transfer.m_events;
    TEventWinThread& worker = *m_transfer.m_worker;

    // A 3xx without a Location header, or with auto-redirect switched off, falls through and is
    // read like any other answer.
    if (status >= 300 && status < 400 && HeaderPresent("Location") &&
        !m_transfer.m_settings.InternetOptions.Contains(TInternetOption::ioNoAutoRedirect))
        return DecideRedirect();
    if (status == 401 && events.PasswordRequest)
    {
        const std::string realm =
            HeaderPresent("WWW-Authenticate") ? Realm(Header("WWW-Authenticate")) : std::string();
        // tryAgain starts false, so unless the host sets it the 401 is handled like any other
        // answer and its body is read.
        bool tryAgain = false;
        worker.Synchronize([&] { events.PasswordRequest(realm, tryAgain, m_username, m_password); },
                           TSyncDelivery::UnlessStopping);
        if (tryAgain)
        {
            m_action = TResponseAction::Retry;
            return false;
        }
    }
    if (status == 407 && events.ProxyAuthentication)
    {
        bool tryAgain = false;
        worker.Synchronize([&] { events.ProxyAuthentication(m_proxyUsername, m_proxyPassword, tryAgain); },
                           TSyncDelivery::UnlessStopping);
        if (tryAgain)
        {
            m_action = TResponseAction::Retry;
            return false;
        }
    }
    m_transfer.CheckPoint();
    ReadContentHeaders();
    if (events.HeaderInfo)
    {
        RaiseHeaderInfo();
        // The host declined the body: the perform is aborted, and Perform does not count it as an
        // error.
        if (!m_transfer.m_continueDownload)
        {
            m_action = TResponseAction::Stop;
            return false;
        }
    }
    m_transfer.CheckPoint();
    // When the output cannot be prepared, the perform stops and the body is not read.
    if (!m_transfer.PrepareOutput())
    {
        m_action = TResponseAction::Stop;
        return false;
    }
    m_action = TResponseAction::ReadBody;
    return true;
}

bool THttpCurlSession::DecideRedirect()
{
    const std::string target = ResolveLocation(m_url, Header("Location"));
    const std::string from = SchemeOf(m_url);
    const std::string to = SchemeOf(target);
    const TInternetOptions options = m_transfer.m_settings.InternetOptions;
    // Counts every attempt, even refused ones, since each refused one ends the transfer anyway.
    ++m_redirects;
    // Like a failed send: the answer is not read and no status counts.
    m_action = TResponseAction::SendFailed;
    // The checks run in order. An unresolvable or non-HTTP target goes first, then an
    // HTTPS-to-HTTP downgrade unless allowed, then the hop limit.
    if (target.empty() || (to != "http" && to != "https"))
        m_transfer.m_errorText = "The server redirected to an unusable address";
    else if (from == "https" && to == "http" && !options.Contains(TInternetOption::ioIgnoreRedirectToHTTP))
        m_transfer.m_errorText = "The server redirected from HTTPS to HTTP";
    else if (m_redirects > kMaxRedirects)
        m_transfer.m_errorText = "Too many redirects (a redirect loop?)";
    else
    {
        // Example: a POST answered with 303 continues as a GET. 307 and 308 keep the POST and its
        // data.
        if (m_post && (m_responseStatus == 301 || m_responseStatus == 302 || m_responseStatus == 303))
            m_post = false;
        m_redirectTarget = target;
        m_action = TResponseAction::Redirect;
        if (m_transfer.m_events.Redirected)
            m_transfer.m_worker->RunUnlessAbandoned([&] { m_transfer.m_events.Redirected(target); });
    }
    // Always false: the redirect's own body is never read.
    return false;
}

void THttpCurlSession::ReadContentHeaders()
{
    m_transfer.m_contentType = Header("Content-Type");
    // A missing header and an invalid value both leave m_contentLength at 0.
    // m_contentLengthPresent is what tells them apart.
    m_transfer.m_contentLengthPresent = HeaderPresent("Content-Length");
    m_transfer.m_contentLength = ParseLength(Header("Content-Length"));
}

void THttpCurlSession::RaiseHeaderInfo()
{
    THttpHeaderInfo info;
    info.ErrorCode = m_responseStatus;
    info.RawHeadersCRLF = m_rawHeaders;
    info.ContentType = m_transfer.m_contentType;
    info.ContentLanguage = Header("Content-Language");
    info.ContentEncoding = Header("Content-Encoding");
    info.ContentLength = m_transfer.m_contentLength;
    info.Location = Header("Location");
    info.Date = ParseHttpDate(Header("Date"));
    info.LastModified = ParseHttpDate(Header("Last-Modified"));
    info.Expires = ParseHttpDate(Header("Expires"));
    info.ETag = Header("ETag");
    // Starts true, so the download continues unless the host clears it.
    bool continueDownload = true;
    m_transfer.m_worker->Synchronize([&] { m_transfer.m_events.HeaderInfo(info, continueDownload); },
                                     TSyncDelivery::UnlessStopping);
    m_transfer.m_continueDownload = continueDownload;
}
