#pragma once
// Inputs with awkward timing for the conversion tests of the engine's options ("async",
// "loop_input", "vf" on joins, "psnr"), and readers that look into what a conversion wrote.
#include <cstdint>
#include <string>
#include <vector>

// 3 s of 160x120 video with 16-bit PCM audio in Matroska whose audio starts 0.3 s late and has
// a gap of about half a second after its first second (time stamps jump, samples do not).
std::string LateGappedAudioClip();
// Likewise, with audio time stamps running 3 % faster than its samples (3 s of samples over 3.09 s).
std::string DriftingAudioClip();
// 2 s of video whose 16-bit PCM audio ends after 1.5 s.
std::string ShortAudioClip();
// One 96x64 PNG picture.
std::string StillPicture();
// Makes all of the above (the ThreadSanitizer build makes every clip before the tests start).
void MakeEngineOptionClips();

// Loudest sample of each 10 ms of a 16-bit PCM file's first audio stream (all channels), with
// the stream's length. Empty when the file cannot be read.
struct TLoudness
{
    std::vector<int> WindowPeaks;
    double DurationSec = 0;
    // Loudest peak among the windows from `from` to `to` seconds.
    int Peak(double from, double to) const;
    // Quietest peak among the windows from `from` to `to` seconds.
    int Quietest(double from, double to) const;
};
TLoudness ReadLoudness(const std::string& path);

// Largest distance of any chroma sample from grey (128) in each decoded picture of a file.
std::vector<int> ChromaSpread(const std::string& path);
