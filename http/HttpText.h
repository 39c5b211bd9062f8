#pragma once
// Address and date text functions of the HTTP transfer engine. All work on byte text: no
// character-set conversion takes place. Safe to call from any thread.

#include <cstdint>
#include <string>

// The pieces of an address as SplitUrl delivers them.
struct TUrlParts
{
    std::string Scheme;
    std::string Host;
    uint16_t Port = 0;
    std::string UserName;
    std::string Password;
    std::string Path;      // percent sequences decoded
    std::string ExtraInfo; // the query (or fragment) with its leading "?" ("#"), decoded
};

// Splits an address (an address without "://" is taken as "http://"). Each part has a fixed
// capacity (scheme 32, host 256, user name and password 128, path and extra information 2048
// bytes); a longer part, an empty host (except for "file" addresses) or a bad port fails the
// split and leaves `parts` untouched. The port is the explicit one or the scheme's default.
bool SplitUrl(const std::string& address, TUrlParts& parts);

// Percent-encodes control bytes, bytes from 0x80 up, the blank and # % * + < >; everything
// else ("&", "=", "?", "/" included) is copied, so a well-formed query survives.
std::string UrlEncode(const std::string& text);

// "+" becomes a blank and "%XX" the byte XX; "%00" and sequences that are not hexadecimal are
// dropped.
std::string UrlDecode(const std::string& text);

// Days since 30 December 1899; the fraction is the time of day (the usual desktop date value).
using TDateTime = double;

// Reads the value of a Date, Last-Modified or Expires header (RFC 1123, RFC 850 and asctime
// forms, with an optional numeric zone such as "+0100") and returns it in local time. An empty
// text gives exactly 0; an impossible date gives 0 shifted by the zone and the local bias.
TDateTime ParseHttpDate(const std::string& text);

// The offset of local time from UTC in minutes at this moment (east positive).
int32_t CurrentUtcOffsetMinutes();
