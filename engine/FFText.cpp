/*
 * Byte-string helpers for option parsing: trimming, ASCII case folding, line-break normalising and
 * splitting, replacement, and strict number parsing. StrToInt narrows the result of StrToInt64,
 * and both number parsers trim before parsing. Every parse error is thrown as an FFmpegException
 * built by NumberError, which quotes the caller's untrimmed text.
 */
#include "FFText.h"

#include "FFUtils.h"
#include "FFmpegException.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

bool IsBlank(char c)
{
    // The unsigned compare keeps bytes of 0x80 and above (UTF-8) from counting as blanks. Every
    // byte up to the space counts, so tab, CR and LF are trimmed too.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string NumberError(const std::string& text, const char* kind)
{
    return FormatText("'%s' is not a valid %s value", text.c_str(), kind);
}

} // namespace

std::string TrimText(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool SameTextAscii(const std::string& a, const std::string& b)
{
    // Comparing sizes first skips the two lowercase copies for texts that cannot match.
    return a.size() == b.size() && LowerAscii(a) == LowerAscii(b);
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    // compare clamps to the text's length, so a prefix longer than the text just fails.
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string NormalizeLineBreaks(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\r')
        {
            out += '\n';
            // CR LF consumes both bytes, so "a\r\nb" becomes "a\nb" and not "a\n\nb".
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
        else
            out += text[i];
    }
    return out;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    // An empty text gives no line, but "a\n" gives two: "a" and an empty last line.
    if (text.empty())
        return lines;
    size_t start = 0;
    for (;;)
    {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with)
{
    // The next search starts after the inserted text, so a replacement containing what is not
    // replaced again: "a" with "a"→"aa" gives "aa".
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
    return text;
}

int64_t StrToInt64(const std::string& text)
{
    const std::string trimmed = TrimText(text);
    if (trimmed.empty())
        throw FFmpegException(NumberError(text, "integer"));
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(trimmed.c_str(), &end, 10);
    // end must reach the terminator, so "12x" and "1 2" fail. ERANGE rejects values beyond long
    // long.
    if (errno == ERANGE || *end != '\0')
        throw FFmpegException(NumberError(text, "integer"));
    return value;
}

int StrToInt(const std::string& text)
{
    const int64_t value = StrToInt64(text);
    // The range is checked on the 64-bit value, so "3000000000" fails instead of wrapping.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw FFmpegException(NumberError(text, "integer"));
    return static_cast<int>(value);
}

double StrToFloat(const std::string& text)
{
    const std::string trimmed = TrimText(text);
    if (trimmed.empty())
        throw FFmpegException(NumberError(text, "floating point"));
    // from_chars ignores the C locale, which a GUI may have switched to a decimal comma.
    const char* first = trimmed.c_str();
    const char* last = first + trimmed.size();
    // from_chars accepts no leading '+', so one is skipped here. "inf" and "nan" do parse, and are
    // then rejected by the isfinite check.
    if (*first == '+')
        ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || !std::isfinite(value))
        throw FFmpegException(NumberError(text, "floating point"));
    return value;
}
