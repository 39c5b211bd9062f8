#pragma once
// Reading the service's documented answers: the title and identifier of a watch page, the
// address of the information request, the stream list of the information answer, and the name
// a finished download is saved under. Pure functions; any thread.

#include <array>
#include <cstdint>
#include <span>
#include <string>

// One address per itag the program knows: the default stream (itag 5) first, then quality
// indices 0 to 7. An empty address: the video does not offer that stream.
using TStreamURLs = std::array<std::string, 9>;

// The slot of an itag in TStreamURLs; -1 for itags the program does not know.
int StreamSlotOfItag(int itag);

// The content of the page's title meta tag, still with its HTML entities; empty when missing.
std::string ExtractVideoTitle(const std::string& page);
// The text between the page's first "video_id=" and the "&" after it; empty when missing.
std::string ExtractVideoId(const std::string& page);
// "http://" + host + "/get_video_info?" + the page's "video_id=...&" (nothing when missing).
std::string InfoRequestAddress(const std::string& page, const std::string& host);

// Fills `urls` from the "url_encoded_fmt_stream_map" fields of an information answer. False
// when an entry carries no readable itag: the video then counts as failed.
bool ParseStreamList(const std::string& answer, TStreamURLs& urls);

// Attempt 0: the default stream; 1..order.size(): the quality at that position; else empty.
std::string StreamAddressForAttempt(int attempt, const TStreamURLs& urls, std::span<const uint8_t> order);

// The longest file name (in bytes) the downloader makes, leaving room below the file system's
// 255 for the "(N)" of a unique name and a temporary ".part".
inline constexpr size_t MaxDownloadNameBytes = 240;

// The title (or, without one, the video's identifier, else "Video") with the attempt's extension, made a valid
// file name, cut at a character boundary to MaxDownloadNameBytes, unique in `folder`.
std::string DownloadFileName(const std::string& title, const std::string& identifier, const std::string& extension,
                             const std::string& folder);
