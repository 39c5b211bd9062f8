/*
 * Tests URL splitting, with its size limits and the rule that a failed split leaves the outputs as
 * they were, percent coding, and date parsing. Dates are expected as day counts from 1899-12-30
 * plus a fraction of a day, built by DateValue and Clock. ZoneGuard fixes TZ so the parser's
 * local-time shift has a known size.
 */
#include "HttpText.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace
{
double DateValue(int y, unsigned m, unsigned d)
{
    using namespace std::chrono;
    // Days from 1899-12-30. For example, DateValue(1899, 12, 31) is 1 and DateValue(1900, 1, 1) is
    // 2.
    const sys_days day{year{y} / month{m} / d};
    return static_cast<double>((day - sys_days{year{1899} / December / 30}).count());
}

double Clock(int h, int m, int s)
{
    // A time of day as a fraction of a day. For example, Clock(8, 49, 37) is 31777/86400, about
    // 0.3678.
    return (h * 3600.0 + m * 60.0 + s) / 86400.0;
}

// Runs the check with a fixed local zone, so the local-time conversion is visible.
class ZoneGuard
{
public:
    explicit ZoneGuard(const char* zone)
    {
        // An empty earlier value is treated as unset when restoring.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        // tzset makes the C library reread TZ; without it the old zone would stay in effect.
        tzset();
    }
    ~ZoneGuard()
    {
        if (m_old.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_old.c_str(), 1);
        tzset();
    }

private:
    std::string m_old;
};

// One second as a fraction of a day, used as the comparison tolerance.
constexpr double kSecond = 1.0 / 86400.0;
} // namespace

TEST(SplitUrl, PartsDefaultPortsAndDecoding)
{
    TUrlParts parts;
    ASSERT_TRUE(SplitUrl("example.com/a", parts)); // no "://": taken as http
    EXPECT_EQ(parts.Scheme, "http");
    EXPECT_EQ(parts.Host, "example.com");
    EXPECT_EQ(parts.Port, 80);
    EXPECT_EQ(parts.Path, "/a");

    ASSERT_TRUE(SplitUrl("https://h/x", parts));
    EXPECT_EQ(parts.Port, 443);
    ASSERT_TRUE(SplitUrl("http://h:8080/x", parts));
    EXPECT_EQ(parts.Port, 8080);

    // Escapes are decoded in the user name, password and path. ExtraInfo keeps the "?" and "#frag"
    // and also decodes %2B to "+".
    ASSERT_TRUE(SplitUrl("http://me:s%40cret@h/p%20q/r?a=1&b=%2B#frag", parts));
    EXPECT_EQ(parts.UserName, "me");
    EXPECT_EQ(parts.Password, "s@cret");
    EXPECT_EQ(parts.Path, "/p q/r");
    EXPECT_EQ(parts.ExtraInfo, "?a=1&b=+#frag");

    ASSERT_TRUE(SplitUrl("http://[::1]:81/v6", parts));
    EXPECT_EQ(parts.Host, "::1");
    EXPECT_EQ(parts.Port, 81);

    ASSERT_TRUE(SplitUrl("file:///tmp/some%20file.txt", parts));
    EXPECT_EQ(parts.Scheme, "file");
    EXPECT_EQ(parts.Host, "");
    EXPECT_EQ(parts.Path, "/tmp/some file.txt");

    ASSERT_TRUE(SplitUrl("http://h", parts));
    EXPECT_EQ(parts.Path, "");
    EXPECT_EQ(parts.ExtraInfo, "");
}

TEST(SplitUrl, LimitsAndFailuresKeepOutputs)
{
    TUrlParts parts;
    // Each input sits exactly at a limit. Path and query reach 2048 bytes because of the leading
    // "/" or "?".
    EXPECT_TRUE(SplitUrl("http://" + std::string(256, 'h') + "/", parts));
    EXPECT_TRUE(SplitUrl("http://h/" + std::string(2047, 'p'), parts));
    EXPECT_TRUE(SplitUrl("http://h/?" + std::string(2047, 'q'), parts));
    EXPECT_TRUE(SplitUrl("http://" + std::string(128, 'u') + ":" + std::string(128, 'p') + "@h/", parts));
    EXPECT_TRUE(SplitUrl(std::string(32, 's') + "://h/", parts));

    parts = TUrlParts{};
    parts.Host = "keep";
    parts.Port = 7;
    // Each input is one byte over a limit, has an invalid port, lacks a host, or is empty. Every
    // failure must leave Host and Port untouched.
    for (const std::string& bad : {
             "http://" + std::string(257, 'h') + "/",
             "http://h/" + std::string(2048, 'p'),
             "http://h/?" + std::string(2048, 'q'),
             "http://" + std::string(129, 'u') + "@h/",
             "http://u:" + std::string(129, 'p') + "@h/",
             std::string(33, 's') + "://h/",
             std::string("http://h:99999/"),
             std::string("http://h:8x/"),
             std::string("http:///nohost"),
             std::string(""),
         })
    {
        EXPECT_FALSE(SplitUrl(bad, parts)) << bad.substr(0, 40);
        EXPECT_EQ(parts.Host, "keep");
        EXPECT_EQ(parts.Port, 7);
    }
    // The limit counts decoded bytes: "%41" is one byte of path.
    std::string encoded = "http://h/";
    for (int i = 0; i < 2047; ++i)
        encoded += "%41";
    EXPECT_TRUE(SplitUrl(encoded, parts));
    // 2047 escapes plus the leading "/" make 2048 decoded bytes, from 6150 characters of text.
    EXPECT_EQ(parts.Path.size(), 2048u);
}

TEST(UrlCoding, EncodeAndDecode)
{
    EXPECT_EQ(UrlEncode("a=1&b=2"), "a=1&b=2");
    // The "+" is escaped so it is not read back as a space.
    EXPECT_EQ(UrlEncode("a b+c"), "a%20b%2Bc");
    EXPECT_EQ(UrlEncode("?x=#%*<>/"), "?x=%23%25%2A%3C%3E/");
    // 0x7f passes through, while 0x01, 0x80 and 0xff are escaped with upper-case hex.
    EXPECT_EQ(UrlEncode(std::string("\x01\x7f\x80\xff", 4)), "%01\x7f%80%FF");

    EXPECT_EQ(UrlDecode("http%3A%2F%2Fa%2Fb%3Fx%3D1%26y%3D2"), "http://a/b?x=1&y=2");
    EXPECT_EQ(UrlDecode("a+b%2Bc"), "a b+c");
    // The malformed escapes below: %00 is dropped, a non-hex escape is dropped, a single trailing
    // digit is still taken, and a bare "%" at the end vanishes.
    EXPECT_EQ(UrlDecode("%00x"), "x");
    EXPECT_EQ(UrlDecode("%zz1"), "1");
    EXPECT_EQ(UrlDecode("ab%4"), "ab\x04");
    EXPECT_EQ(UrlDecode("ab%"), "ab");
    EXPECT_EQ(UrlDecode("%ff"), "\xff");
    // Round trip of every byte that survives decoding.
    std::string all;
    // Covers bytes 1 to 255 except "+". Zero is left out because decoding drops it.
    for (int c = 1; c < 256; ++c)
        if (c != '+')
            all.push_back(static_cast<char>(c));
    EXPECT_EQ(UrlDecode(UrlEncode(all)), all);
}

TEST(ParseHttpDate, ThreeFormsZonesAndLocalTime)
{
    // In POSIX notation a negative offset lies east of UTC, so "XYZ-2" gives +120 minutes.
    const ZoneGuard zone("XYZ-2"); // two hours east of UTC, no daylight saving
    ASSERT_EQ(CurrentUtcOffsetMinutes(), 120);
    const double local = 2.0 / 24.0;
    // Results are in local time, so 08:49:37 GMT is expected as 10:49:37.
    const double expected = DateValue(1994, 11, 6) + Clock(8, 49, 37) + local;

    EXPECT_NEAR(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), expected, kSecond);
    EXPECT_NEAR(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), expected, kSecond);
    EXPECT_NEAR(ParseHttpDate("Sun Nov  6 08:49:37 1994"), expected, kSecond);
    EXPECT_NEAR(ParseHttpDate("  sun, 06 nov 1994 08:49:37 gmt  "), expected, kSecond);
    EXPECT_NEAR(ParseHttpDate("06 Nov 1994"), DateValue(1994, 11, 6) + local, kSecond);
    // +0100 means one hour ahead of UTC, giving 07:49:37 UTC. Likewise -0130 gives 10:19:37 UTC.
    EXPECT_NEAR(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 +0100"),
                DateValue(1994, 11, 6) + Clock(7, 49, 37) + local, kSecond);
    EXPECT_NEAR(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 -0130"),
                DateValue(1994, 11, 6) + Clock(10, 19, 37) + local, kSecond);
    // Two-digit years split here: 70 becomes 2070 and 80 becomes 1980.
    EXPECT_NEAR(ParseHttpDate("Thu, 01 Jan 70 00:00:00 GMT"), DateValue(2070, 1, 1) + local, kSecond);
    EXPECT_NEAR(ParseHttpDate("Thu, 01 Jan 80 00:00:00 GMT"), DateValue(1980, 1, 1) + local, kSecond);

    // Empty or blank text gives exactly 0, with no local bias, unlike the unparsable cases below.
    EXPECT_EQ(ParseHttpDate(""), 0.0);
    EXPECT_EQ(ParseHttpDate("   "), 0.0);
    // An impossible date is 0, still shifted by the zone and the local bias.
    EXPECT_NEAR(ParseHttpDate("Sun, 31 Feb 1994 08:49:37 GMT"), local, kSecond);
    // The invalid hour makes the date 0, and the +0100 zone then still takes off one hour.
    EXPECT_NEAR(ParseHttpDate("Sun, 06 Nov 1994 25:00:00 +0100"), local - 1.0 / 24.0, kSecond);
    EXPECT_NEAR(ParseHttpDate("garbage"), local, kSecond);
}
