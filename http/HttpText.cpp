/*
 * Text helpers for the HTTP layer: splitting a URL into scheme, credentials, host, port, path and
 * extra info; percent-encoding and decoding; and turning HTTP dates into a day count.
 * ParseHttpDate trims the text and passes it to ParseDateTime, which reads the weekday, day and
 * month (in either order), year and clock. It does so through Fetch, which consumes the string
 * token by token, so what is left is the zone. ZoneOffset converts that zone, and the result is
 * shifted from UTC to the machine's current local offset. Dates count days from 1899-12-30, with
 * the time of day as the fraction.
 */
#include "HttpText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <ctime>
#include <optional>
#include <string_view>

namespace
{
// Part capacities without the terminating zero of the fixed buffers they were designed for.
constexpr size_t kMaxScheme = 32;
constexpr size_t kMaxHost = 256;
constexpr size_t kMaxUserName = 128;
constexpr size_t kMaxPassword = 128;
constexpr size_t kMaxPath = 2048;
constexpr size_t kMaxExtraInfo = 2048;

// Returns 0-15 for a hex digit of either case, or -1, which callers use as the reject signal.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Escape decoding as the URL splitter does it: only well-formed "%XX" sequences change.
std::string DecodeEscapes(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        // The test `i + 2 < size` needs both digits to exist, so a '%' among the last two
        // characters is kept literally ("a%4" stays "a%4").
        if (text[i] == '%' && i + 2 < text.size())
        {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0)
            {
                // "%2F" gives 2*16+15 = 47, which is '/'.
                result.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        result.push_back(text[i]);
    }
    return result;
}

std::string Lower(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

uint16_t DefaultPort(const std::string& scheme)
{
    // Lower-casing makes the match case-insensitive, so "HTTPS" also gets 443. Unknown schemes get
    // 0.
    const std::string s = Lower(scheme);
    if (s == "http")
        return 80;
    if (s == "https")
        return 443;
    if (s == "ftp")
        return 21;
    if (s == "gopher")
        return 70;
    return 0;
}

std::optional<uint16_t> ParsePort(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects empty text, a sign, trailing characters ("80x") and values over 65535.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}
} // namespace

// The parts are gathered in a scratch record and copied out only when all of them fit, so a
// failed split leaves the caller's values as they were.
bool SplitUrl(const std::string& address, TUrlParts& parts)
{
    const std::string full = address.find("://") == std::string::npos ? "http://" + address : address;
    const size_t schemeEnd = full.find("://");
    TUrlParts result;
    result.Scheme = full.substr(0, schemeEnd);
    const std::string_view rest = std::string_view(full).substr(schemeEnd + 3);

    // The authority ends at the first '/', '?' or '#'. Path keeps its leading '/' and ExtraInfo
    // its leading '?' or '#': "h:8/a%20b?q" gives Host h, Port 8, Path "/a b", ExtraInfo "?q".
    const size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    const std::string_view pathAndExtra =
        authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    const size_t extraStart = pathAndExtra.find_first_of("?#");
    result.Path = DecodeEscapes(pathAndExtra.substr(0, extraStart));
    if (extraStart != std::string_view::npos)
        result.ExtraInfo = DecodeEscapes(pathAndExtra.substr(extraStart));

    // The last '@' separates the user info, so "a@b@h" gives user "a@b" and host "h". The first
    // ':' in the user info separates the password, which may itself contain ':'.
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
    {
        const std::string_view userInfo = authority.substr(0, at);
        const size_t colon = userInfo.find(':');
        result.UserName = DecodeEscapes(userInfo.substr(0, colon));
        if (colon != std::string_view::npos)
            result.Password = DecodeEscapes(userInfo.substr(colon + 1));
        authority = authority.substr(at + 1);
    }

    std::string_view portText;
    if (!authority.empty() && authority.front() == '[')
    {
        // A bracketed IPv6 literal; the host keeps no brackets.
        const size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        // "[::1]:8080" gives host "::1" and port text "8080". Any text after ']' that is not
        // ":port" fails the split.
        result.Host = std::string(authority.substr(1, close - 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty())
        {
            if (after.front() != ':')
                return false;
            portText = after.substr(1);
        }
    }
    else
    {
        const size_t colon = authority.find(':');
        result.Host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos)
            portText = authority.substr(colon + 1);
    }

    // An explicit port overrides the scheme default, while "h:" (empty port text) keeps the
    // default.
    result.Port = DefaultPort(result.Scheme);
    if (!portText.empty())
    {
        const std::optional<uint16_t> port = ParsePort(portText);
        if (!port)
            return false;
        result.Port = *port;
    }

    // The length limits apply to the decoded values, not to the escaped text.
    if (result.Scheme.empty() || result.Scheme.size() > kMaxScheme || result.Host.size() > kMaxHost ||
        result.UserName.size() > kMaxUserName || result.Password.size() > kMaxPassword ||
        result.Path.size() > kMaxPath || result.ExtraInfo.size() > kMaxExtraInfo)
        return false;
    if (result.Host.empty() && Lower(result.Scheme) != "file")
        return false;
    parts = std::move(result);
    return true;
}

std::string UrlEncode(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::string_view kReserved = " #%*+<>";
    std::string result;
    result.reserve(text.size());
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes, non-ASCII bytes and the listed characters become "%XX" in upper-case hex.
        // Everything else, including '/', '?' and '&', passes unchanged, so "a b" becomes "a%20b".
        if (byte < 0x20 || byte >= 0x80 || kReserved.find(c) != std::string_view::npos)
        {
            result.push_back('%');
            result.push_back(kHex[byte >> 4]);
            result.push_back(kHex[byte & 0x0F]);
        }
        else
            result.push_back(c);
    }
    return result;
}

std::string UrlDecode(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // '+' stands for a space, as in form encoding.
        if (c == '+')
        {
            result.push_back(' ');
            continue;
        }
        if (c != '%')
        {
            result.push_back(c);
            continue;
        }
        // The (at most) two bytes after "%" are consumed whatever they hold.
        const std::string_view digits = std::string_view(text).substr(i + 1, 2);
        // Skipping the digits even when they are invalid makes "%zz" and a trailing "%" vanish. A
        // trailing "%4" has one valid digit and yields byte 4.
        i += digits.size();
        int value = 0;
        bool valid = !digits.empty();
        for (const char d : digits)
        {
            const int v = HexValue(d);
            valid = valid && v >= 0;
            value = value * 16 + (v < 0 ? 0 : v);
        }
        // "%00" is dropped, so no zero byte comes from an escape.
        if (valid && value >= 1 && value <= 255)
            result.push_back(static_cast<char>(value));
    }
    return result;
}

namespace
{
constexpr std::array<std::string_view, 7> kDayNames{"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
constexpr std::array<std::string_view, 12> kMonthNames{"jan", "feb", "mar", "apr", "may", "jun",
                                                       "jul", "aug", "sep", "oct", "nov", "dec"};

// Text before the first `delimiter` (all of it when missing); that text and the delimiter
// are removed from `s`.
std::string Fetch(std::string& s, std::string_view delimiter)
{
    // With s = "10:20:30" and ":", the call returns "10" and leaves "20:30". Without a delimiter
    // the whole rest is returned and s becomes empty, so later calls return "".
    const size_t pos = s.find(delimiter);
    std::string head;
    if (pos == std::string::npos)
    {
        head = std::move(s);
        s.clear();
    }
    else
    {
        head = s.substr(0, pos);
        s.erase(0, pos + delimiter.size());
    }
    return head;
}

void TrimLeft(std::string& s)
{
    // With no non-blank character, npos erases the whole string.
    s.erase(0, s.find_first_not_of(' '));
}

std::string Trim(const std::string& s)
{
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A whole-text decimal integer with optional leading blanks and sign.
std::optional<int> ToInt(std::string_view text)
{
    // Leading blanks and one '+' are skipped here because from_chars accepts only a '-' sign.
    // Trailing text, overflow or an empty rest give nullopt.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

int ToIntDef(std::string_view text, int fallback)
{
    return ToInt(text).value_or(fallback);
}

int MonthIndex(std::string_view name)
{
    const std::string lower = Lower(name);
    for (size_t i = 0; i < kMonthNames.size(); ++i)
        if (lower == kMonthNames[i])
            return static_cast<int>(i) + 1;
    return 0;
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1-12. EncodeDate checks that before calling, through the short-circuit of its
    // condition.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1899-12-30 to the given civil date (proleptic Gregorian calendar).
std::optional<double> EncodeDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    // Counting years from March puts the leap day at the year's end, and an era is a 400-year
    // cycle of 146097 days. For 1970-01-01: y = 1969, era 4, yearOfEra 369, dayOfYear 306,
    // dayOfEra 135080, so daysSinceUnixEpoch is 0 and the result is 25569.
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long daysSinceUnixEpoch = static_cast<long>(era) * 146097 + dayOfEra - 719468;
    constexpr long kUnixEpochAsDateValue = 25569;
    return static_cast<double>(daysSinceUnixEpoch + kUnixEpochAsDateValue);
}

std::optional<double> EncodeTime(int hours, int minutes, int seconds)
{
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
        return std::nullopt;
    // 12:00:00 gives 43200/86400 = 0.5.
    return (hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0;
}

// The date and time part of an HTTP date; `s` keeps what follows (the zone).
std::optional<double> ParseDateTime(std::string& s)
{
    // A leading weekday name, such as "Sun," or "Sunday,", is dropped up to the first blank.
    if (s.size() >= 3 &&
        std::find(kDayNames.begin(), kDayNames.end(), Lower(s.substr(0, 3))) != kDayNames.end())
    {
        Fetch(s, " ");
        TrimLeft(s);
    }
    // The separator is '-' when a dash comes before the first blank (the "DD-Mon-YY" form),
    // otherwise ' '.
    const size_t dash = s.find('-');
    const size_t blank = s.find(' ');
    const std::string_view d =
        dash != std::string::npos && dash > 0 && (blank == std::string::npos || dash < blank) ? "-" : " ";

    int day = 1;
    int month = 0;
    // Both "Mon DD" and "DD Mon" are accepted. An unknown month name leaves month 0, which
    // EncodeDate rejects.
    if (MonthIndex(s.substr(0, s.find(d))) != 0)
    {
        month = MonthIndex(Fetch(s, d));
        TrimLeft(s);
        day = ToIntDef(Fetch(s, d), 1);
        TrimLeft(s);
    }
    else
    {
        day = ToIntDef(Fetch(s, d), 1);
        TrimLeft(s);
        month = MonthIndex(Fetch(s, d));
        TrimLeft(s);
    }

    const std::string yearText = Fetch(s, " ");
    int year = 1900;
    // When the token after day and month is not a number, the form is "Mon DD HH:MM:SS YYYY". The
    // year is then read from the rest, and the clock is put back into s to be parsed below.
    if (const std::optional<int> fetched = ToInt(yearText))
        year = *fetched;
    else
    {
        // The asctime form: the time comes before the year.
        year = ToIntDef(s, 1900);
        s = yearText;
    }
    // Two-digit years: 0-79 become 2000-2079, and 80-99 become 1980-1999.
    if (year < 80)
        year += 2000;
    else if (year < 100)
        year += 1900;

    std::optional<double> value = EncodeDate(year, month, day);
    if (!value)
        return std::nullopt;
    // The clock is optional. Without a ':', the value is midnight of the date.
    if (s.find(':') != std::string::npos)
    {
        std::string clock = Fetch(s, " ");
        const int hours = ToIntDef(Fetch(clock, ":"), 0);
        const int minutes = ToIntDef(Fetch(clock, ":"), 0);
        const int seconds = ToIntDef(Fetch(clock, ":"), 0);
        const std::optional<double> time = EncodeTime(hours, minutes, seconds);
        if (!time)
            return std::nullopt;
        *value += *time;
    }
    TrimLeft(s);
    return value;
}

// "+HHMM" / "-HHMM" as a fraction of a day; anything else is 0.
double ZoneOffset(const std::string& s)
{
    // Named zones such as "GMT" give 0, that is UTC. "-0130" gives -(3600+1800)/86400 = -0.0625
    // days.
    const std::string zone = Trim(s);
    if (zone.size() < 5 || (zone[0] != '+' && zone[0] != '-'))
        return 0;
    const int hours = ToIntDef(std::string_view(zone).substr(1, 2), -1);
    const int minutes = ToIntDef(std::string_view(zone).substr(3, 2), -1);
    const std::optional<double> offset = EncodeTime(hours, minutes, 0);
    if (!offset)
        return 0;
    return zone[0] == '-' ? -*offset : *offset;
}
} // namespace

int32_t CurrentUtcOffsetMinutes()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // tm_gmtoff is the local offset east of UTC in seconds, daylight saving included, taken for
    // the current moment rather than for the parsed date.
    localtime_r(&now, &local);
    return static_cast<int32_t>(local.tm_gmtoff / 60);
}

TDateTime ParseHttpDate(const std::string& text)
{
    std::string s = Trim(text);
    // Empty or all-blank text returns 0 at once.
    if (s.empty())
        return 0;
    const double value = ParseDateTime(s).value_or(0);
    // Only a remainder of at least five characters can hold a numeric zone. Shorter ones, such as
    // "GMT", count as offset 0.
    const double offset = s.size() >= 5 ? ZoneOffset(s) : 0;
    // Subtracting the zone offset gives UTC, and adding the current local offset gives local time.
    // A "+0200" date read on a UTC+1 machine becomes value - 2/24 + 60/1440.
    return value - offset + CurrentUtcOffsetMinutes() / 1440.0;
}
