#pragma once
// The stream encodings the downloader knows (identified by the service's "itag" numbers), the
// user's order of preference among the eight high-quality ones, and the texts shown for them.
//
// A quality index (0 to 7) names a row of the table; the preference order holds quality indices,
// position 1 first. An attempt counts the streams tried for one video: 0 is the default stream
// (itag 5), 1 to N the positions of the order. Pure functions; any thread.

#include <array>
#include <cstdint>
#include <span>
#include <string>

struct TQualityRow
{
    int Itag;
    const char* Tag;         // "[HQ18]"
    const char* Extension;   // ".mp4"
    const char* Format;      // the ordering dialog's columns
    const char* Video;
    const char* Audio;
    const char* Description; // "[HQ18] - (MP4(H.264), 640 x 360, Stereo 44KHz AAC)"
    // Today the service offers most rows only as a separate video and audio stream: the pair that
    // matches the row's picture and sound, joined into the row's container.
    int PairVideoItag;
    int PairAudioItag;
};

inline constexpr int QualityCount = 8;
inline constexpr int DefaultStreamItag = 5;
inline constexpr const char* DefaultStreamExtension = ".flv";
inline constexpr int DefaultPairVideoItag = 133;
inline constexpr int DefaultPairAudioItag = 139;
inline constexpr const char* DefaultQualityDescription =
    "[Default Quality - HQ5 - (FLV, 400 x 240, Mono 44KHz MP3)]";

using TQualityOrder = std::array<uint8_t, QualityCount>;
inline constexpr TQualityOrder DefaultQualityOrder = {1, 2, 3, 0, 4, 5, 6, 7};
inline constexpr TQualityOrder BestAvailableQualityOrder = {7, 3, 2, 1, 0, 6, 4, 5};

const std::array<TQualityRow, QualityCount>& QualityTable();

// The row's tag; any other index gives the default stream's description.
std::string QualityTag(int qualityIndex);
// The description of the row with that tag; any other text gives the default stream's.
std::string QualityDescription(const std::string& tag);
// ".flv", ".mp4" or ".3gp"; any other index gives ".flv".
std::string QualityExtension(int qualityIndex);
// The quality index of a tag; any other text gives 0.
int QualityIndexOfTag(const std::string& tag);
// The quality index of an itag; -1 when the table has no row for it.
int QualityIndexOfItag(int itag);

// 0: the default stream's description; 1..order.size(): the tag at that position; else empty.
std::string AttemptLabel(int attempt, std::span<const uint8_t> order);
// 0: ".flv"; 1..order.size(): the extension at that position; else ".flv".
std::string AttemptExtension(int attempt, std::span<const uint8_t> order);
// The link page's summary: the default stream's description, or "Prefer: a > b > ...".
std::string QualitySummary(bool preferQuality, std::span<const uint8_t> order);

// True when every entry names a row of the table (a hand-edited settings file may hold others).
bool ValidQualityOrder(std::span<const uint8_t> order);
