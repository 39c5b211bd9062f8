#pragma once
// The HTTP(S) half of a transfer on one libcurl easy handle: request set-up, the send loop
// with authentication retries, redirects followed one by one (so each can be reported and
// loops caught), the response headers and the body. Lives on the transfer's worker thread only.

#include "HttpText.h"

#include <chrono>
#include <curl/curl.h>
#include <exception>
#include <string>
#include <utility>
#include <vector>

class THttpTransfer;

class THttpCurlSession
{
public:
    THttpCurlSession(THttpTransfer& transfer, const TUrlParts& parts, std::string username,
                     std::string password);
    ~THttpCurlSession();
    THttpCurlSession(const THttpCurlSession&) = delete;
    THttpCurlSession& operator=(const THttpCurlSession&) = delete;

    void Perform();

private:
    // What the end of a response's headers decided.
    enum class TResponseAction
    {
        None,
        ReadBody,
        Redirect,
        Retry,
        Stop,
        SendFailed
    };

    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static int ProgressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                curl_off_t ulNow);
    static CURLcode SslContextCallback(CURL* handle, void* sslContext, void* self);

    void SetSessionOptions();
    void SetRequestOptions();
    bool OnHeaderLine(const std::string& line);
    bool OnEndOfHeaders();
    bool DecideRedirect();
    void ReadContentHeaders();
    void RaiseHeaderInfo();
    std::string Header(const std::string& name) const;
    bool HeaderPresent(const std::string& name) const;
    void RecordError(CURLcode result);

    THttpTransfer& m_transfer;
    CURL* m_curl = nullptr;
    curl_slist* m_headerList = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};

    std::string m_url;
    bool m_post = false;
    std::string m_username;
    std::string m_password;
    std::string m_proxyUsername;
    std::string m_proxyPassword;
    int m_redirects = 0;

    // The response being received.
    TResponseAction m_action = TResponseAction::None;
    int32_t m_responseStatus = -1;
    std::string m_rawHeaders;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::string m_redirectTarget;
    std::exception_ptr m_callbackError; // no exception may cross libcurl: kept and rethrown
    bool m_timedOut = false;
    std::chrono::steady_clock::time_point m_lastActivity;
    curl_off_t m_lastUpload = 0;
};
