#pragma once
// The program-wide record of settings and run state. Read and written on the main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum TFormatClass : uint8_t
{
    fcVideo = 0,
    fcDevice = 1,
    fcAudio = 2
};

// Preset index slots, in the order of the settings record.
enum TPresetSlot : int
{
    psWAV, psMP3, psWMA, psOGG, psAAC, psM4A, psFLAC, psMP2,
    psAVI, psMP4, psFLV, psSWF, psMPEG, psRM, psWMV, psMOV, ps3GP,
    psIPod, psIPhone, psAppleTV, psPSP, psBlackBerry, psMobilePhone, psIPad,
    PresetSlotCount
};

struct TGlobalVars
{
    bool DownloadMode = false;
    std::string SettingsFolder; // with trailing separator
    std::string LastOpenDir;
    std::vector<std::string> ErrorLines;
    std::vector<std::string> FailedFiles;
    int32_t TotalFiles = 0;
    int32_t SucceededFiles = 0;
    std::string OutputFileDir;
    std::string OutputURLDir;
    uint8_t OutputFormatClass = fcVideo;
    uint8_t OutputAudioFormat = 0;
    uint8_t OutputVideoFormat = 0;
    uint8_t OutputDeviceFormat = 0;
    std::array<int32_t, PresetSlotCount> Presets{}; // -1: none selected

    // Conversion run state
    double RunStartTime = 0;        // days, as a date-time
    int64_t QueuedDuration = 0;     // microseconds
    int64_t FinishedDuration = 0;   // microseconds
    int32_t HandledTasks = 0;

    bool PlayASoundWhenFinished = false;
    bool ShutDownWhenFinished = false;

    // Download run state
    int32_t DownloadTotal = 0;
    int32_t DownloadIndex = 0;
    int32_t DownloadSucceeded = 0;
    int32_t DownloadAttempt = 0;
    std::vector<std::string> DownloadedFiles;

    bool PreferYouTubeQuality = true;
    std::array<uint8_t, 8> PreferYouTube{}; // entries 1..7 and 18, in that order
    std::array<std::string, 9> StreamURLs;  // default stream, then quality indices 0..7
    // The video service's host name, with an optional ":port" (a mirror, or a test double).
    std::string VideoServiceHost = "www.youtube.com";
    // How links are resolved ("auto", "page" or "extractor") and the link extractor to run.
    std::string Resolver = "auto";
    std::string ExtractorPath = "yt-dlp";

    bool JoinMode = false;
};

TGlobalVars& GlobalVars();
