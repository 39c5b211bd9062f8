#pragma once
// Vocabulary of the HTTP transfer component: enumerations, option sets, companion settings
// classes and event types. Plain values, copied by assignment; no thread rules of their own.

#include "HttpStream.h"
#include "HttpText.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

// A set of enumeration values stored as bits (value i is bit i), as the option sets are
// numbered in the published vocabulary.
template <class E> class TEnumSet
{
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> values)
    {
        for (const E value : values)
            m_bits |= Bit(value);
    }
    static constexpr TEnumSet FromValue(uint32_t bits)
    {
        TEnumSet set;
        set.m_bits = bits;
        return set;
    }
    constexpr bool Contains(E value) const { return (m_bits & Bit(value)) != 0; }
    constexpr void Include(E value) { m_bits |= Bit(value); }
    constexpr void Exclude(E value) { m_bits &= ~Bit(value); }
    constexpr uint32_t Value() const { return m_bits; }
    constexpr bool operator==(const TEnumSet&) const = default;

private:
    static constexpr uint32_t Bit(E value) { return 1u << static_cast<unsigned>(value); }
    uint32_t m_bits = 0;
};

enum class TWinHTTPRequestMethod
{
    rmAutoDetect,
    rmGET,
    rmPOST
};

enum class TWinHTTPAccessType
{
    atPreconfig, // the environment's proxy settings (http_proxy, https_proxy, no_proxy)
    atDirect,
    atUseProxy
};

enum class TWinHTTPFileAttribute
{
    atrArchive,
    atrHidden,
    atrReadOnly,
    atrSystem,
    atrTemporary,
    atrOffline
};
using TWinHTTPFileAttributes = TEnumSet<TWinHTTPFileAttribute>;

enum class TInternetOption
{
    ioIgnoreCertificateInvalid,
    ioIgnoreCertificateDateInvalid,
    ioIgnoreUnknownCertificateAuthority,
    ioIgnoreRedirectToHTTP,
    ioIgnoreRedirectToHTTPS,
    ioKeepConnection,
    ioNoAuthentication,
    ioNoAutoRedirect,
    ioNoCookies
};
using TInternetOptions = TEnumSet<TInternetOption>;

enum class TCacheOption
{
    coAlwaysReload,
    coReloadIfNoExpireInformation,
    coReloadUpdatedObjects,
    coPragmaNoCache,
    coNoCacheWrite,
    coCreateTempFilesIfCantCache,
    coUseCacheIfNetFail
};
using TCacheOptions = TEnumSet<TCacheOption>;

// Bytes per read; 255 to 2147483647.
using TBufferSize = int32_t;
inline constexpr TBufferSize kMinBufferSize = 255;

struct TWinHTTPProxy
{
    TWinHTTPAccessType AccessType = TWinHTTPAccessType::atPreconfig;
    int32_t ProxyPort = 8080;
    std::string ProxyServer;
    std::string ProxyBypass = "127.0.0.1;";
    std::string ProxyUsername;
    std::string ProxyPassword;
};

struct TWinHTTPRange
{
    uint64_t StartRange = 0; // bytes; 64-bit, as videos pass 4 GiB
    uint64_t EndRange = 0;
};

struct TWinHTTPTimeouts
{
    uint32_t ConnectTimeout = 0; // milliseconds; 0 keeps the default
    uint32_t ReceiveTimeout = 0;
    uint32_t SendTimeout = 0;
};

struct TWinHTTPOutputFileAttributes
{
    TWinHTTPFileAttributes Complete{TWinHTTPFileAttribute::atrArchive};
    TWinHTTPFileAttributes Incomplete{TWinHTTPFileAttribute::atrArchive, TWinHTTPFileAttribute::atrTemporary};
};

class TCustomWinHTTP;

// Event types. Sizes are 64-bit (bodies over 2 GiB exist); every event runs on the main thread
// except OnBeforeSendRequest and OnRedirected (the worker thread).
using TWinHTTPNotifyEvent = std::function<void(TCustomWinHTTP* Sender)>;
using TWinHTTPBeforeSendRequestEvent = std::function<void(TCustomWinHTTP* Sender, void* hRequest)>;

struct THttpHeaderInfo
{
    int32_t ErrorCode = -1;
    std::string RawHeadersCRLF;
    std::string ContentType;
    std::string ContentLanguage;
    std::string ContentEncoding;
    int64_t ContentLength = 0;
    std::string Location;
    TDateTime Date = 0;
    TDateTime LastModified = 0;
    TDateTime Expires = 0;
    std::string ETag;
};
using TWinHTTPHeaderInfoEvent =
    std::function<void(TCustomWinHTTP* Sender, const THttpHeaderInfo& Info, bool& ContinueDownload)>;
using TWinHTTPDoneEvent = std::function<void(TCustomWinHTTP* Sender, const std::string& ContentType,
                                             int64_t FileSize, TStream* Stream)>;

struct THttpProgress
{
    std::string ContentType;
    int64_t DataSize = 0;
    int64_t BytesRead = 0;
    int32_t ElapsedTime = 0;       // seconds
    int32_t EstimatedTimeLeft = 0; // seconds
    uint8_t PercentsDone = 0;
    float TransferRate = 0; // kilobytes per second
};
using TWinHTTPProgressEvent =
    std::function<void(TCustomWinHTTP* Sender, const THttpProgress& Progress, TStream* Stream)>;
using TWinHTTPRedirectedEvent = std::function<void(TCustomWinHTTP* Sender, const std::string& NewURL)>;
using TWinHTTPConnLostEvent = std::function<void(TCustomWinHTTP* Sender, const std::string& ContentType,
                                                 int64_t FileSize, int64_t BytesRead, TStream* Stream)>;
using TWinHTTPErrorEvent = std::function<void(TCustomWinHTTP* Sender, int32_t ErrorCode, TStream* Stream)>;
using TWinHTTPPasswordRequestEvent =
    std::function<void(TCustomWinHTTP* Sender, const std::string& Realm, bool& TryAgain)>;
using TWinHTTPProxyAuthenticationEvent = std::function<void(
    TCustomWinHTTP* Sender, std::string& ProxyUsername, std::string& ProxyPassword, bool& TryAgain)>;
using TWinHTTPWaitTimeoutExpired = std::function<void(TCustomWinHTTP* Sender, bool& TerminateThread)>;
// Declared for completeness: this component has no upload mode, so they are never raised.
using TWinHTTPUploadProgressEvent =
    std::function<void(TCustomWinHTTP* Sender, int64_t BytesSent, int64_t TotalBytes)>;
using TWinHTTPUploadFieldRequest =
    std::function<void(TCustomWinHTTP* Sender, const std::string& FieldName, std::string& Value)>;
