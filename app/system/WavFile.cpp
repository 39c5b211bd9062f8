/*
 * Loads a WAV file into memory whole and turns it into a TWavSound. ReadWavFile reads the bytes
 * and hands them to ParseWav, which walks the RIFF chunks in order. ParseFormatChunk fills the
 * encoding, channel count, rate and frame size from the "fmt " chunk. The "data" chunk is then
 * copied, whole frames only, and the walk stops there. A "data" chunk met before any "fmt " chunk
 * is refused.
 */
#include "WavFile.h"

#include <cstring>
#include <fstream>

namespace
{
constexpr uint16_t FormatPcm = 1;
constexpr uint16_t FormatFloat = 3;
constexpr uint16_t FormatExtensible = 0xFFFE;
constexpr int MaxChannels = 32;
constexpr uint32_t MaxSampleRate = 1'536'000;

// Assembles little-endian values byte by byte, so the result does not depend on the host's byte
// order.
uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Only the listed widths map to a format, so any accepted `bits` is a multiple of 8. For example,
// tag 1 with 24 bits gives Int24, while tag 3 with 64 bits gives None.
TWavSampleFormat SampleFormat(uint16_t tag, uint16_t bits)
{
    if (tag == FormatPcm) {
        switch (bits) {
        case 8: return TWavSampleFormat::UInt8;
        case 16: return TWavSampleFormat::Int16;
        case 24: return TWavSampleFormat::Int24;
        case 32: return TWavSampleFormat::Int32;
        default: return TWavSampleFormat::None;
        }
    }
    if (tag == FormatFloat && bits == 32)
        return TWavSampleFormat::Float32;
    return TWavSampleFormat::None;
}

bool ParseFormatChunk(const uint8_t* p, uint32_t size, TWavSound& sound, std::string& error)
{
    if (size < 16) {
        error = "format chunk too short";
        return false;
    }
    uint16_t tag = Le16(p);
    const uint16_t channels = Le16(p + 2);
    const uint32_t rate = Le32(p + 4);
    const uint16_t blockAlign = Le16(p + 12);
    const uint16_t bits = Le16(p + 14);
    // The extensible header names the real encoding in the first two bytes of its sub-format GUID.
    if (tag == FormatExtensible) {
        if (size < 40) {
            error = "extensible format chunk too short";
            return false;
        }
        tag = Le16(p + 24);
    }
    sound.Format = SampleFormat(tag, bits);
    if (sound.Format == TWavSampleFormat::None) {
        error = "unsupported sample encoding";
        return false;
    }
    if (channels == 0 || channels > MaxChannels || rate == 0 || rate > MaxSampleRate) {
        error = "bad channel count or sample rate";
        return false;
    }
    // Example: stereo 16-bit needs a block alignment of 2 * (16 / 8) = 4. Because `bits` is
    // already one of 8, 16, 24 or 32, the division is exact.
    if (blockAlign != channels * (bits / 8)) {
        error = "inconsistent block alignment";
        return false;
    }
    sound.Channels = channels;
    sound.SampleRate = static_cast<int>(rate);
    sound.BytesPerFrame = blockAlign;
    return true;
}
} // namespace

bool ParseWav(const std::vector<uint8_t>& image, TWavSound& sound, std::string& error)
{
    // Starts from empty fields. A failure after the format chunk still leaves that chunk's values
    // in `sound`.
    sound = TWavSound{};
    const size_t total = image.size();
    if (total < 12 || std::memcmp(image.data(), "RIFF", 4) != 0 || std::memcmp(image.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    bool haveFormat = false;
    size_t pos = 12;
    // Runs while a whole 8-byte chunk header fits. `pos` never passes `total`, because each
    // advance is checked against `available`.
    while (total - pos >= 8) {
        const uint8_t* header = image.data() + pos;
        const uint32_t size = Le32(header + 4);
        pos += 8;
        const size_t available = total - pos;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            // A later "fmt " chunk overwrites the fields of an earlier one.
            if (size > available) {
                error = "format chunk cut short";
                return false;
            }
            if (!ParseFormatChunk(image.data() + pos, size, sound, error))
                return false;
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat) {
                error = "sample data before the format chunk";
                return false;
            }
            // Writers that were interrupted leave a size larger than the file; play what is there.
            size_t bytes = size < available ? size : available;
            // Example: 1003 available bytes at 4 bytes per frame keep 1000 bytes, which is 250
            // frames. BytesPerFrame is at least 1 here because the format chunk was accepted.
            bytes -= bytes % static_cast<size_t>(sound.BytesPerFrame);
            sound.Frames.assign(image.begin() + static_cast<std::ptrdiff_t>(pos),
                                image.begin() + static_cast<std::ptrdiff_t>(pos + bytes));
            return true;
        }
        // Chunks are padded to an even size.
        const size_t advance = static_cast<size_t>(size) + (size & 1u);
        // A chunk that overruns the image ends the walk, which leads to the "no format chunk" or
        // "no sample data" error.
        if (advance > available)
            break;
        pos += advance;
    }
    error = haveFormat ? "no sample data" : "no format chunk";
    return false;
}

bool ReadWavFile(const std::string& path, TWavSound& sound, std::string& error)
{
    // Opening at the end lets tellg report the file size before the whole file is read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > MaxWavFileBytes) {
        error = "file too large or unreadable: " + path;
        return false;
    }
    std::vector<uint8_t> image(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(image.data()), size)) {
        error = "cannot read " + path;
        return false;
    }
    return ParseWav(image, sound, error);
}
