/*
 * Helpers for the engine units: sizing padded bitmaps, caching the kernel thread id, and
 * formatting durations and printf-style text into strings.
 */
#include "FFUtils.h"

#include <cstdarg>
#include <cstdio>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

void TBitmap::SetSize(int32_t width, int32_t height, int32_t bitsPixel)
{
    Width = width > 0 ? width : 0;
    Height = height > 0 ? height : 0;
    BitsPixel = bitsPixel;
    const int64_t storedBits = bitsPixel == 15 ? 16 : bitsPixel; // 5-5-5 pixels take two bytes
    const int64_t rowBytes = (static_cast<int64_t>(Width) * storedBits + 7) / 8;
    // Rows round up to 4 bytes; for example, width 5 at 15 bits gives 80 bits, so 10 bytes and a
    // stride of 12.
    Stride = static_cast<int32_t>((rowBytes + 3) & ~int64_t{3});
    Pixels.assign(static_cast<size_t>(Stride) * static_cast<size_t>(Height), 0);
}

uint32_t CurrentThreadID()
{
    // gettid() needs glibc 2.30; the system call works everywhere.
    thread_local const uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
    return id;
}

std::string FormatDuration(int64_t microseconds)
{
    const int64_t seconds = microseconds / 1000000;
    const int64_t hours = seconds / 60 / 60;
    const int64_t minutes = (seconds / 60) % 60;
    const int64_t secs = seconds % 60;
    // This is the leftover microseconds divided by 1000; for example, 3,723,456,789 µs gives 3723
    // s, shown as 01:02:03.456.
    const int64_t millis = (microseconds % 1000000) * 1000 / 1000000;
    return FormatText("%.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(hours), static_cast<long long>(minutes),
                      static_cast<long long>(secs), static_cast<long long>(millis));
}

int64_t FileSizeOf(const std::string& path)
{
    struct stat info{};
    // Directories and other non-regular paths count as missing.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<int64_t>(info.st_size);
}

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up `args`, so the copy serves the second pass when the text exceeds
    // 512 bytes.
    va_copy(again, args);
    char small[512];
    const int needed = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string result;
    if (needed < 0)
        result.clear();
    else if (static_cast<size_t>(needed) < sizeof small)
        result.assign(small, static_cast<size_t>(needed));
    else
    {
        // One extra byte holds vsnprintf's terminator, and the resize after the call drops it.
        result.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(result.data(), result.size(), format, again);
        result.resize(static_cast<size_t>(needed));
    }
    va_end(again);
    return result;
}
