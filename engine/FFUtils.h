#pragma once
// Small pieces shared by the engine units: the components' common base, the 24-bit bitmap that
// pictures leave the engine in, thread identifiers for log lines, and duration text.
//
// Threads: everything here may be used from any thread; a TBitmap itself is not shared.

#include <cstdint>
#include <string>
#include <vector>

// Base of the engine's components (logger, probe, encoder).
class TFFBaseComponent
{
public:
    TFFBaseComponent() = default;
    TFFBaseComponent(const TFFBaseComponent&) = delete;
    TFFBaseComponent& operator=(const TFFBaseComponent&) = delete;
    virtual ~TFFBaseComponent() = default;
};

// A device-independent picture: rows top to bottom, each row padded to a multiple of 4 bytes.
// Pixels are BGR8 (8 bits), BGR555LE (15, two bytes each), BGR565LE (16), BGR24 (blue, green,
// red; 24) or BGRA (32); the probe's thumbnails are BGR24. The GUI wraps it in a QImage.
struct TBitmap
{
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitsPixel = 24;
    int32_t Stride = 0; // bytes per row
    std::vector<uint8_t> Pixels;

    // Resizes to width x height at the given depth; the pixels are black afterwards.
    void SetSize(int32_t width, int32_t height, int32_t bitsPixel = 24);
    uint8_t* Row(int32_t y) { return Pixels.data() + static_cast<size_t>(y) * Stride; }
    const uint8_t* Row(int32_t y) const { return Pixels.data() + static_cast<size_t>(y) * Stride; }
    bool Empty() const { return Width <= 0 || Height <= 0; }
};

// A stable number for the calling thread (the kernel's thread id), as log lines show it.
uint32_t CurrentThreadID();

// Microseconds as "hh:mm:ss.mmm"; hours are not wrapped, so 100 hours read "100:00:00.000".
std::string FormatDuration(int64_t microseconds);

// Size in bytes of an existing regular file; -1 when the path is not one.
int64_t FileSizeOf(const std::string& path);

// printf-style formatting into a std::string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
