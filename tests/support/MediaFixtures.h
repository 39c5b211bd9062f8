#pragma once
// Media files for engine tests, generated at test time with the ffmpeg command-line tool (the
// same FFmpeg as the engine), so no binaries live in the repository.
//
// All files go to one temporary folder per test process (FixtureFolder), removed at exit. A file
// is generated once per process and reused by later calls with the same name. Functions throw
// std::runtime_error when a file cannot be made (for example a codec missing from the build).
// Call them from one thread at a time.

#include <cstdint>
#include <string>
#include <vector>

namespace MediaFixtures
{
// The folder that holds every generated file, with a trailing "/".
const std::string& FixtureFolder();

// What to generate. The extension of Name picks the container unless Format is given.
struct TMediaSpec
{
    std::string Name;                 // file name inside the fixture folder, e.g. "clip.avi"
    std::string Format;               // muxer name for "-f" (empty: guessed from the extension)
    double DurationSec = 1.0;
    int Width = 160;                  // 0: no video stream
    int Height = 120;
    int FrameRate = 25;
    std::string VideoSource = "testsrc2"; // lavfi source that takes size, rate and duration, e.g. "color=c=red"
    std::string VideoCodec = "mpeg4";
    std::string PixelFormat = "yuv420p"; // empty: the encoder's choice
    int SampleRate = 44100;           // 0: no audio stream
    int Channels = 2;
    std::string AudioCodec = "mp2";
    std::vector<std::string> ExtraArgs; // further output options, e.g. {"-metadata", "title=Clip"}
};

// Generates the file (VideoSource picture, 440 Hz sine tone) and returns its full path.
std::string Generate(const TMediaSpec& desc);

// Ready-made files used by several tests:
std::string AviMpeg4Mp2();      // 160x120 mpeg4 + mp2 stereo 44.1 kHz, 1 s at 25 fps, in AVI
std::string Mp4H264Aac();       // 854x480 libx264 + aac mono 48 kHz, 2 s at 25 fps, in MP4
std::string MkvOddSize();       // 641x361 mpeg4 (yuv420p) + vorbis, 1 s at 30 fps, in Matroska
std::string AudioOnlyMp3();     // libmp3lame stereo 44.1 kHz, 2 s, no video
std::string VideoOnlyMpeg();    // 320x240 mpeg1video, 1 s at 25 fps, MPEG program stream, no audio
std::string RawH264NoDuration(); // 160x120 raw H.264 elementary stream: the container has no duration

// Damaged files (made from Source, which must exist):
std::string ZeroByteFile(const std::string& name);                             // empty file
std::string TextFile(const std::string& name, const std::string& text);        // plain text, any extension
std::string TruncatedCopy(const std::string& source, const std::string& name, int64_t keepBytes);
// Copies Source and inverts one byte in every `stride` bytes after the first `skipBytes`, so the
// header may survive and the payload is garbage. Deterministic for the same arguments.
std::string BitFlippedCopy(const std::string& source, const std::string& name, int64_t skipBytes, int64_t stride);
// Copies Source with `count` random bytes (seeded) overwritten anywhere, headers included.
std::string ScrambledCopy(const std::string& source, const std::string& name, uint32_t seed, int count);

// Copies Source with `count` bytes from `offset` set to zero (a wiped header, for example).
std::string ZeroedCopy(const std::string& source, const std::string& name, int64_t offset, int64_t count);
// Offset of the n-th (0-based) occurrence of `bytes` in the file, e.g. a chunk or box tag; -1 when
// there are fewer.
int64_t FindBytes(const std::string& path, const std::string& bytes, int occurrence = 0);

int64_t FileSize(const std::string& path);

// Runs the ffmpeg program with the arguments and returns what it printed (both channels); throws
// when it fails.
std::string FfmpegOutput(const std::vector<std::string>& arguments);
} // namespace MediaFixtures
