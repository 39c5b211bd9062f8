/*
 * Turns the negative error codes returned by FFmpeg calls into readable text. Two constant tables
 * of code and text pairs are merged once, on first use, into a hash map that lives to program
 * exit. Every lookup goes through that map, and codes it lacks get a formatted number instead.
 */
#include "FFErrors.h"

#include "FFUtils.h"

#include <unordered_map>

extern "C" {
#include <libavutil/error.h>
}

// The tagged codes below are FFmpeg's own; the table keeps their numbers, so check they still match.
static_assert(AVERROR_DECODER_NOT_FOUND == -1128613112 && AVERROR_ENCODER_NOT_FOUND == -1129203192 &&
              AVERROR_PATCHWELCOME == -1163346256 && AVERROR_BSF_NOT_FOUND == -1179861752 &&
              AVERROR_FILTER_NOT_FOUND == -1279870712 && AVERROR_DEMUXER_NOT_FOUND == -1296385272 &&
              AVERROR_PROTOCOL_NOT_FOUND == -1330794744 && AVERROR_STREAM_NOT_FOUND == -1381258232 &&
              AVERROR_MUXER_NOT_FOUND == -1481985528);

namespace
{
// One code and its message. The text points at a string literal, so it stays valid for the whole
// run and the map can hold the bare pointer.
struct TErrorEntry
{
    // Stored negated, as FFmpeg returns it, so a call's result can be looked up without changing
    // its sign.
    int32_t code;
    // Shared by all callers and never freed; ErrorText copies it into its returned string.
    const char* text;
};

// Linux error numbers (negated), Windows socket codes and FFmpeg's tagged codes.
constexpr TErrorEntry kErrorTable[] = {
    {-1, "Operation not permitted"},
    {-2, "No such file or directory"},
    {-3, "No such process"},
    {-4, "Interrupted function call"},
    {-5, "I/O error"},
    {-6, "No such device or address"},
    {-7, "Argument list too long"},
    {-8, "Exec format error"},
    {-9, "Bad file number"},
    {-10, "No child processes"},
    {-11, "Resource temporarily unavailable / Try again"},
    {-12, "Not enough space / Out of memory"},
    {-13, "Permission denied"},
    {-14, "Bad address"},
    {-15, "Block device required"},
    {-16, "Device or resource busy"},
    {-17, "File exists"},
    {-18, "Cross-device link"},
    {-19, "No such device"},
    {-20, "Not a directory"},
    {-21, "Is a directory"},
    {-22, "Invalid argument / Invalid data found when processing input"},
    {-23, "Too many open files in system / File table overflow"},
    {-24, "Too many open files"},
    {-25, "Inappropriate I/O control operation / Not a typewriter"},
    {-26, "Text file busy"},
    {-27, "File too large"},
    {-28, "No space left on device"},
    {-29, "Illegal seek"},
    {-30, "Read-only file system"},
    {-31, "Too many links"},
    {-32, "End of file"},
    {-33, "Number syntax expected in filename"},
    {-34, "Math result not representable"},
    {-35, "Resource deadlock would occur"},
    {-36, "File name too long"},
    {-37, "No record locks available"},
    {-38, "Function not implemented"},
    {-39, "Directory not empty"},
    {-40, "Too many symbolic links encountered"},
    {-42, "Unknown format"},
    {-43, "Identifier removed"},
    {-44, "Channel number out of range"},
    {-45, "Level 2 not synchronized"},
    {-46, "Level 3 halted"},
    {-47, "Level 3 reset"},
    {-48, "Link number out of range"},
    {-49, "Protocol driver not attached"},
    {-50, "No CSI structure available"},
    {-51, "Level 2 halted"},
    {-52, "Invalid exchange"},
    {-53, "Invalid request descriptor"},
    {-54, "Exchange full"},
    {-55, "No anode"},
    {-56, "Invalid request code"},
    {-57, "Invalid slot"},
    {-59, "Bad font file format"},
    {-60, "Device not a stream"},
    {-61, "No data available"},
    {-62, "Timer expired"},
    {-63, "Out of streams resources"},
    {-64, "Machine is not on the network"},
    {-65, "Package not installed"},
    {-66, "Object is remote"},
    {-67, "Link has been severed"},
    {-68, "Advertise error"},
    {-69, "Srmount error"},
    {-70, "Communication error on send"},
    {-71, "Protocol error"},
    {-72, "Multihop attempted"},
    {-73, "RFS specific error"},
    {-74, "Not a data message"},
    {-75, "Value too large for defined data type"},
    {-76, "Name not unique on network"},
    {-77, "File descriptor in bad state"},
    {-78, "Remote address changed"},
    {-79, "Can not access a needed shared library"},
    {-80, "Accessing a corrupted shared library"},
    {-81, ".lib section in a.out corrupted"},
    {-82, "Attempting to link in too many shared libraries"},
    {-83, "Cannot exec a shared library directly"},
    {-84, "Illegal byte sequence"},
    {-85, "Interrupted system call should be restarted"},
    {-86, "Streams pipe error"},
    {-87, "Too many users"},
    {-88, "Socket operation on non-socket"},
    {-89, "Destination address required"},
    {-90, "Message too long"},
    {-91, "Protocol wrong type for socket"},
    {-92, "Protocol not available"},
    {-93, "Protocol not supported"},
    {-94, "Socket type not supported"},
    {-95, "Operation not supported on transport endpoint"},
    {-96, "Protocol family not supported"},
    {-97, "Address family not supported by protocol"},
    {-98, "Address already in use"},
    {-99, "Cannot assign requested address"},
    {-100, "Network is down"},
    {-101, "Network is unreachable"},
    {-102, "Network dropped connection because of reset"},
    {-103, "Software caused connection abort"},
    {-104, "Connection reset by peer"},
    {-105, "No buffer space available"},
    {-106, "Transport endpoint is already connected"},
    {-107, "Transport endpoint is not connected"},
    {-108, "Cannot send after transport endpoint shutdown"},
    {-109, "Too many references: cannot splice"},
    {-110, "Connection timed out"},
    {-111, "Connection refused"},
    {-112, "Host is down"},
    {-113, "No route to host"},
    {-114, "Operation already in progress"},
    {-115, "Operation now in progress"},
    {-116, "Stale NFS file handle"},
    {-117, "Structure needs cleaning"},
    {-118, "Not a XENIX named type file"},
    {-119, "No XENIX semaphores available"},
    {-120, "Is a named type file"},
    {-121, "Remote I/O error"},
    {-122, "Quota exceeded"},
    {-123, "No medium found"},
    {-124, "Wrong medium type"},
    {-125, "Operation Canceled"},
    {-126, "Required key not available"},
    {-127, "Key has expired"},
    {-128, "Key has been revoked"},
    {-129, "Key was rejected by service"},
    {-130, "Owner died"},
    {-131, "State not recoverable"},
    {-10004, "Interrupted function call"},
    {-10009, "Bad file number"},
    {-10013, "Permission denied"},
    {-10014, "Bad address"},
    {-10022, "Invalid argument / Invalid data found when processing input"},
    {-10024, "Too many open files"},
    {-10035, "WSAEWOULDBLOCK"},
    {-10036, "Operation now in progress"},
    {-10037, "Operation already in progress"},
    {-10038, "Socket operation on non-socket"},
    {-10039, "Destination address required"},
    {-10040, "Message too long"},
    {-10041, "Protocol wrong type for socket"},
    {-10042, "Protocol not available"},
    {-10043, "Protocol not supported"},
    {-10044, "Socket type not supported"},
    {-10045, "Operation not supported on transport endpoint"},
    {-10046, "Protocol family not supported"},
    {-10047, "Address family not supported by protocol"},
    {-10048, "Address already in use"},
    {-10049, "Cannot assign requested address"},
    {-10050, "Network is down"},
    {-10051, "Network is unreachable"},
    {-10052, "Network dropped connection because of reset"},
    {-10053, "Software caused connection abort"},
    {-10054, "Connection reset by peer"},
    {-10055, "No buffer space available"},
    {-10056, "Transport endpoint is already connected"},
    {-10057, "Transport endpoint is not connected"},
    {-10058, "Cannot send after transport endpoint shutdown"},
    {-10059, "Too many references: cannot splice"},
    {-10060, "Connection timed out"},
    {-10061, "Connection refused"},
    {-10062, "Too many symbolic links encountered"},
    {-10063, "File name too long"},
    {-10064, "Host is down"},
    {-10065, "No route to host"},
    {-10066, "Directory not empty"},
    {-10067, "WSAEPROCLIM"},
    {-10068, "Too many users"},
    {-10069, "Quota exceeded"},
    {-10070, "Stale NFS file handle"},
    {-10071, "Object is remote"},
    {-10091, "WSASYSNOTREADY"},
    {-10092, "WSAVERNOTSUPPORTED"},
    {-10093, "WSANOTINITIALISED"},
    {-10101, "WSAEDISCON"},
    {-10102, "WSAENOMORE"},
    {-10103, "WSAECANCELLED"},
    {-10104, "WSAEINVALIDPROCTABLE"},
    {-10105, "WSAEINVALIDPROVIDER"},
    {-10106, "WSAEPROVIDERFAILEDINIT"},
    {-10107, "WSASYSCALLFAILURE"},
    {-10108, "WSASERVICE_NOT_FOUND"},
    {-10109, "WSATYPE_NOT_FOUND"},
    {-10110, "WSA_E_NO_MORE"},
    {-10111, "WSA_E_CANCELLED"},
    {-10112, "WSAEREFUSED"},
    {-11001, "WSAHOST_NOT_FOUND"},
    {-11002, "WSATRY_AGAIN"},
    {-11003, "WSANO_RECOVERY"},
    {-11004, "WSANO_DATA"},
    {-1128613112, "Decoder not found"},
    {-1129203192, "Encoder not found"},
    {-1163346256, "Not yet implemented in FFmpeg"},
    {-1179861752, "Bitstream filter not found"},
    {-1279870712, "Filter not found"},
    {-1296385272, "Demuxer not found"},
    {-1330794744, "Protocol not found"},
    {-1381258232, "Stream not found"},
    {-1481985528, "Muxer not found"},
};

// Codes that newer FFmpeg returns where older versions used errno values or nothing at all;
// without these a user would see a bare number for an end of file or a damaged file.
constexpr TErrorEntry kModernTable[] = {
    {AVERROR_EOF, "End of file"},
    {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
    {AVERROR_BUG, "Internal bug, should not have happened"},
    {AVERROR_BUG2, "Internal bug, should not have happened"},
    {AVERROR_BUFFER_TOO_SMALL, "Buffer too small"},
    {AVERROR_EXIT, "Immediate exit requested"},
    {AVERROR_EXTERNAL, "Generic error in an external library"},
    {AVERROR_OPTION_NOT_FOUND, "Option not found"},
    {AVERROR_UNKNOWN, "Unknown error occurred"},
    {AVERROR_EXPERIMENTAL, "Experimental feature"},
    {AVERROR_INPUT_CHANGED, "Input changed"},
    {AVERROR_OUTPUT_CHANGED, "Output changed"},
    {AVERROR_HTTP_BAD_REQUEST, "Server returned 400 Bad Request"},
    {AVERROR_HTTP_UNAUTHORIZED, "Server returned 401 Unauthorized (authorization failed)"},
    {AVERROR_HTTP_FORBIDDEN, "Server returned 403 Forbidden (access denied)"},
    {AVERROR_HTTP_NOT_FOUND, "Server returned 404 Not Found"},
    {AVERROR_HTTP_OTHER_4XX, "Server returned 4XX Client Error, but not one of 40{0,1,3,4}"},
    {AVERROR_HTTP_SERVER_ERROR, "Server returned 5XX Server Error reply"},
};

// Builds the map the first time it is needed. The initialisation of a function-local static is
// thread-safe in C++11, which lets the first calls come from any thread without a lock. The map is
// allocated with new and never deleted, so it stays usable even for calls made while other statics
// are being destroyed at exit.
const std::unordered_map<int32_t, const char*>& Table()
{
    static const auto* table = [] {
        // The map is filled entirely inside this lambda, before the static pointer is published,
        // so readers only ever see a complete table.
        auto* map = new std::unordered_map<int32_t, const char*>;
        // emplace never overwrites a key already present. If a code is listed twice, the first
        // text in table order stays.
        for (const TErrorEntry& entry : kErrorTable)
            map->emplace(entry.code, entry.text);
        // The second table goes in after the first, so it only supplies codes that the first table
        // lacks. A code listed in both keeps the first table's text, and reordering these loops
        // would change which wording users see.
        for (const TErrorEntry& entry : kModernTable)
            map->emplace(entry.code, entry.text);
        // Returns the pointer so that only one lookup object exists for the whole process. Later
        // calls skip straight to the return below.
        return map;
    }();
    // The reference is to a const map that nothing modifies after construction, so concurrent
    // finds from several threads only read it.
    return *table;
}
} // namespace

// Looks the code up in the merged map and copies its text. Example: -2 gives "No such file or
// directory". A code absent from both tables, such as -41, gives "Error number -41 occurred".
std::string ErrorText(int32_t code)
{
    // Table() returns the same map on every call, so the iterator from this find can be compared
    // with end() taken from a second call.
    const auto found = Table().find(code);
    if (found != Table().end())
        return found->second;
    // Positive numbers and zero are not in either table, so they also land here with their value
    // in the text.
    return FormatText("Error number %d occurred", code);
}

// Puts the caller's context before the looked-up text. Example: context "input.mp4" with code -2
// gives "input.mp4: No such file or directory".
std::string FormatErrorText(const std::string& context, int32_t code)
{
    // The context is used as given, so an empty context yields a text that starts with ": ".
    return context + ": " + ErrorText(code);
}
