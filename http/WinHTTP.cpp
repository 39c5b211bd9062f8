#include "WinHTTP.h"

#include <algorithm>

namespace
{
// Scrambling constant of the stored credentials block (not encryption: it only keeps the
// text from being readable at a glance).
constexpr uint8_t kLoginKey = 0xA7;

std::string Describe(const std::exception_ptr& error)
{
    try
    {
        std::rethrow_exception(error);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    catch (...)
    {
        return "unknown error";
    }
}
} // namespace

std::vector<uint8_t> TWinLoginComponent::SaveLoginInfo() const
{
    if (Username.empty() && Password.empty())
        return {};
    const auto n = static_cast<uint8_t>((Username.size() + Password.size() + 1) % 256);
    std::string plain(1, static_cast<char>(Username.size() & 0xFF));
    plain += Username;
    plain += Password;
    plain.resize(n);
    std::vector<uint8_t> block{n};
    for (const char c : plain)
        block.push_back(static_cast<uint8_t>(static_cast<uint8_t>(c) ^ (n ^ kLoginKey)));
    return block;
}

void TWinLoginComponent::LoadLoginInfo(const std::vector<uint8_t>& block)
{
    Username.clear();
    Password.clear();
    if (block.empty() || block[0] == 0 || block.size() < size_t{1} + block[0])
        return;
    const uint8_t n = block[0];
    std::string plain;
    for (size_t i = 1; i <= n; ++i)
        plain.push_back(static_cast<char>(block[i] ^ (n ^ kLoginKey)));
    const size_t userLength = static_cast<uint8_t>(plain[0]);
    if (userLength > plain.size() - 1)
        return;
    Username = plain.substr(1, userLength);
    Password = plain.substr(1 + userLength);
}

TCustomWinHTTP::TCustomWinHTTP() : m_thread(std::make_unique<TCustomWinThread>())
{
    m_thread->OnWaitTimeoutExpired = [this](TCustomWinThread&, bool& terminateThread)
    {
        if (OnWaitTimeoutExpired)
            OnWaitTimeoutExpired(this, terminateThread);
    };
}

TCustomWinHTTP::~TCustomWinHTTP()
{
    m_destroying = true;
    // Abandons a running transfer: it tidies up on its own and raises nothing more.
    m_thread.reset();
    m_transfer.reset();
}

THttpRequestSettings TCustomWinHTTP::TakeSettings() const
{
    THttpRequestSettings settings;
    settings.URL = URL;
    settings.AcceptTypes = AcceptTypes;
    settings.Agent = Agent;
    settings.Referer = Referer;
    settings.POSTData = POSTData;
    settings.Username = Username;
    settings.Password = Password;
    settings.OutputFileName = OutputFileName;
    settings.AddHeaders = AddHeaders;
    settings.Proxy = Proxy;
    settings.Range = Range;
    settings.Timeouts = Timeouts;
    settings.CacheOptions = CacheOptions;
    settings.InternetOptions = InternetOptions;
    settings.OutputFileAttributes = OutputFileAttributes;
    settings.RequestMethod = RequestMethod;
    settings.TransferBufferSize = std::max(TransferBufferSize, kMinBufferSize);
    settings.WorkOffline = WorkOffline;
    settings.OutputFileAppend = OutputFileAppend;
    settings.MaxMemoryBody = MaxMemoryBody;
    return settings;
}

THttpTransferEvents TCustomWinHTTP::MakeEvents()
{
    THttpTransferEvents events;
    if (OnProgress)
        events.Progress = [this](const THttpProgress& progress, TStream* stream)
        {
            if (OnProgress)
                OnProgress(this, progress, stream);
        };
    if (OnHeaderInfo)
        events.HeaderInfo = [this](const THttpHeaderInfo& info, bool& continueDownload)
        {
            if (OnHeaderInfo)
                OnHeaderInfo(this, info, continueDownload);
        };
    if (OnPasswordRequest)
        events.PasswordRequest =
            [this](const std::string& realm, bool& tryAgain, std::string& username, std::string& password)
        {
            if (OnPasswordRequest)
                OnPasswordRequest(this, realm, tryAgain);
            username = Username;
            password = Password;
        };
    if (OnProxyAuthenticationRequest)
        events.ProxyAuthentication =
            [this](std::string& proxyUsername, std::string& proxyPassword, bool& tryAgain)
        {
            if (OnProxyAuthenticationRequest)
                OnProxyAuthenticationRequest(this, Proxy.ProxyUsername, Proxy.ProxyPassword, tryAgain);
            proxyUsername = Proxy.ProxyUsername;
            proxyPassword = Proxy.ProxyPassword;
        };
    events.Aborted = [this, generation = m_generation]
    {
        if (generation == m_generation)
            m_busy = false;
        if (!m_destroying && OnAborted)
            OnAborted(this);
    };
    // The worker-thread handlers are copies: the component may change its own meanwhile.
    if (OnBeforeSendRequest)
        events.BeforeSendRequest = [this, handler = OnBeforeSendRequest](void* request)
        { handler(this, request); };
    if (OnRedirected)
        events.Redirected = [this, handler = OnRedirected](const std::string& newUrl)
        { handler(this, newUrl); };
    return events;
}

bool TCustomWinHTTP::Read(bool forceWait)
{
    if (m_busy || m_destroying)
        return false;
    m_busy = true;
    ++m_generation;
    m_lastErrorText.clear();
    auto transfer = std::make_shared<THttpTransfer>(TakeSettings(), MakeEvents());
    m_transfer = transfer;
    // The work holds only its transfer, never the component: it may outlive an abandonment.
    m_thread->SetOnExecute([transfer](TEventWinThread& worker) { transfer->Run(worker); });
    m_thread->SetOnException(
        [this](std::exception_ptr error)
        {
            m_lastErrorText = Describe(error);
            Raise(OnAnyError);
        });
    m_thread->SetOnTerminate([this, transfer](TEventWinThread&) { EndOfTransfer(*transfer); });
    const bool waitThread = m_thread->WaitThread;
    if (forceWait)
        m_thread->WaitThread = true;
    const bool result = m_thread->Start();
    m_thread->WaitThread = waitThread;
    // A wait that timed out abandoned the transfer, which will report nothing more.
    if (!result && IsCurrent(*transfer))
        m_busy = false;
    return result;
}

void TCustomWinHTTP::Abort(bool deleteFile, bool force)
{
    if (!m_busy || !m_transfer || !m_thread->Executing())
        return;
    m_transfer->SetDeleteOnAbort(deleteFile);
    if (!force)
    {
        m_thread->RequestStop();
        return;
    }
    // The abandoned worker may still hold the file open; removing its name is safe on Linux,
    // and the worker checks again for a file it creates after this point.
    const std::shared_ptr<THttpTransfer> transfer = m_transfer;
    m_thread->RenewWorker();
    if (deleteFile)
        transfer->DeleteOutputFile();
    m_busy = false;
    if (!m_destroying)
    {
        try
        {
            Raise(OnAborted);
        }
        catch (...)
        {
            // As for every event outside the end of a transfer, a handler's error is dropped.
        }
    }
}

void TCustomWinHTTP::Raise(const TWinHTTPNotifyEvent& event)
{
    if (event)
        event(this);
}

// Main thread, after the work returned: the events that conclude a transfer, in the order the
// application relies on (see the header). A handler may start the next transfer from here, so
// only the current transfer may clear Busy.
void TCustomWinHTTP::EndOfTransfer(THttpTransfer& transfer)
{
    if (transfer.Aborted())
        return; // reported through OnAborted already
    if (!transfer.ErrorText().empty())
        m_lastErrorText = transfer.ErrorText();
    if (TStream* body = transfer.Body())
        body->Seek(0, TSeekOrigin::soBeginning);
    bool deleteFile = false;
    try
    {
        if (transfer.ContinueDownload())
        {
            if (transfer.Success())
            {
                if (!ReportSuccess(transfer))
                    return;
            }
            else
                ReportFailure(transfer, deleteFile);
        }
    }
    catch (...)
    {
        // The component must stay usable: it goes idle before the error is reported.
        Finish(transfer);
        throw;
    }
    Finish(transfer);
    if (deleteFile)
        transfer.DeleteOutputFile();
    if (!transfer.ContinueDownload())
        Raise(OnDoneInterrupted);
}

// A file output is closed, marked complete and idle before OnDone, so a handler may open the
// file or start the next transfer; a memory body is handed over and freed after the event.
bool TCustomWinHTTP::ReportSuccess(THttpTransfer& transfer)
{
    if (!transfer.Body())
    {
        try
        {
            Raise(OnAnyError);
            Raise(OnOutputFileError);
        }
        catch (...)
        {
            Finish(transfer);
            throw;
        }
        Finish(transfer);
        return false;
    }
    TStream* stream = transfer.Body();
    if (transfer.OutputIsFile())
    {
        transfer.CloseOutputFile();
        if (IsCurrent(transfer))
            m_busy = false;
        const TWinHTTPOutputFileAttributes attributes = transfer.OutputFileAttributes();
        if (!(attributes.Complete == attributes.Incomplete))
            ApplyFileAttributes(transfer.OutputFileName(), attributes.Complete);
        stream = nullptr;
    }
    if (OnDone)
        OnDone(this, transfer.ContentType(), transfer.BytesRead(), stream);
    return true;
}

void TCustomWinHTTP::ReportFailure(THttpTransfer& transfer, bool& deleteFile)
{
    const int32_t status = transfer.Status();
    if (status == 200 || status == 206)
    {
        if (OnConnLost)
            OnConnLost(this, transfer.ContentType(), transfer.ContentLength(), transfer.BytesRead(),
                       transfer.Body());
    }
    else if (status == -1)
        Raise(OnHostUnreachable);
    else
    {
        if (OnHTTPError)
            OnHTTPError(this, status, transfer.Body());
        deleteFile = transfer.OutputIsFile();
    }
    Raise(OnAnyError);
}

void TCustomWinHTTP::Finish(THttpTransfer& transfer)
{
    transfer.ReleaseBody();
    if (IsCurrent(transfer))
        m_busy = false;
}
