#pragma once
// Reading of uncompressed WAV files (RIFF/WAVE with integer or float PCM) for the sound player.
// Only the format chunk and the sample data are kept; every other chunk is skipped.
//
// Threads: free functions without shared state; any thread.

#include <cstdint>
#include <string>
#include <vector>

enum class TWavSampleFormat
{
    None,
    UInt8,   // 8-bit unsigned
    Int16,   // 16-bit signed little-endian
    Int24,   // 24-bit signed little-endian, packed in 3 bytes
    Int32,   // 32-bit signed little-endian
    Float32, // IEEE float little-endian
};

struct TWavSound
{
    TWavSampleFormat Format = TWavSampleFormat::None;
    int Channels = 0;
    int SampleRate = 0;
    int BytesPerFrame = 0;
    std::vector<uint8_t> Frames; // whole frames only, interleaved

    size_t FrameCount() const { return BytesPerFrame > 0 ? Frames.size() / BytesPerFrame : 0; }
};

// Larger files are refused: a completion sound is a few seconds long.
inline constexpr size_t MaxWavFileBytes = 64u * 1024u * 1024u;

// Parses a WAV image held in memory. Returns false with a readable reason for anything that is not
// a playable PCM WAV; a data chunk cut short by the end of the file is kept up to its last whole frame.
bool ParseWav(const std::vector<uint8_t>& image, TWavSound& sound, std::string& error);

// Reads and parses the file at `path` (UTF-8).
bool ReadWavFile(const std::string& path, TWavSound& sound, std::string& error);
